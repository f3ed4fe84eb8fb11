#pragma once
#include <cstdint>

namespace quire::toolkit {

// One byte of input: a character, 0 before an extended key's scan code, or one of these.
using KeyCode = std::uint8_t;

inline constexpr KeyCode KEY_NONE = 126;  // "~": the tilde key cannot be told from no key
inline constexpr KeyCode KEY_ENTER = 13;
inline constexpr KeyCode KEY_ESC = 27;
inline constexpr KeyCode KEY_BACKSPACE = 8;
inline constexpr KeyCode MOUSE_RIGHT = 170;
inline constexpr KeyCode MOUSE_LEFT = 171;
inline constexpr KeyCode MOUSE_DOWN = 172;
inline constexpr KeyCode MOUSE_UP = 173;
inline constexpr KeyCode MOUSE_LEFT_BUTTON = 174;
inline constexpr KeyCode MOUSE_RIGHT_BUTTON = 175;

// The program's one case rule: a-z become A-Z, every other code (above 127 too) stays.
constexpr std::uint8_t upperCased(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

// Scan codes that follow a 0.
inline constexpr KeyCode SCAN_F1 = 59;
inline constexpr KeyCode SCAN_F7 = 65;
inline constexpr KeyCode SCAN_F8 = 66;
inline constexpr KeyCode SCAN_F9 = 67;
inline constexpr KeyCode SCAN_F10 = 68;
inline constexpr KeyCode SCAN_HOME = 71;
inline constexpr KeyCode SCAN_UP = 72;
inline constexpr KeyCode SCAN_PGUP = 73;
inline constexpr KeyCode SCAN_LEFT = 75;
inline constexpr KeyCode SCAN_RIGHT = 77;
inline constexpr KeyCode SCAN_END = 79;
inline constexpr KeyCode SCAN_DOWN = 80;
inline constexpr KeyCode SCAN_PGDN = 81;

}  // namespace quire::toolkit
