#include "viewer/styled_line.h"

#include <algorithm>

#include "text/text_file.h"
#include "viewer/find.h"

namespace quire::viewer {

StyledLineReader::StyledLineReader(bool utf8)
    : bytes_(text::LINUX_LINE_BYTES + PhraseMatcher::BYTES_PAST),
      cells_(text::LINUX_LINE_CELLS),
      utf8_(utf8) {}

std::span<const std::uint8_t> StyledLineReader::read(text::TextFile& file) {
  return style(
      std::span(bytes_.data(), file.readLine(std::span(bytes_).first(text::LINUX_LINE_BYTES))));
}

std::span<const std::uint8_t> StyledLineReader::style(std::span<const std::uint8_t> line) {
  // Most lines are printable ASCII alone, which are their own cells: a find through a long
  // chapter then styles only the few others, in a third of the time.
  if (std::all_of(line.begin(), line.end(), [](std::uint8_t b) { return b >= ' ' && b <= '~'; })) {
    return line.first(std::min(line.size(), text::LINUX_LINE_CELLS));
  }
  const text::StyledLine styled = text::styleLine(line, utf8_, cells_, {});
  return std::span(cells_.data(), styled.cells);
}

bool StyledLineReader::readMatches(text::TextFile& file, const PhraseMatcher& matcher) {
  const std::span<const std::uint8_t> line =
      file.readLineView(std::span(bytes_).first(text::LINUX_LINE_BYTES), PhraseMatcher::BYTES_PAST);
  return matches(std::span(line.data(), line.size() + PhraseMatcher::BYTES_PAST), line.size(),
                 matcher);
}

bool StyledLineReader::matches(std::span<const std::uint8_t> place, std::size_t length,
                               const PhraseMatcher& matcher) {
  return matcher.mayMatchStyled(place, length, utf8_) &&
         matcher.matchesLine(style(place.first(length)));
}

}  // namespace quire::viewer
