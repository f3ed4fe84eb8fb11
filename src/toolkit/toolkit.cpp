/*
 * Puts the shared console, colours and message lines into their starting state, clears the screen
 * and switches the cursor.
 */
#include "toolkit/toolkit.h"

namespace quire::toolkit {

void Toolkit::initToolkit() {
  sound.soundOn = true;
  messages.centreMessages = false;
  screens.reset();
  colours = ColourScheme{};
  console.setTextColour(colours.textFg);
  console.setBackground(colours.textBg);
  messages.clearMessages();
  if (input.mousePresent()) input.hideMouse();
  console.clearWindow();
}

void Toolkit::clearScreen() {
  // The window comes first, as clearWindow fills only the active one.
  console.setWindow(1, 1, terminal::SCREEN_COLUMNS, terminal::SCREEN_ROWS);
  console.setBackground(colours.textBg);
  console.setTextColour(colours.textFg);
  console.clearWindow();
}

// hideCursor's 0x26 has bit 5 (0x20) set, showCursor's 0x05 has not.
void Toolkit::setCursorShape(int startLine, int /*endLine*/) {
  console.setCursorVisible((startLine & 0x20) == 0);
}

}  // namespace quire::toolkit
