#pragma once
// Where a message would hand a terminal a control code: the first byte that is C0 or DEL, starts
// a C1 code in UTF-8 (U+0080 to U+009F), or is not well-formed UTF-8 (a raw C1 byte among them).
// Written apart from the escaping it checks, by decoding each character.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quire::testing {

inline std::optional<std::size_t> rawControlAt(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = 1;
    char32_t code = lead;
    if (lead >= 0xF0) {
      length = 4;
      code = lead & 0x07U;
    } else if (lead >= 0xE0) {
      length = 3;
      code = lead & 0x0FU;
    } else if (lead >= 0xC0) {
      length = 2;
      code = lead & 0x1FU;
    } else if (lead >= 0x80) {
      return i;  // a continuation byte with no lead
    }
    if (i + length > text.size()) return i;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0U) != 0x80) return i;
      code = (code << 6) | (next & 0x3FU);
    }
    constexpr char32_t SHORTEST[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool wellFormed =
        code >= SHORTEST[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (!wellFormed || code < 0x20 || (code >= 0x7F && code <= 0x9F)) return i;
    i += length;
  }
  return std::nullopt;
}

}  // namespace quire::testing
