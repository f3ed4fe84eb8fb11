#include "viewer/page_moves.h"

#include <algorithm>

#include "viewer/commands.h"
#include "viewer/line_window.h"

namespace quire::viewer {

void lineUp(CommandContext& c) {
  LineWindow& w = c.window;
  const int start = w.startSlot();
  if (w.currentSlot() > start + 1) {
    w.moveBy(-1);
  } else if (w.currentSlot() >= start) {
    w.landOnStart();  // onto the first page, or the first page drawn from its top again
  }
}

void lineDown(CommandContext& c) {
  LineWindow& w = c.window;
  if (w.currentSlot() >= w.lastSlot()) {
    w.landOn(w.currentSlot());  // a first page that cut the last line shows its end
    return;
  }
  w.moveBy(1);
}

void pageDown(CommandContext& c) {
  LineWindow& w = c.window;
  // The bottom line becomes the top one, whole: no row is ever skipped. As many lines after it
  // as the page holds, or to the last.
  w.moveBy(w.bottomFrom(w.currentSlot()) - w.currentSlot());
}

void pageUp(CommandContext& c) {
  LineWindow& w = c.window;
  // The top line shown whole becomes the bottom one: the page before, as far as the first.
  int top = w.currentSlot();
  if (top >= 1) {
    for (int rows = w.rowsOf(top); top > 1 && rows + w.rowsOf(top - 1) <= PAGE_ROWS;) {
      rows += w.rowsOf(--top);
    }
  }
  if (top <= w.startSlot()) {
    w.landOnStart();
    return;
  }
  w.moveBy(top - w.currentSlot());
}

void firstPage(CommandContext& c) {
  LineWindow& w = c.window;
  w.loadFromStart();
  w.landOnStart();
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
