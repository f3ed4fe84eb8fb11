#pragma once
#include <array>
#include <cstdint>

namespace quire::base {

// The Unicode code point of each code page 437 glyph as the PC screen shows it (0 shows as a
// blank, 1 as a smiling face, 127 as a house, 255 as a no-break space).
[[nodiscard]] char32_t cp437ToUnicode(std::uint8_t code);

// The code page 437 code of a typed character, or -1 when the code page has none.
[[nodiscard]] int unicodeToCp437(char32_t ch);

// The one cell every character without a code page 437 glyph becomes, and every byte of a UTF-8
// file that is no UTF-8: the black square, which looks like a missing glyph.
inline constexpr std::uint8_t NO_GLYPH = 0xFE;

// Past the last code point with a glyph (the eighth notes, U+266B).
inline constexpr char32_t CELLS_END = 0x2670;
extern const std::array<std::uint8_t, CELLS_END> UNICODE_CELLS;

// The cell that shows a character of a text: below 128 the code itself, above it the glyph's code
// (look-alikes included), or NO_GLYPH.
[[nodiscard]] inline std::uint8_t unicodeToCell(char32_t ch) {
  return ch < CELLS_END ? UNICODE_CELLS[ch] : NO_GLYPH;
}

// A printable ASCII stand-in for terminals without UTF-8.
[[nodiscard]] char cp437ToAscii(std::uint8_t code);

}  // namespace quire::base
