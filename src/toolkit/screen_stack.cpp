/*
 * Saves the console's cells and cursor on a stack, newest on top, and puts them back in reverse
 * order.
 */
#include "toolkit/screen_stack.h"

namespace quire::toolkit {

void ScreenStack::pushScreen() {
  // With ten screens held, a further push saves nothing.
  if (depth_ >= MAX_DEPTH) return;
  auto snapshot = std::make_unique<ScreenSnapshot>();
  snapshot->cells = console_.cellBuffer();
  snapshot->cursorColumn = static_cast<std::uint8_t>(console_.cursorColumn());
  snapshot->cursorRow = static_cast<std::uint8_t>(console_.cursorRow());
  snapshots_[static_cast<std::size_t>(depth_)] = std::move(snapshot);
  ++depth_;
}

void ScreenStack::popScreen() {
  if (depth_ > 0) {
    auto& top = snapshots_[static_cast<std::size_t>(depth_ - 1)];
    console_.cellBuffer() = top->cells;
    // The cells were written behind the console's back, so it must be told.
    console_.cellsChanged();
    console_.moveCursor(top->cursorColumn, top->cursorRow);
    top.reset();
    --depth_;
  }
  // Runs even when no screen was saved.
  messages_.clearMessages();
}

void ScreenStack::reset() {
  for (auto& s : snapshots_) s.reset();
  depth_ = 0;
}

}  // namespace quire::toolkit
