#pragma once
// A line of Linux text read whole from where a file stands and styled as the page shows it, for
// what reads a chapter on its own, past the line window: find, the book's search, the print.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "text/linux_text.h"

namespace quire::text {
class TextFile;
}

namespace quire::viewer {

// The bytes of a line that styling reads: escapes and overstrikes take several a cell, so a line
// that shows all its cells may take many more. What lies past them is neither shown nor found.
inline constexpr std::size_t LINUX_LINE_BYTES = 16 * text::LINUX_LINE_CELLS;

class StyledLineReader {
 public:
  // The chapter's file is read as bytes: `utf8` when they are UTF-8, `scrambled` when each line
  // is to be decoded before it is styled.
  StyledLineReader(bool utf8, bool scrambled);
  // The next line's cells (at most text::LINUX_LINE_CELLS), good until the next read.
  std::span<const std::uint8_t> read(text::TextFile& file);

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> cells_;
  bool utf8_;
  bool scrambled_;
};

}  // namespace quire::viewer
