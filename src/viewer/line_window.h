#pragma once
// The sliding window of 400 lines over the open chapter: the one place where chapter bytes become
// displayable lines, read through a fixed block of memory whatever the chapter's length.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/bounded_string.h"
#include "base/growing_file.h"
#include "text/line_index.h"
#include "text/linux_text.h"
#include "text/stretch_readers.h"
#include "text/text_file.h"
#include "toolkit/toolkit.h"

namespace quire::viewer {

inline constexpr int LINE_WINDOW_SLOTS = 400;
inline constexpr int SLOT_CHARS = 80;
inline constexpr int MAX_LINE_CHARS = 79;
inline constexpr int PAGE_ROWS = 24;
// The most a status row notice shows.
inline constexpr std::size_t NOTICE_CHARS = 79;
inline constexpr std::int16_t END_NOT_IN_WINDOW = 30000;
// What the chapter's own reader reads at a time, and so keeps of its buffer: a window's 400 lines
// of 80 characters and more; the counts and searches read the rest on every core.
inline constexpr std::size_t CHAPTER_CHUNK = std::size_t{64} << 10U;
using Slot = base::BoundedString<SLOT_CHARS>;
// 400 slots of a length byte and 80 characters: 32,400 bytes.
struct LineSlots {
  std::array<Slot, LINE_WINDOW_SLOTS> slots;
};
static_assert(sizeof(LineSlots) == 32400);

// Linux text keeps each slot's whole line beside it, as styled: its cells, their looks, how many
// and whether the line went on past them. The slot itself keeps the line's first 79 cells.
struct StyledSlot {
  std::array<std::uint8_t, text::LINUX_LINE_CELLS> cells;
  std::array<text::Look, text::LINUX_LINE_CELLS> looks;
  std::uint16_t length;
  bool cut;
};
// 400 lines of 632 cells of 3 bytes and 4 bytes more: 760,000 bytes, taken only for Linux text.
struct StyledSlots {
  std::array<StyledSlot, LINE_WINDOW_SLOTS> lines;
};
static_assert(sizeof(StyledSlots) == 760000);
// In the 80th column of a row whose line goes on.
inline constexpr std::uint8_t GOES_ON_MARK = 175;

// One row of the page: row `row` (from 0) of slot `slot`'s line.
struct PageRow {
  int slot = 0;
  int row = 0;
};
struct PageRows {
  std::array<PageRow, PAGE_ROWS> rows{};
  int count = 0;  // filled from the top; the rest of the page is blank
};

class LineWindow {
 public:
  // resumePending belongs to the book; the window only reads it.
  LineWindow(toolkit::Toolkit& toolkit, const bool& resumePending)
      : toolkit_(toolkit), resumePending_(resumePending) {
    chapterFile_.watchBreaks(&toolkit.console);
    chapterFile_.readInChunksOf(CHAPTER_CHUNK);
  }

  // The block of slots, taken when a text chapter opens and given back after.
  void takeSlots() { lineSlots_ = std::make_unique<LineSlots>(); }
  void giveBackSlots() {
    lineSlots_.reset();
    styled_.reset();
    linuxWork_.reset();
  }
  [[nodiscard]] bool hasSlots() const { return lineSlots_ != nullptr; }

  // The next chapter line from where the file stands, cut and decoded as a slot's, for what reads
  // the chapter on its own (the print); good until the next read. In Linux text, the whole line
  // as styled (up to text::LINUX_LINE_CELLS cells, their looks left out).
  std::span<const std::uint8_t> readChapterLine();
  // The chapter's first 400 lines into the slots, the page's bottom left to the caller. With
  // showWhileLoading set and no resume pending, the first page is drawn as soon as slot 24 is
  // filled, which clears the flag.
  void loadFromStart();
  void setShowWhileLoading(bool show) { showWhileLoading_ = show; }
  [[nodiscard]] bool showWhileLoading() const { return showWhileLoading_; }
  void showFirstPage();
  // Writes slot k's line at the cursor. A UTF-8 chapter's characters are all meant to be seen,
  // those whose glyphs are the bell's, backspace's, line feed's and carriage return's as well.
  void writeSlot(int k);

  // The open chapter reads as Linux text (see text/linux_text.h): its lines are styled and wrap.
  [[nodiscard]] bool linuxText() const { return linuxText_; }
  // The whole of slot k's line as the page shows it (up to text::LINUX_LINE_CELLS), and in Linux
  // text the looks of its cells (empty otherwise: the chapter's own colours).
  [[nodiscard]] std::span<const std::uint8_t> lineCells(int k) const;
  [[nodiscard]] std::span<const text::Look> lineLooks(int k) const;
  // The rows slot k's line takes on the page: always 1 in a code page 437 chapter.
  [[nodiscard]] int rowsOf(int k) const;
  // Writes row `row` (from 0) of slot k's line at the cursor, in its looks, with the mark in the
  // 80th column of a row whose line goes on; row 0 of a one-row line is writeSlot(k). The colours
  // set on the console stand for the chapter's own, and are left set.
  void writeSlotRow(int k, int row);

  // The page is 24 rows. Its bottom line (currentSlot) ends on its last row and the lines above
  // fill the rows upwards, the top one shown by its last rows when it does not fit whole; but a
  // page at the chapter's start (landOnStart), or one whose lines up to the bottom take fewer
  // rows than the page, is drawn from slot 1 down. With every line one row, the page is the 24
  // lines up to the bottom, as it always was.
  [[nodiscard]] PageRows pageRows() const;
  // Writes the page's rows from the cursor on, the cursor left after the last.
  void drawPage();
  // The slot on the page's top row (0 for an empty page).
  [[nodiscard]] int pageTopSlot() const;
  // The last slot of a page whose top line, whole, is slot `top`: as many lines after it as the
  // page's rows hold, or to the last.
  [[nodiscard]] int bottomFrom(int top) const;
  // The page starts at the chapter's first row.
  [[nodiscard]] bool pageAtStart() const;
  // The slot that the page drawn from slot 1 ends on (the last filled one when the lines do not
  // fill a page); a page whose bottom is above it shows slot 1.
  [[nodiscard]] int startSlot() const;
  // The page at the start of the window: drawn from slot 1 at the chapter's start, or else ended
  // by startSlot's line, for the slide back to follow.
  void landOnStart();

  // The page's bottom row: its slot (from 1; 0 in an empty chapter) and its chapter line. The
  // line is also the reader's place: kept while no chapter is open, and across a load from the
  // start while a resume is pending, for the seek to go to.
  [[nodiscard]] int currentSlot() const { return currentSlot_; }
  [[nodiscard]] text::LineNumber currentLine() const { return currentLine_; }
  void setCurrentLine(text::LineNumber line) { currentLine_ = line; }
  // The page's bottom on slot k, and on the line that slot holds (slot k may lie past the last).
  // The moves leave the page ended by its bottom line.
  void landOn(int k);
  // The page's bottom moved by `lines` rows within the window; the caller keeps it on a slot.
  void moveBy(int lines);
  // Steps the page's bottom down a row at a time until it is on chapter line `line` or on the
  // last line, sliding forward as each step asks.
  void stepTowards(text::LineNumber line);
  // Whether the page's bottom asks for a slide: forward once past slot 375, back once the page
  // reaches slot 1.
  [[nodiscard]] bool slideForwardDue() const;
  [[nodiscard]] bool slideBackDue() const;

  // The window's last filled slot, or END_NOT_IN_WINDOW while the text goes on past slot 400.
  [[nodiscard]] int lastSlot() const { return lastSlot_; }
  // The lines read through the window: those before it and those in it.
  [[nodiscard]] text::LineNumber linesConsumed() const { return linesConsumed_; }
  [[nodiscard]] bool hasEarlierLines() const { return hasEarlierLines_; }
  [[nodiscard]] bool hasLaterLines() const { return hasLaterLines_; }
  // The chapter opens with the scramble marker: its first line is not text, the others are
  // decoded as they are read.
  [[nodiscard]] bool scrambled() const { return chapterScrambled_; }

  void slideForward();
  void slideBack();
  // What slideForward again and again leaves once the end of the chapter is in the window, but
  // only the lines of that last window are read into slots. currentSlot is left to the caller.
  // The lines after the window are counted once, on every core; while the file is unchanged, the
  // count is kept with the chapter file and the last window is read at once.
  void slideToEnd();
  // Where a line past the window starts: the file moved there, and its offset (0 when the text
  // ends before it).
  using LineStart = std::function<std::uint64_t(text::LineNumber line)>;
  // What stepping down to chapter line `line` past the window leaves, the page's bottom on it,
  // when a scan of the lines after the window tells where they start: `startOf` for any of
  // them, and `learnt` where some do, in order, for the index. False, with the window and the
  // file as they were, when the file was cut short meanwhile.
  bool slideOnTo(text::LineNumber line, const LineStart& startOf,
                 std::span<const text::LineIndex::Place> learnt);
  // How reading standard input on to its end ended: at its end, at Esc, or once it brought
  // nothing for INPUT_QUIET_MS while still open (what has come is then all there is for now).
  enum class InputRead : std::uint8_t { Whole, Stopped, Quiet };
  static constexpr int INPUT_QUIET_MS = 50;
  // Standard input still coming is read on, the status row saying so, until it ends, Esc stops
  // it or it falls quiet; other keys meanwhile are dropped, and a break ends the program as ever.
  // The window then holds what has come.
  InputRead readInputToEnd();

  // Standard input is read only as the window needs it, and never waited for by the reads: a
  // window whose end is that of what has come so far takes in what comes later here.
  // The descriptor to wait on with the keys for more of it: -1 when the window needs none.
  [[nodiscard]] int inputSource() const;
  // Reads into the window what has come since its end was met, as far as the window holds; true
  // when its lines changed.
  bool takeArrived();
  // Waits for a key, the pointer or for the input the window waits on (inputSource), and takes
  // that in; true when the window's lines changed. While following, what comes is read in
  // whole, and true also once the input has ended.
  bool waitForKeyOrInput(int timeoutMs = -1);
  // End on standard input still coming keeps the page on the last line as more comes (see
  // toEnd), the status row saying so, until stopFollowing.
  void follow();
  void stopFollowing();
  [[nodiscard]] bool following() const { return following_; }
  // The page's bottom on the last line, sliding to the end when it lies past the window. The
  // following stops there once the input has ended.
  void toEnd();
  // The slides that stepping down from the window's slot 1 to chapter line `line` would make, one
  // each time slot 375 is passed while there are later lines, made at once: the lines between are
  // counted on every core, as for slideToEnd. currentSlot and currentLine are left where the last
  // slide left the step (slot 76), for the steps on to `line` in the window. False, with the
  // window as it was, when a break stopped the count and the break check let the work go on.
  bool slideTowards(text::LineNumber line);
  void showLoadingStatus();
  void showKeysStatus();
  // A line in the status row, centred, until the loop puts the key line back at the next key.
  void showNotice(std::string_view text);
  // The notice up now; empty when none is.
  [[nodiscard]] const std::string& notice() const { return notice_; }
  // The chapter's lines when they are known (its end in the window, or counted before); -1 else.
  [[nodiscard]] text::LineNumber linesKnown() const;
  // Where chapter line `line` starts in the file (the end of the text past the last line); the
  // file is left where it stood, for the window to read on from.
  [[nodiscard]] std::uint64_t startOfLine(text::LineNumber line);

  // Slots are numbered 1-400; the block must have been taken. The block is a ring: a slide
  // forward turns it by 300 instead of copying the 100 slots that stay.
  [[nodiscard]] const Slot& slot(int k) const { return lineSlots_->slots[ringIndex(k)]; }

  // The open chapter's file, opened and closed by the viewer; the window reads on from where it
  // stands.
  text::TextFile& chapterFile() { return chapterFile_; }

  // For tests: fewer index entries, and stretches of a byte or more, so that a small chapter
  // is thinned out and split as a long one is.
  void limitIndex(std::size_t entries) { indexes_.limit(entries); }
  void splitFinely(std::size_t readers) { readers_.emplace(readers, 1); }
  // For tests: the window put as deep into a chapter as if `lines` more had passed before it.
  void assumeLinesBefore(text::LineNumber lines) { linesConsumed_ += lines; }
  // For tests: where slot 1 lies in the block.
  [[nodiscard]] int ringStart() const { return ringStart_; }
  // What is known of the open chapter's file; none before its first load.
  [[nodiscard]] const text::ChapterRecord* chapterRecord() const { return record_; }
  // The readers that scan a chapter on every core, for whatever reads one to its end.
  text::StretchReaders& stretchReaders() { return *readers_; }

 private:
  [[nodiscard]] std::size_t ringIndex(int k) const {
    const int i = ringStart_ + k - 1;
    return static_cast<std::size_t>(i >= LINE_WINDOW_SLOTS ? i - LINE_WINDOW_SLOTS : i);
  }
  Slot& writableSlot(int k) { return lineSlots_->slots[ringIndex(k)]; }
  [[nodiscard]] const StyledSlot& styledSlot(int k) const { return styled_->lines[ringIndex(k)]; }
  // Styles the line just read into the raw buffer, `rawLength` bytes long (more than the buffer
  // keeps when the line was cut there), into `out`.
  void styleRaw(std::size_t rawLength, StyledSlot& out);
  // The chapter lines before slot 1.
  [[nodiscard]] text::LineNumber linesBefore() const;
  // The slides that stepping down from slot 1 to chapter line `line` makes, and the first line
  // of the window that so many slides leave.
  [[nodiscard]] text::LineNumber slidesTo(text::LineNumber line) const;
  [[nodiscard]] text::LineNumber firstLineAfter(text::LineNumber slides) const;
  // What `slides` slides forward from here leave, when a scan of the lines between found where
  // the new window's first line starts (its slot 100 is there) and where some of those lines
  // start, for the index (in order). currentSlot is left to the caller.
  void slideForwardBy(text::LineNumber slides, std::uint64_t firstLineAt,
                      std::span<const text::LineIndex::Place> learnt);

  text::TextFile chapterFile_;
  std::unique_ptr<LineSlots> lineSlots_;
  std::int16_t currentSlot_ = 0;
  std::int16_t lastSlot_ = 0;
  text::LineNumber linesConsumed_ = 0;
  text::LineNumber currentLine_ = 0;
  bool hasEarlierLines_ = false;
  bool hasLaterLines_ = false;
  bool chapterScrambled_ = false;
  bool linuxText_ = false;
  bool linuxUtf8_ = false;  // a Linux-text chapter's bytes are UTF-8
  bool pageFromTop_ = false;
  bool showWhileLoading_ = false;
  std::string notice_;
  bool following_ = false;
  // Where what comes later is read in: the slot, and the file offset of its line; where the
  // reader stood then; the start of the last line read into a slot.
  int arrivedSlot_ = 1;
  std::uint64_t arrivedAt_ = 0;
  std::uint64_t endAt_ = 0;
  std::uint64_t lineAt_ = 0;
  base::BoundedString<255> workLine_;
  // Linux text: the styled lines, a raw line being read and a styled one for readChapterLine.
  struct LinuxWork {
    std::array<std::uint8_t, text::LINUX_LINE_BYTES + 1> raw;
    StyledSlot line;
  };
  std::unique_ptr<StyledSlots> styled_;
  std::unique_ptr<LinuxWork> linuxWork_;
  int ringStart_ = 0;            // where slot 1 lies in the block
  std::uint64_t slot301At_ = 0;  // where the line in slot 301 starts in the file
  text::ChapterIndexes indexes_;
  text::ChapterRecord* record_ = nullptr;  // the open chapter's, from the last load from the start
  std::optional<text::StretchReaders> readers_{std::in_place};
  text::ChapterRecord& record();
  // Counts the lines after the window, noting where some start: to the end of the text, which
  // known.lines then holds, or only until `wanted` of them are sure to be there (the stretches
  // stop once they and those before them have counted as many). False when a break stopped the
  // count and the break check let the work go on.
  bool countOn(text::ChapterRecord& known, text::LineNumber wanted = ALL_LINES);
  static constexpr text::LineNumber ALL_LINES = std::numeric_limits<text::LineNumber>::max();
  // The file placed at the start of chapter line `line` (from 1), from the nearest line known.
  void placeAt(text::LineNumber line);
  void readRawLine();
  // readChapterLine straight into a slot, for the bulk reads of loading and sliding.
  void readSlot(int k);
  // Slots first-400 from where the file stands, the window's last lines; the end of the text
  // met on the way becomes the window's end.
  void fillSlotsFrom(int first);
  void drainKeyboard();
  void showStatus(int colour, std::string_view text);
  // The text has ended at slot `next` (nothing read into it), perhaps only for now: where more
  // would be read in from. A last line whose end has not come is read again whole.
  void noteEnd(int next);
  InputRead readInputOn(base::GrowingFile& input);

  toolkit::Toolkit& toolkit_;
  const bool& resumePending_;
};

}  // namespace quire::viewer
