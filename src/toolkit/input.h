#pragma once
// Keyboard and mouse arrive as one key in currentKey; mouse movements count as four direction
// codes measured from the middle of the screen, the buttons as Enter and Esc. Screens with rows
// to point at read where the pointer is instead.
#include <cstdint>

#include "base/bounded_string.h"
#include "terminal/key_codes.h"
#include "toolkit/console.h"

namespace quire::toolkit {

// The toolkit and everything above it speak the platform's key names as their own.
using namespace terminal::keys;

class Input {
 public:
  static constexpr std::uint16_t CENTRE_X = 320;
  static constexpr std::uint16_t CENTRE_Y = 100;
  // Terminals report a held button once, never its repeats: the clock makes them, at the PC
  // keyboard's typematic default (the first after 500 ms, then 30 a second).
  static constexpr int REPEAT_DELAY_MS = 500;
  static constexpr int REPEAT_INTERVAL_MS = 33;

  explicit Input(Console& console) : console_(console) {}

  [[nodiscard]] bool mousePresent() const { return console_.mousePresent(); }
  void hideMouse() {}  // the terminal shows no pointer of ours
  void setMousePosition(std::uint16_t x, std::uint16_t y);
  void pollInput();
  // Also ends, with KEY_NONE, when pasted text waits (only ever while a Console::PasteTaker
  // lives): never a real gesture, since KEY_NONE is what the tilde key gives too.
  Key readGesture();
  // As readGesture, for a screen whose rows can be pointed at: the pointer's movements are no
  // steps but land it on cells (KEY_NONE with pointerMoved set), and the wheel steps, MOUSE_UP
  // or MOUSE_DOWN for wheelNotches notches.
  Key readPointing();
  // As pollInput, with a held left button a key that repeats: Enter at its press and at each
  // repeat, KEY_NONE between while leftButton stays set.
  void pollRepeating();
  // How long until the held left button's next repeat; -1 while it is up.
  [[nodiscard]] int msUntilRepeat() const;
  // Drops the keys a long action left (Console::dropLateKeys) and waits for the buttons'
  // release; pasted text stays.
  void flushInput();
  void waitForKey();

  Key currentKey = KEY_NONE;
  std::uint16_t mouseX = CENTRE_X;
  std::uint16_t mouseY = CENTRE_Y;
  bool leftButton = false;
  bool rightButton = false;
  // The screen cell under the pointer, 0 while unknown, and whether the last poll found it on
  // another cell than the poll before.
  int pointerColumn = 0;
  int pointerRow = 0;
  bool pointerMoved = false;
  // The wheel's notches in the last poll; up is negative.
  int wheelNotches = 0;
  // The reply of the last dialog, replaced by each: askText's line, askYesNo's Y or N,
  // waitForKey's key as the PC's byte (0 for an extended key). It also carries the search
  // phrase: the find commands fold it in place and scan for what it holds, so whoever shows
  // matches puts the phrase back here first.
  base::BoundedString<80> answer;

 private:
  Console& console_;
  bool leftPressed_ = false;  // in the last poll that read the mouse
  bool repeating_ = false;    // the held left button's press came through pollRepeating
  std::uint64_t nextRepeatAt_ = 0;
};

}  // namespace quire::toolkit
