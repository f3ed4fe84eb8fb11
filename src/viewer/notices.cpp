/*
 * Flips mouse reporting or works out where the page stands, and answers either with a notice in
 * the window. For the place, the window's slots and line numbers fill a PagePlace, which placeText
 * turns into one row. Fields left at their defaults select the shorter wordings.
 */
#include "viewer/notices.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/growing_file.h"
#include "viewer/commands.h"
#include "viewer/line_window.h"
#include "viewer/viewer.h"

namespace quire::viewer {

void toggleMouse(CommandContext& c) {
  toolkit::Console& console = c.toolkit.console;
  if (!console.mousePresent()) {
    c.window.showNotice(NO_MOUSE_NOTICE);
    return;
  }
  console.setMouseReporting(!console.mouseReporting());
  // Asks the console again, so the notice tells the state it now reports.
  c.window.showNotice(console.mouseReporting() ? MOUSE_ON_NOTICE : MOUSE_OFF_NOTICE);
}

std::string placeText(std::string_view name, const PagePlace& place) {
  std::string where;
  if (place.bottom == 0) {
    where = "no lines";
  } else {
    where = "lines " + std::to_string(place.top) + "-" + std::to_string(place.bottom);
    if (place.lines >= 0) where += " of " + std::to_string(place.lines);
  }
  where += place.percent >= 0 ? "  " + std::to_string(place.percent) + "%" : ", more coming";
  // The 2 keeps the gap after the name: a 23-character place leaves NOTICE_CHARS - 25 for it.
  const std::size_t room = NOTICE_CHARS - 2 - where.size();
  std::string text(name.substr(0, room));
  if (!text.empty()) text += "  ";
  return text + where;
}

namespace {
bool stillComing(LineWindow& w) {
  const base::GrowingFile* input = w.chapterFile().growing();
  // Input that is not growing counts as complete.
  return input != nullptr && !input->ended();
}

// How far into the file the page's bottom line ends, in per cent.
int percentThrough(LineWindow& w, text::LineNumber bottom) {
  text::TextFile& file = w.chapterFile();
  struct stat status {};
  if (::fstat(file.descriptor(), &status) != 0 || status.st_size <= 0) return 100;
  const auto size = static_cast<std::uint64_t>(status.st_size);
  // A line ends where the next begins, capped at the size: 4096 of 100000 bytes gives 4.
  const std::uint64_t end = std::min(w.startOfLine(bottom + 1), size);
  return static_cast<int>(end * 100 / size);
}
}  // namespace

void showPlace(CommandContext& c) {
  LineWindow& w = c.window;
  PagePlace place;
  const int bottomSlot = w.currentSlot();
  if (bottomSlot >= 1) {
    place.bottom = w.currentLine();
    place.top = place.bottom - (bottomSlot - w.pageTopSlot());
  }
  // A pipe still coming has neither a count nor a share of its whole yet.
  if (!stillComing(w)) {
    place.lines = w.linesKnown();
    place.percent =
        place.lines >= 0 && place.bottom == place.lines ? 100 : percentThrough(w, place.bottom);
  }
  w.showNotice(placeText(c.viewer.chapterName(), place));
}

}  // namespace quire::viewer
