#pragma once
// The sliding window of 400 lines over the open chapter: the one place where chapter bytes become
// displayable lines, read through a fixed block of memory whatever the chapter's length.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "platform/text_file.h"
#include "toolkit/bounded_string.h"
#include "toolkit/toolkit.h"

namespace quire::viewer {

inline constexpr int LINE_WINDOW_SLOTS = 400;
inline constexpr int SLOT_CHARS = 80;
inline constexpr int MAX_LINE_CHARS = 79;
inline constexpr int PAGE_ROWS = 24;
inline constexpr int SLIDE_STEP = 300;
inline constexpr int SLIDE_FORWARD_AFTER = 375;
inline constexpr std::int16_t END_NOT_IN_WINDOW = 30000;
// A chapter line number, or a count of lines: a file may hold more than 2^31 of them.
using LineNumber = std::int64_t;

using Slot = toolkit::BoundedString<SLOT_CHARS>;
// 400 slots of a length byte and 80 characters: 32,400 bytes.
struct LineSlots {
  std::array<Slot, LINE_WINDOW_SLOTS> slots;
};
static_assert(sizeof(LineSlots) == 32400);

// Where chapter lines 1, 301, 601, ... begin in the file, so that a slide back reads from near its
// new window instead of from the start. When the chapter outgrows the index, every other entry is
// dropped and the stride doubles: the memory stays 64 KiB whatever the chapter's length.
class LineIndex {
 public:
  static constexpr std::size_t CAPACITY = 8192;

  void clear() {
    count_ = 0;
    stride_ = SLIDE_STEP;
    next_ = 1;
  }
  // Fewer entries than the capacity, so that a test reaches the thinning with a small chapter.
  void limit(std::size_t entries) {
    limit_ = std::clamp(entries & ~std::size_t{1}, std::size_t{2}, CAPACITY);
  }
  // Chapter line `line` (from 1) starts at this file offset. Lines come in order; only every
  // stride-th one is kept.
  void note(LineNumber line, std::uint64_t offset) {
    if (line == next_) keep(offset);
  }
  // The last noted line at or before `line`, and where it starts; line 0 when there is none.
  struct Place {
    LineNumber line = 0;
    std::uint64_t offset = 0;
  };
  [[nodiscard]] Place nearest(LineNumber line) const;
  // Every stride-th line is kept: 300, doubled at each thinning.
  [[nodiscard]] LineNumber stride() const { return stride_; }

 private:
  std::array<std::uint64_t, CAPACITY> offsets_{};
  std::size_t count_ = 0;
  std::size_t limit_ = CAPACITY;
  LineNumber stride_ = SLIDE_STEP;
  LineNumber next_ = 1;  // the next line to keep
  void keep(std::uint64_t offset);
};

class LineWindow {
 public:
  // resumePending belongs to the book; the window only reads it.
  LineWindow(toolkit::Toolkit& toolkit, const bool& resumePending)
      : toolkit_(toolkit), resumePending_(resumePending) {
    chapterFile.watchBreaks(&toolkit.console);
  }

  void readChapterLine();
  void loadFromStart();
  void showFirstPage();
  void slideForward();
  void slideBack();
  // What slideForward again and again leaves once the end of the chapter is in the window, but
  // only the lines of that last window are read into slots. currentSlot is left to the caller.
  void slideToEnd();
  // What `slides` slides forward from here leave, when a scan of the lines between found where
  // the new window's first line starts and noted those lines to the index; slot 100 is there.
  // currentSlot is left to the caller.
  void slideForwardBy(LineNumber slides, std::uint64_t firstLineAt);
  void showLoadingStatus();
  void showKeysStatus();

  // Slots are numbered 1-400; the block must have been taken. The block is a ring: a slide
  // forward turns it by 300 instead of copying the 100 slots that stay.
  Slot& slot(int k) { return lineSlots->slots[ringIndex(k)]; }
  [[nodiscard]] const Slot& slot(int k) const { return lineSlots->slots[ringIndex(k)]; }

  std::unique_ptr<LineSlots> lineSlots;  // taken when a text chapter opens, given back after
  std::int16_t currentSlot = 0;
  std::int16_t lastSlot = 0;
  LineNumber linesConsumed = 0;
  LineNumber currentLine = 0;
  bool hasEarlierLines = false;
  bool hasLaterLines = false;
  bool chapterScrambled = false;
  bool showWhileLoading = false;
  platform::TextFile chapterFile;
  toolkit::BoundedString<255> workLine;

  LineIndex& lineIndex() { return index_; }

 private:
  [[nodiscard]] std::size_t ringIndex(int k) const {
    const int i = ringStart_ + k - 1;
    return static_cast<std::size_t>(i >= LINE_WINDOW_SLOTS ? i - LINE_WINDOW_SLOTS : i);
  }
  int ringStart_ = 0;            // where slot 1 lies in the block
  std::uint64_t slot301At_ = 0;  // where the line in slot 301 starts in the file
  LineIndex index_;
  void readRawLine();
  // readChapterLine straight into a slot, for the bulk reads of loading and sliding.
  void readSlot(int k);
  void drainKeyboard();
  void showStatus(int colour, std::string_view text);

  toolkit::Toolkit& toolkit_;
  const bool& resumePending_;
};

}  // namespace quire::viewer
