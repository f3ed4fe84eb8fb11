/*
 * Boils keys, mouse movement, buttons and the wheel down to one Key. pollInput() takes a sample
 * without waiting and leaves it in shared fields; readGesture() and readPointing() loop over it,
 * sleeping in the console between samples. Both flush first, so that a button still held from the
 * last answer cannot give the next.
 */
#include "toolkit/input.h"

namespace quire::toolkit {

void Input::setMousePosition(std::uint16_t x, std::uint16_t y) {
  if (mousePresent()) console_.mouseSetPosition(x, y);
}

void Input::pollInput() {
  currentKey = KEY_NONE;
  pointerMoved = false;
  wheelNotches = 0;
  // A waiting key wins, and the button and position fields then keep their last sample.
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
  leftPressed_ = status.leftPressed;
  wheelNotches = status.wheel;
  pointerMoved = status.column != pointerColumn || status.row != pointerRow;
  pointerColumn = status.column;
  pointerRow = status.row;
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
    // Between 312 and 328 across and 92 and 108 down nothing counts as movement. Later tests win:
    // x 330 with y 90 gives MOUSE_UP.
    if (mouseX > 328) currentKey = MOUSE_RIGHT;
    if (mouseX < 312) currentKey = MOUSE_LEFT;
    if (mouseY > 108) currentKey = MOUSE_DOWN;
    if (mouseY < 92) currentKey = MOUSE_UP;
    if (currentKey != KEY_NONE || console_.hasPaste()) break;
    console_.waitForInput();
  }
  // A button came out of pollInput as Enter or Esc; a typed Enter stays one, as flushInput cleared
  // the buttons.
  if (leftButton) currentKey = MOUSE_LEFT_BUTTON;
  if (rightButton) currentKey = MOUSE_RIGHT_BUTTON;
  return currentKey;
}

Key Input::readPointing() {
  flushInput();
  for (;;) {
    pollInput();
    if (currentKey != KEY_NONE || wheelNotches != 0 || pointerMoved) break;
    // Pasted text waiting is no gesture here, and no reason to stop waiting.
    console_.waitForTerminal();
  }
  if (leftButton) currentKey = MOUSE_LEFT_BUTTON;
  if (rightButton) currentKey = MOUSE_RIGHT_BUTTON;
  if (currentKey == KEY_NONE && wheelNotches != 0) {
    currentKey = wheelNotches < 0 ? MOUSE_UP : MOUSE_DOWN;
  }
  return currentKey;
}

void Input::pollRepeating() {
  // Asked before the poll, since afterwards a typed Enter looks the same as a held button.
  const bool typed = console_.keyPressed();
  pollInput();
  if (typed) return;
  repeating_ = repeating_ && leftButton && !rightButton;
  if (!leftButton || rightButton) return;
  const std::uint64_t now = console_.nowMs();
  if (leftPressed_) {
    repeating_ = true;
    nextRepeatAt_ = now + REPEAT_DELAY_MS;
  } else if (!repeating_ || now < nextRepeatAt_) {
    // Between repeats; and a hold whose press another screen took repeats nothing here.
    currentKey = KEY_NONE;
  } else {
    // Counting from the due time keeps the beat: at an interval of 50, a repeat due at 1000 and
    // polled at 1020 is followed by 1050.
    nextRepeatAt_ += REPEAT_INTERVAL_MS;
    // A repeat that came late makes up for none it missed.
    if (nextRepeatAt_ <= now) nextRepeatAt_ = now + REPEAT_INTERVAL_MS;
  }
}

int Input::msUntilRepeat() const {
  if (!repeating_) return -1;
  const std::uint64_t now = console_.nowMs();
  return nextRepeatAt_ > now ? static_cast<int>(nextRepeatAt_ - now) : 0;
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
    // Codes from MOUSE_RIGHT to MOUSE_UP do not end the wait; the test leans on the order of those
    // constants.
    if (key.extended || key.code < MOUSE_RIGHT.code || key.code > MOUSE_UP.code) break;
  }
}

}  // namespace quire::toolkit
