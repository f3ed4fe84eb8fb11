#include "viewer/autoscroll.h"

#include <array>

#include "toolkit/toolkit.h"
#include "viewer/line_window.h"
#include "viewer/viewer.h"

namespace quire::viewer {

namespace {

// Delay units in ms for speeds 1 to 9; a line waits ten of them.
constexpr std::array<std::int16_t, 9> DELAY_UNITS = {500, 250, 120, 60, 30, 15, 8, 4, 2};
constexpr int UNITS_PER_LINE = 10;

// A digit's code, whichever way it came: Alt-N and Alt-M have the scan codes of 1 and 2.
bool isSpeed(toolkit::Key key) {
  return key.code >= '1' && key.code <= '9';
}

}  // namespace

void Autoscroll::autoscroll() {
  toolkit::Input& input = toolkit_.input;
  while (isSpeed(input.currentKey)) {
    autoscrollDelay = DELAY_UNITS[static_cast<std::size_t>(input.currentKey.code - '1')];
    autoscrollRun();
  }
  input.currentKey = toolkit::KEY_NONE;
  // Clicks made while scrolling were never looked at; the driver must not hand the last one to
  // the viewer as a fresh press.
  toolkit::Console& console = toolkit_.console;
  if (console.mousePresent()) (void)console.mouseRead();
}

void Autoscroll::autoscrollRun() {
  toolkit::Console& console = toolkit_.console;
  toolkit::Input& input = toolkit_.input;
  for (;;) {
    if (console.keyPressed()) break;
    if (window_.currentSlot() >= window_.lastSlot()) {
      // At the last line: sleep until the terminal sends something instead of polling, and go on
      // waiting when it was only the mouse. A key a slide left behind ends the scrolling at once.
      // Lines that come from a pipe meanwhile are scrolled on to.
      if (!isSpeed(input.currentKey)) return;
      if (window_.waitForKeyOrInput()) viewer_.showArrived();
      continue;
    }
    stepDown();
    for (int unit = 0; unit < UNITS_PER_LINE; ++unit) {
      console.delayMs(autoscrollDelay);
      // Left waiting: autoscroll comes back here and reads it without moving the page.
      if (console.keyPressed()) return;
    }
  }
  input.currentKey = toolkit::upperCased(console.readKeyMidAction());
}

void Autoscroll::stepDown() {
  window_.moveBy(1);
  if (window_.slideForwardDue()) {
    window_.showLoadingStatus();
    window_.slideForward();
    window_.showKeysStatus();
  }
  toolkit_.sound.clickSound();
  viewer_.redrawPage();
}

}  // namespace quire::viewer
