#include "base/visible_text.h"

#include <array>
#include <cstdint>

#include "base/utf8_sequence.h"

namespace quire::base {

namespace {

// The length of the well-formed UTF-8 sequence of a character beyond ASCII at the start of text,
// 0 when there is none (a stray byte, an overlong form, a surrogate, past U+10FFFF), or when the
// character is a C1 code.
std::size_t printableSequence(std::string_view text) {
  const Utf8Sequence c =
      utf8Sequence({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  // U+0080 to U+009F are the C1 codes.
  return c.form == Utf8Sequence::Form::Whole && c.code >= 0xA0 ? c.length : 0;
}

}  // namespace

std::string visibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // How many bytes from i on stay as they are; 0 when the byte at i is escaped.
  const auto kept = [&](std::size_t i) -> std::size_t {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (c < 0x80) return c >= 0x20 && c != 0x7F ? 1 : 0;
    return printableSequence(text.substr(i));
  };
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = kept(i);
    if (length == 0) {
      constexpr std::array<char, 16> HEX = {'0', '1', '2', '3', '4', '5', '6', '7',
                                            '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
      const auto c = static_cast<std::uint8_t>(text[i]);
      out += "\\x";
      out += HEX[c >> 4];
      out += HEX[c & 0xF];
      ++i;
      continue;
    }
    if (text[i] == '\\' && i + 1 < text.size() &&
        (text[i + 1] == 'x' || text[i + 1] == '\\' || kept(i + 1) == 0)) {
      out += '\\';
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace quire::base
