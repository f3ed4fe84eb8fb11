#pragma once
// The PC keyboard's keys, the one key vocabulary of the program: the input decoder produces them
// and every screen above reads them. A key is a character's code or an extended key's scan code,
// never the 0 that tells them apart on the PC: only what is shown or stored as a byte keeps that.
#include <cstdint>

namespace quire::terminal {
// Inline, so that a layer above can take in the key names alone.
inline namespace keys {

// A character's code page 437 code, or an extended key's scan code.
using KeyCode = std::uint8_t;

struct Key {
  KeyCode code = 0;
  // code is a scan code: the key has no character (an arrow, F1, Alt and a letter).
  bool extended = false;

  static constexpr Key character(KeyCode c) { return {c, false}; }
  static constexpr Key scan(KeyCode s) { return {s, true}; }
  friend constexpr bool operator==(Key, Key) = default;
};

// "~": the tilde key cannot be told from no key.
inline constexpr Key KEY_NONE = Key::character(126);
inline constexpr Key KEY_BACKSPACE = Key::character(8);
inline constexpr Key KEY_ENTER = Key::character(13);
inline constexpr Key KEY_ESC = Key::character(27);
// The pointer moved away from the middle of the screen, or a button was pressed. Codes of
// characters too, as on the PC: a typed "¬" is the pointer moving right.
inline constexpr Key MOUSE_RIGHT = Key::character(170);
inline constexpr Key MOUSE_LEFT = Key::character(171);
inline constexpr Key MOUSE_DOWN = Key::character(172);
inline constexpr Key MOUSE_UP = Key::character(173);
inline constexpr Key MOUSE_LEFT_BUTTON = Key::character(174);
inline constexpr Key MOUSE_RIGHT_BUTTON = Key::character(175);

// The program's one case rule: a-z become A-Z, every other code (above 127 too) stays.
constexpr std::uint8_t upperCased(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}
// A scan code is no letter, whatever character has its number.
constexpr Key upperCased(Key key) {
  return key.extended ? key : Key::character(upperCased(key.code));
}

// Ctrl and a letter: the letter's place in the alphabet.
constexpr Key controlKey(char letter) {
  return Key::character(
      static_cast<KeyCode>(upperCased(static_cast<std::uint8_t>(letter)) - 'A' + 1));
}

// Scan codes.
inline constexpr KeyCode SCAN_CTRL_AT = 3;  // its character would be the PC's 0 itself
inline constexpr KeyCode SCAN_BACKTAB = 15;
// Alt and a letter or digit: each row of keys counts on from its first.
inline constexpr KeyCode SCAN_ALT_Q = 16;
inline constexpr KeyCode SCAN_ALT_A = 30;
inline constexpr KeyCode SCAN_ALT_Z = 44;
inline constexpr KeyCode SCAN_ALT_1 = 120;
inline constexpr KeyCode SCAN_F1 = 59;
inline constexpr KeyCode SCAN_F2 = 60;
inline constexpr KeyCode SCAN_F3 = 61;
inline constexpr KeyCode SCAN_F4 = 62;
inline constexpr KeyCode SCAN_F5 = 63;
inline constexpr KeyCode SCAN_F6 = 64;
inline constexpr KeyCode SCAN_F7 = 65;
inline constexpr KeyCode SCAN_F8 = 66;
inline constexpr KeyCode SCAN_F9 = 67;
inline constexpr KeyCode SCAN_F10 = 68;
// F1-F10 with a modifier count on from these, as the plain ones do from SCAN_F1.
inline constexpr KeyCode SCAN_SHIFT_F1 = 84;
inline constexpr KeyCode SCAN_CTRL_F1 = 94;
inline constexpr KeyCode SCAN_ALT_F1 = 104;
inline constexpr KeyCode SCAN_F11 = 133;
inline constexpr KeyCode SCAN_F12 = 134;
inline constexpr KeyCode SCAN_HOME = 71;
inline constexpr KeyCode SCAN_UP = 72;
inline constexpr KeyCode SCAN_PGUP = 73;
inline constexpr KeyCode SCAN_LEFT = 75;
inline constexpr KeyCode SCAN_RIGHT = 77;
inline constexpr KeyCode SCAN_END = 79;
inline constexpr KeyCode SCAN_DOWN = 80;
inline constexpr KeyCode SCAN_PGDN = 81;
inline constexpr KeyCode SCAN_INS = 82;
inline constexpr KeyCode SCAN_DEL = 83;
inline constexpr KeyCode SCAN_CTRL_LEFT = 115;
inline constexpr KeyCode SCAN_CTRL_RIGHT = 116;
inline constexpr KeyCode SCAN_CTRL_END = 117;
inline constexpr KeyCode SCAN_CTRL_PGDN = 118;
inline constexpr KeyCode SCAN_CTRL_HOME = 119;
inline constexpr KeyCode SCAN_CTRL_PGUP = 132;
inline constexpr KeyCode SCAN_CTRL_UP = 141;
inline constexpr KeyCode SCAN_CTRL_DOWN = 145;

}  // namespace keys
}  // namespace quire::terminal
