#include "viewer/page_moves.h"

#include "viewer/commands.h"
#include "viewer/line_window.h"

namespace quire::viewer {

namespace {
// A page on keeps the last line of the one before at its top.
constexpr int PAGE_STEP = PAGE_ROWS - 1;

void toLastSlot(LineWindow& w) {
  w.moveBy(w.lastSlot() - w.currentSlot());
}
}  // namespace

void lineUp(CommandContext& c) {
  LineWindow& w = c.window;
  if (w.currentSlot() <= PAGE_ROWS) return;
  w.moveBy(-1);
}

void lineDown(CommandContext& c) {
  LineWindow& w = c.window;
  if (w.currentSlot() >= w.lastSlot()) return;
  w.moveBy(1);
}

void pageDown(CommandContext& c) {
  LineWindow& w = c.window;
  if (w.currentSlot() + PAGE_STEP > w.lastSlot()) {
    toLastSlot(w);
    return;
  }
  w.moveBy(PAGE_STEP);
}

void pageUp(CommandContext& c) {
  LineWindow& w = c.window;
  if (w.currentSlot() <= PAGE_ROWS + PAGE_STEP) {
    w.moveBy(PAGE_ROWS - w.currentSlot());
    return;
  }
  w.moveBy(-PAGE_STEP);
}

void firstPage(CommandContext& c) {
  LineWindow& w = c.window;
  w.loadFromStart();
  w.landOn(PAGE_ROWS);
}

void lastPage(CommandContext& c) {
  LineWindow& w = c.window;
  // Line by line to the last one, sliding each time slot 375 is passed: the slides come first,
  // and the page then stands at the last line.
  w.showLoadingStatus();
  // From a pipe, what has come when it ends or Esc stops the reading: the last line read. One
  // still open that falls quiet is followed from there on.
  const LineWindow::InputRead read = w.readInputToEnd();
  w.toEnd();
  w.showKeysStatus();
  if (read == LineWindow::InputRead::Quiet) w.follow();
}

}  // namespace quire::viewer
