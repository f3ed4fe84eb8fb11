/*
 * Keeps the fixed table of text lines that callers fill and the box code measures and draws, with
 * the count and width the boxes are sized by.
 */
#pragma once
// The 22 shared lines every box is drawn from.
#include <array>
#include <cstdint>
#include <string_view>

#include "base/bounded_string.h"

namespace quire::toolkit {

class MessageLines {
 public:
  static constexpr int LINE_COUNT = 22;
  static constexpr std::size_t LINE_CHARS = 76;
  using Line = base::BoundedString<LINE_CHARS>;

  // Lines are numbered 1-22.
  Line& line(int n) { return lines_[static_cast<std::size_t>(n - 1)]; }
  // Neither accessor checks n: 0 or 23 would reach outside the array.
  [[nodiscard]] const Line& line(int n) const { return lines_[static_cast<std::size_t>(n - 1)]; }
  void set(int n, std::string_view text) { line(n) = text; }

  void clearMessages();
  void measureMessages();

  std::int16_t messageCount = 0;
  std::int16_t messageWidth = 0;
  bool centreMessages = false;

 private:
  std::array<Line, LINE_COUNT> lines_{};
};

}  // namespace quire::toolkit
