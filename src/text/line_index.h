#pragma once
// Where chapter lines begin in the file, kept per chapter file rather than per window: Home, a
// slide or reopening the chapter keep what was learnt, and a chapter counted to its end once is
// ended again at once. Bounded whatever the chapters: a few records of 64 KiB each, taken on first
// use.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "text/text_file.h"

namespace quire::text {

// A chapter line number, or a count of lines: a file may hold more than 2^31 of them.
using LineNumber = std::int64_t;

// Sorted (line, offset) pairs, so that a slide back or End reads from near its window instead of
// from the start. Lines are offered in order; one is kept when it lies a stride past the last kept.
// When the index is full every other entry is dropped and the stride doubles: the memory stays
// 64 KiB whatever the chapter's length.
class LineIndex {
 public:
  struct Place {
    LineNumber line = 0;  // from 1; 0: none
    std::uint64_t offset = 0;
  };
  static constexpr std::size_t CAPACITY = 4096;
  static constexpr LineNumber FIRST_STRIDE = 300;

  void clear() {
    count_ = 0;
    stride_ = FIRST_STRIDE;
    next_ = 1;
  }
  // Fewer entries than the capacity, so that a test reaches the thinning with a small chapter.
  void limit(std::size_t entries) {
    limit_ = std::clamp(entries & ~std::size_t{1}, std::size_t{2}, CAPACITY);
  }
  // Chapter line `line` (from 1) starts at this file offset.
  void note(LineNumber line, std::uint64_t offset) {
    if (line >= next_) keep({line, offset});
  }
  // Whether note would keep the line: where a line starts may then be asked only when it counts.
  [[nodiscard]] bool wants(LineNumber line) const { return line >= next_; }
  // The last kept line at or before `line`, and where it starts; line 0 when there is none.
  [[nodiscard]] Place nearest(LineNumber line) const;

 private:
  std::unique_ptr<Place[]> places_;  // CAPACITY entries, taken at the first kept
  std::size_t count_ = 0;
  std::size_t limit_ = CAPACITY;
  LineNumber stride_ = FIRST_STRIDE;
  LineNumber next_ = 1;  // the first line that may be kept next
  void keep(Place place);
};
static_assert(sizeof(LineIndex::Place) * LineIndex::CAPACITY == std::size_t{64} * 1024);

// What is known of one chapter file.
struct ChapterRecord {
  LineIndex index;
  // Its chapter lines, once counted to the end of the text; -1 until then.
  LineNumber lines = -1;
  // The first line of the window that holds the end, and where it starts; line 0: not yet known.
  LineIndex::Place lastWindow;

  void clear() {
    index.clear();
    lines = -1;
    lastWindow = {};
  }
};

class ChapterIndexes {
 public:
  static constexpr std::size_t RECORDS = 4;

  // The record of the file open in `file`: the one kept for it while its size and modification
  // time are those it had, else a fresh one in place of the oldest.
  ChapterRecord& forFile(const text::TextFile& file);
  // For tests: the capacity of every index.
  void limit(std::size_t entries);

 private:
  struct Key {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;
    bool operator==(const Key&) const = default;
  };
  struct Kept {
    Key key;
    ChapterRecord record;
    std::uint64_t usedAt = 0;  // for choosing the oldest
  };
  std::array<Kept, RECORDS> kept_;
  std::uint64_t uses_ = 0;
  std::size_t limit_ = LineIndex::CAPACITY;
};

}  // namespace quire::text
