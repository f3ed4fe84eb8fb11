#pragma once
// Scrolling the page down by itself at one of nine speeds.
#include <cstdint>

namespace quire::toolkit {
class Toolkit;
}

namespace quire::viewer {

class LineWindow;
class Viewer;

class Autoscroll {
 public:
  Autoscroll(Viewer& viewer, toolkit::Toolkit& toolkit, LineWindow& window)
      : viewer_(viewer), toolkit_(toolkit), window_(window) {}

  // Started by a digit 1-9 in currentKey; returns with KEY_NONE.
  void autoscroll();
  void autoscrollRun();

  std::int16_t autoscrollDelay = 0;

 private:
  // One line down, sliding the window behind the loading notice when the page nears its end.
  void stepDown();

  Viewer& viewer_;
  toolkit::Toolkit& toolkit_;
  LineWindow& window_;
};

}  // namespace quire::viewer
