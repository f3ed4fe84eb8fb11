#pragma once
// Well-formed UTF-8, one character at a time: the one reading of a lead byte that the chapter
// decoders, the keyboard and the messages keep to, so that none of them takes a byte another
// refuses.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quire::base {

// What a lead byte starts: how many continuation bytes follow, and the range of the first of them
// (which rules out overlong forms, surrogates and code points past U+10FFFF). need 0 above ASCII
// is a byte that starts nothing.
struct Utf8Lead {
  std::uint8_t need;
  std::uint8_t low;
  std::uint8_t high;
  std::uint8_t bits;  // the lead's own bits of the code point
};

constexpr Utf8Lead utf8LeadOf(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF, static_cast<std::uint8_t>(b & 0x1F)};
  if (b == 0xE0) return {2, 0xA0, 0xBF, 0};
  if (b == 0xED) return {2, 0x80, 0x9F, 0x0D};
  if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF, static_cast<std::uint8_t>(b & 0x0F)};
  if (b == 0xF0) return {3, 0x90, 0xBF, 0};
  if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF, static_cast<std::uint8_t>(b & 0x07)};
  if (b == 0xF4) return {3, 0x80, 0x8F, 4};
  return {0, 0, 0, 0};
}

inline constexpr std::array<Utf8Lead, 256> UTF8_LEADS = [] {
  std::array<Utf8Lead, 256> table{};
  for (unsigned b = 0; b < 256; ++b) table[b] = utf8LeadOf(static_cast<std::uint8_t>(b));
  return table;
}();

// The character at the start of some bytes.
struct Utf8Sequence {
  enum class Form : std::uint8_t {
    Whole,   // length bytes hold code
    Cut,     // all length bytes there are begin one, which more bytes may finish
    Broken,  // length bytes (at least one) stand for no character; the byte after starts afresh
  };
  Form form;
  std::size_t length;
  char32_t code;  // of a whole one
};

// bytes holds at least one byte.
constexpr Utf8Sequence utf8Sequence(std::span<const std::uint8_t> bytes) {
  using Form = Utf8Sequence::Form;
  const std::uint8_t b = bytes[0];
  if (b < 0x80) return {Form::Whole, 1, b};
  const Utf8Lead lead = UTF8_LEADS[b];
  if (lead.need == 0) return {Form::Broken, 1, 0};
  char32_t code = lead.bits;
  for (std::size_t k = 1; k <= lead.need; ++k) {
    if (k == bytes.size()) return {Form::Cut, k, 0};
    const std::uint8_t c = bytes[k];
    if (c < (k == 1 ? lead.low : 0x80) || c > (k == 1 ? lead.high : 0xBF)) {
      return {Form::Broken, k, 0};
    }
    code = (code << 6) | (c & 0x3Fu);
  }
  return {Form::Whole, std::size_t{lead.need} + 1, code};
}

}  // namespace quire::base
