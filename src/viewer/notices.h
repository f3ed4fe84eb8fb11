#pragma once
// Commands that answer in the status row, for a moment: until the next key.
#include <cstdint>
#include <string>
#include <string_view>

#include "text/line_index.h"

namespace quire::viewer {

struct CommandContext;

inline constexpr std::string_view MOUSE_OFF_NOTICE =
    "Mouse off: the terminal selects text. [M] turns it on again.";
inline constexpr std::string_view MOUSE_ON_NOTICE =
    "Mouse on: Shift and the mouse select text. [M] turns it off.";
inline constexpr std::string_view NO_MOUSE_NOTICE = "This terminal reports no mouse.";

// M: mouse reports off, for the terminal's own text selection, and on again.
void toggleMouse(CommandContext& c);

// Where the page stands: the lines on it (from 1), the chapter's lines (-1: not known yet), and
// how far into the file its bottom line ends, in per cent (-1: not known, a pipe still coming).
struct PagePlace {
  text::LineNumber top = 0;
  text::LineNumber bottom = 0;  // 0: an empty chapter
  text::LineNumber lines = -1;
  int percent = -1;
};
// "NAME  lines 25-48 of 1000  4%", the name cut short to fit the row.
[[nodiscard]] std::string placeText(std::string_view name, const PagePlace& place);
// =: the chapter's name and where the page stands in it.
void showPlace(CommandContext& c);

}  // namespace quire::viewer
