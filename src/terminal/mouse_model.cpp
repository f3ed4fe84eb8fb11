#include "terminal/mouse_model.h"

#include <algorithm>

namespace quire::terminal {

void MouseModel::moveTo(int column, int row) {
  // The real pointer's cell is all a terminal tells us, so the very first report can only say
  // where the pointer is, not how far it went.
  if (haveReference_) {
    x_ = std::clamp(x_ + (column - referenceColumn_) * UNITS_PER_CELL, 0, MAX_X);
    y_ = std::clamp(y_ + (row - referenceRow_) * UNITS_PER_CELL, 0, MAX_Y);
  }
  referenceColumn_ = column;
  referenceRow_ = row;
  haveReference_ = true;
}

void MouseModel::press(Button button, int column, int row) {
  moveTo(column, row);
  if (button == Button::Left) {
    leftDown_ = leftLatched_ = true;
  } else if (button == Button::Right) {
    rightDown_ = rightLatched_ = true;
  }
}

void MouseModel::release(Button button, int column, int row) {
  moveTo(column, row);
  // Old-style reports cannot say which button went up.
  if (button == Button::Left || button == Button::None) leftDown_ = false;
  if (button == Button::Right || button == Button::None) rightDown_ = false;
}

void MouseModel::motion(int column, int row) {
  moveTo(column, row);
}

void MouseModel::wheel(int notches, int column, int row) {
  moveTo(column, row);
  y_ = std::clamp(y_ + notches * WHEEL_UNITS, 0, MAX_Y);
  // Bounded as the position is: a flood of notches is no number that overflows.
  wheel_ = std::clamp(wheel_ + notches, -MAX_Y, MAX_Y);
}

void MouseModel::setPosition(std::uint16_t x, std::uint16_t y) {
  x_ = std::min<int>(x, MAX_X);
  y_ = std::min<int>(y, MAX_Y);
}

MouseStatus MouseModel::read() {
  MouseStatus status;
  status.x = static_cast<std::uint16_t>(x_);
  status.y = static_cast<std::uint16_t>(y_);
  status.left = leftDown_ || leftLatched_;
  status.right = rightDown_ || rightLatched_;
  status.leftPressed = leftLatched_;
  status.wheel = wheel_;
  if (haveReference_) {
    status.column = referenceColumn_;
    status.row = referenceRow_;
  }
  leftLatched_ = rightLatched_ = false;
  wheel_ = 0;
  return status;
}

}  // namespace quire::terminal
