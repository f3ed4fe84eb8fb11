#pragma once
// Dialogs leave no trace: the whole screen is saved before a box is drawn and put back when it
// closes, up to ten deep.
#include <array>
#include <cstdint>
#include <memory>

#include "toolkit/console.h"
#include "toolkit/message_lines.h"

namespace quire::toolkit {

struct ColourScheme {
  std::int16_t textFg = 15;
  std::int16_t textBg = 1;
  std::int16_t boxFg = 15;
  std::int16_t boxBg = 2;
  std::int16_t highlightFg = 0;
  std::int16_t highlightBg = 7;
  std::int16_t frameColour = 14;
  std::int16_t shadowColour = 0;
};

struct ScreenSnapshot {
  terminal::CellBytes cells{};
  std::uint8_t cursorColumn = 1;
  std::uint8_t cursorRow = 1;
};

class ScreenStack {
 public:
  static constexpr int MAX_DEPTH = 10;

  ScreenStack(Console& console, MessageLines& messages) : console_(console), messages_(messages) {}

  void pushScreen();
  void popScreen();
  [[nodiscard]] std::int16_t screenDepth() const { return depth_; }
  void reset();

 private:
  Console& console_;
  MessageLines& messages_;
  std::array<std::unique_ptr<ScreenSnapshot>, MAX_DEPTH> snapshots_{};
  std::int16_t depth_ = 0;
};

}  // namespace quire::toolkit
