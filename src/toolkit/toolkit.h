#pragma once
// The screen and input toolkit as one piece: the console and the shared records every part of the
// program draws and reads through.
#include "toolkit/console.h"
#include "toolkit/input.h"
#include "toolkit/line_editor.h"
#include "toolkit/message_box.h"
#include "toolkit/message_lines.h"
#include "toolkit/screen_stack.h"
#include "toolkit/sound.h"

namespace quire::toolkit {

class Toolkit {
 public:
  explicit Toolkit(ConsolePlatform platform)
      : console(platform),
        input(console),
        sound(console),
        screens(console, messages),
        editor(*this),
        boxes(*this) {}

  // The toolkit's defaults, once before the program's first step.
  void initToolkit();
  // The whole screen cleared in the text colours.
  void clearScreen();
  void hideCursor() { setCursorShape(0x26, 0x07); }
  void showCursor() { setCursorShape(0x05, 0x06); }
  // The PC's cursor shape: bit 5 of the start line hides it.
  void setCursorShape(int startLine, int endLine);

  Console console;
  MessageLines messages;
  ColourScheme colours;
  Input input;
  Sound sound;
  ScreenStack screens;
  LineEditor editor;
  MessageBoxes boxes;
};

}  // namespace quire::toolkit
