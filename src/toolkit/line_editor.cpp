#include "toolkit/line_editor.h"

#include "toolkit/toolkit.h"

namespace quire::toolkit {

base::BoundedString<255> LineEditor::editLine(int column, int row, std::int16_t maxLength) {
  Console& console = toolkit_.console;
  Input& input = toolkit_.input;
  const Console::PasteTaker pastes(console);
  base::BoundedString<255> text;
  const auto type = [&](std::uint8_t code) {
    if (code >= 32 && code <= 128 && static_cast<int>(text.size()) < maxLength) text.push(code);
  };
  input.currentKey = {};
  toolkit_.showCursor();
  while (input.currentKey != KEY_ENTER && input.currentKey != KEY_ESC) {
    console.moveCursor(column + static_cast<int>(text.size()), row);
    input.currentKey = input.readGesture();
    if (input.currentKey == KEY_NONE) {
      // Only a paste ends a gesture without a key. Its characters are typed one by one, "~"
      // too: only the tilde key is lost to the no-key code, not the character.
      for (const std::uint8_t c : console.pastedText()) type(c);
      console.clearPaste();
    }
    if (input.currentKey == MOUSE_LEFT_BUTTON) input.currentKey = KEY_ENTER;
    if (input.currentKey == MOUSE_RIGHT_BUTTON) input.currentKey = KEY_ESC;
    const Key key = input.currentKey;
    if (key != KEY_NONE && !key.extended) type(key.code);
    if (key == KEY_BACKSPACE) {
      console.moveCursor(column, row);
      for (int i = 0; i < maxLength; ++i) console.writeChar(' ');
      text.pop();
    }
    console.moveCursor(column, row);
    console.writeText(text.bytes());
  }
  toolkit_.hideCursor();
  return text;
}

}  // namespace quire::toolkit
