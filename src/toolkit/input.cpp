#include "toolkit/input.h"

namespace quire::toolkit {

void Input::setMousePosition(std::uint16_t x, std::uint16_t y) {
  if (mousePresent()) console_.mouseSetPosition(x, y);
}

void Input::pollInput() {
  currentKey = KEY_NONE;
  if (console_.keyPressed()) {
    currentKey = console_.readKey();
    return;
  }
  if (!mousePresent()) return;
  const terminal::MouseStatus status = console_.mouseRead();
  mouseX = status.x;
  mouseY = status.y;
  leftButton = status.left;
  rightButton = status.right;
  if (leftButton) currentKey = KEY_ENTER;
  if (rightButton) currentKey = KEY_ESC;
}

Key Input::readGesture() {
  mouseX = CENTRE_X;
  mouseY = CENTRE_Y;
  setMousePosition(CENTRE_X, CENTRE_Y);
  flushInput();
  for (;;) {
    pollInput();
    if (mouseX > 328) currentKey = MOUSE_RIGHT;
    if (mouseX < 312) currentKey = MOUSE_LEFT;
    if (mouseY > 108) currentKey = MOUSE_DOWN;
    if (mouseY < 92) currentKey = MOUSE_UP;
    if (currentKey != KEY_NONE || console_.hasPaste()) break;
    console_.waitForInput();
  }
  if (leftButton) currentKey = MOUSE_LEFT_BUTTON;
  if (rightButton) currentKey = MOUSE_RIGHT_BUTTON;
  return currentKey;
}

void Input::flushInput() {
  (void)console_.dropLateKeys();
  if (mousePresent()) {
    while (leftButton || rightButton) {
      pollInput();
      if (leftButton || rightButton) console_.waitForTerminal();
    }
  }
  currentKey = KEY_NONE;
  leftButton = false;
  rightButton = false;
}

void Input::waitForKey() {
  flushInput();
  for (;;) {
    const Key key = readGesture();
    answer.clear();
    answer.push(key.extended ? 0 : key.code);
    if (key.extended || key.code < MOUSE_RIGHT.code || key.code > MOUSE_UP.code) break;
  }
}

}  // namespace quire::toolkit
