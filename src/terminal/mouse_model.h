#pragma once
#include <cstdint>

namespace quire::terminal {

// The PC mouse driver's view of a terminal mouse: a virtual position in driver units (0-639
// across, 0-199 down, 8 units a cell) that only moves by what the terminal reports, and the
// button state. Beside it, what the driver never knew: the cell the pointer is on.
struct MouseStatus {
  std::uint16_t x = 320;
  std::uint16_t y = 100;
  bool left = false;
  bool right = false;
  // The left button went down since the last read: a held one is not pressed again.
  bool leftPressed = false;
  // Wheel notches since the last read; up is negative.
  int wheel = 0;
  // The terminal's 1-based cell of the latest report; 0 before the first.
  int column = 0;
  int row = 0;
};

class MouseModel {
 public:
  static constexpr int UNITS_PER_CELL = 8;
  static constexpr int WHEEL_UNITS = 24;
  static constexpr int MAX_X = 639;
  static constexpr int MAX_Y = 199;

  enum class Button { Left, Middle, Right, None };

  // A report of the terminal at a 1-based cell. The first report only fixes the reference cell;
  // each later one moves the position by 8 units per cell moved.
  void press(Button button, int column, int row);
  void release(Button button, int column, int row);
  void motion(int column, int row);
  // One notch; up is negative.
  void wheel(int notches, int column, int row);

  // Driver function 4.
  void setPosition(std::uint16_t x, std::uint16_t y);
  // Driver function 3. A press released before this read still shows as down, once.
  [[nodiscard]] MouseStatus read();

 private:
  void moveTo(int column, int row);

  int x_ = 320;
  int y_ = 100;
  int referenceColumn_ = 0;
  int referenceRow_ = 0;
  bool haveReference_ = false;
  bool leftDown_ = false;
  bool rightDown_ = false;
  bool leftLatched_ = false;
  bool rightLatched_ = false;
  int wheel_ = 0;
};

}  // namespace quire::terminal
