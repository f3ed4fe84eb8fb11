#pragma once
#include <cstdint>

namespace quire::platform {

// The Unicode code point of each code page 437 glyph as the PC screen shows it (0 shows as a
// blank, 1 as a smiling face, 127 as a house, 255 as a no-break space).
[[nodiscard]] char32_t cp437ToUnicode(std::uint8_t code);

// The code page 437 code of a typed character, or -1 when the code page has none.
[[nodiscard]] int unicodeToCp437(char32_t ch);

// A printable ASCII stand-in for terminals without UTF-8.
[[nodiscard]] char cp437ToAscii(std::uint8_t code);

}  // namespace quire::platform
