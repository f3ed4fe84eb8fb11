#pragma once
// A line of Linux text read whole from where a file stands and styled as the line window styles
// it, for what reads a chapter past the window on a reader of its own: find's stretches, the
// book's search.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "text/linux_text.h"

namespace quire::text {
class TextFile;
}

namespace quire::viewer {

class PhraseMatcher;

class StyledLineReader {
 public:
  // The chapter's file is read as bytes, UTF-8 ones when `utf8`.
  explicit StyledLineReader(bool utf8);
  // The next line's cells (at most text::LINUX_LINE_CELLS), good until the next read.
  std::span<const std::uint8_t> read(text::TextFile& file);
  // The same for a line's bytes read elsewhere (at most text::LINUX_LINE_BYTES of them).
  std::span<const std::uint8_t> style(std::span<const std::uint8_t> line);
  // Whether the next line, or a line's bytes read elsewhere (the first `length` of `place`, see
  // PhraseMatcher::mayMatchStyled), holds the phrase once styled; a line whose bytes show that it
  // cannot is not styled at all.
  bool readMatches(text::TextFile& file, const PhraseMatcher& matcher);
  bool matches(std::span<const std::uint8_t> place, std::size_t length,
               const PhraseMatcher& matcher);
  bool matches(std::span<const std::uint8_t> line, const PhraseMatcher& matcher) {
    return matches(line, line.size(), matcher);
  }

 private:
  std::vector<std::uint8_t> bytes_;  // a line's bytes, and PhraseMatcher::BYTES_PAST more
  std::vector<std::uint8_t> cells_;
  bool utf8_;
};

}  // namespace quire::viewer
