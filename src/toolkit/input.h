#pragma once
// Keyboard and mouse arrive as one key in currentKey; mouse movements count as four direction
// codes measured from the middle of the screen, the buttons as Enter and Esc.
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

  explicit Input(Console& console) : console_(console) {}

  [[nodiscard]] bool mousePresent() const { return console_.mousePresent(); }
  void hideMouse() {}  // the terminal shows no pointer of ours
  void setMousePosition(std::uint16_t x, std::uint16_t y);
  void pollInput();
  // Also ends, with KEY_NONE, when pasted text waits (only ever while a Console::PasteTaker
  // lives): never a real gesture, since KEY_NONE is what the tilde key gives too.
  Key readGesture();
  // Drops the keys a long action left (Console::dropLateKeys) and waits for the buttons'
  // release; pasted text stays.
  void flushInput();
  void waitForKey();

  Key currentKey = KEY_NONE;
  std::uint16_t mouseX = CENTRE_X;
  std::uint16_t mouseY = CENTRE_Y;
  bool leftButton = false;
  bool rightButton = false;
  // The reply of the last dialog, replaced by each: askText's line, askYesNo's Y or N,
  // waitForKey's key as the PC's byte (0 for an extended key). It also carries the search
  // phrase: the find commands fold it in place and scan for what it holds, so whoever shows
  // matches puts the phrase back here first.
  base::BoundedString<80> answer;

 private:
  Console& console_;
};

}  // namespace quire::toolkit
