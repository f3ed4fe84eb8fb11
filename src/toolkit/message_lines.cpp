/*
 * Measures the shared lines and, when asked, centres them by padding the text itself. The count
 * drops trailing empty lines but never goes below 1.
 */
#include "toolkit/message_lines.h"

namespace quire::toolkit {

void MessageLines::clearMessages() {
  for (Line& l : lines_) l.clear();
  messageCount = 0;
}

void MessageLines::measureMessages() {
  messageCount = LINE_COUNT;
  while (line(messageCount).empty() && messageCount > 1) --messageCount;
  messageWidth = 0;
  for (int n = 1; n <= messageCount; ++n) {
    if (static_cast<std::int16_t>(line(n).size()) > messageWidth) {
      messageWidth = static_cast<std::int16_t>(line(n).size());
    }
  }
  if (!centreMessages) return;
  const auto width = static_cast<std::size_t>(messageWidth);
  for (int n = 1; n <= messageCount; ++n) {
    Line& l = line(n);
    // The right side is padded first: 3 characters in a width of 6 get two blanks right and one
    // left.
    while (l.size() < width) {
      l.push(' ');
      if (l.size() < width) l.insertFront(' ');
    }
  }
}

}  // namespace quire::toolkit
