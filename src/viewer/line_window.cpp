#include "viewer/line_window.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "text/codec.h"

namespace quire::viewer {

namespace {
// A slide forward keeps the window's last 100 lines as its first; stepping down slides once the
// page's bottom is past slot 375.
constexpr int SLIDE_STEP = 300;
constexpr int SLIDE_FORWARD_AFTER = 375;
// Lines between the places a stretch of the count keeps, until its share of room is full.
constexpr text::LineNumber FIRST_SAMPLE_STRIDE = 64;
// The mark in the 80th column of a row whose line goes on: '»'.
constexpr std::string_view LOADING_TEXT =
    "                      Loading file, please wait one moment";
constexpr std::string_view READING_TEXT =
    "           Reading the input to its end. [Esc] stops at what has come.";
constexpr std::string_view FOLLOWING_TEXT =
    "                       Following the input; any key stops";
constexpr std::string_view KEYS_TEXT =
    "     Use arrows & Page keys. Press [F1] for Help & Options. [Esc] to Quit. ";
}  // namespace

text::ChapterRecord& LineWindow::record() {
  if (record_ == nullptr) record_ = &indexes_.forFile(chapterFile_);
  return *record_;
}

void LineWindow::readRawLine() {
  const std::size_t n = chapterFile_.readLine(workLine_.storage());
  workLine_.setLength(n);
}

void LineWindow::styleRaw(std::size_t rawLength, StyledSlot& out) {
  const std::size_t kept = std::min(rawLength, text::LINUX_LINE_BYTES);
  const text::StyledLine styled =
      text::styleLine(std::span(linuxWork_->raw.data(), kept), linuxUtf8_, out.cells, out.looks);
  out.length = static_cast<std::uint16_t>(styled.cells);
  out.cut = styled.cut || rawLength > text::LINUX_LINE_BYTES;
}

inline void LineWindow::readSlot(int k) {
  if (chapterFile_.growing() != nullptr) lineAt_ = chapterFile_.tell();
  Slot& target = writableSlot(k);
  if (linuxText_) {
    StyledSlot& line = styled_->lines[ringIndex(k)];
    styleRaw(chapterFile_.readLine(std::span<std::uint8_t>(linuxWork_->raw)), line);
    const std::size_t start = std::min<std::size_t>(line.length, MAX_LINE_CHARS);
    std::copy_n(line.cells.begin(), start, target.storage().begin());
    target.setLength(start);
    return;
  }
  // Reading one character past the slot tells a line of 80 or more, which keeps 79.
  const std::size_t n = chapterFile_.readLine(target.storage());
  target.setLength(n >= static_cast<std::size_t>(SLOT_CHARS) ? MAX_LINE_CHARS : n);
  if (chapterScrambled_) text::decodeLine(target.mutableBytes());
}

std::span<const std::uint8_t> LineWindow::readChapterLine() {
  if (linuxText_) {
    StyledSlot& line = linuxWork_->line;
    styleRaw(chapterFile_.readLine(std::span<std::uint8_t>(linuxWork_->raw)), line);
    return std::span(line.cells.data(), line.length);
  }
  readRawLine();
  if (workLine_.size() >= SLOT_CHARS) workLine_.setLength(MAX_LINE_CHARS);
  if (chapterScrambled_) text::decodeLine(workLine_.mutableBytes());
  return workLine_.bytes();
}

void LineWindow::writeSlot(int k) {
  toolkit::Console& console = toolkit_.console;
  if (linuxText_) {
    writeSlotRow(k, 0);
  } else if (chapterFile_.decodes()) {
    console.writeGlyphs(slot(k).bytes());
  } else {
    console.writeText(slot(k).bytes());
  }
}

std::span<const std::uint8_t> LineWindow::lineCells(int k) const {
  if (!linuxText_) return slot(k).bytes();
  const StyledSlot& line = styledSlot(k);
  return std::span(line.cells.data(), line.length);
}

std::span<const text::Look> LineWindow::lineLooks(int k) const {
  if (!linuxText_) return {};
  const StyledSlot& line = styledSlot(k);
  return std::span(line.looks.data(), line.length);
}

int LineWindow::rowsOf(int k) const {
  if (!linuxText_) return 1;
  const std::size_t length = styledSlot(k).length;
  return length == 0 ? 1 : static_cast<int>((length + text::WRAP_COLUMNS - 1) / text::WRAP_COLUMNS);
}

void LineWindow::writeSlotRow(int k, int row) {
  if (!linuxText_) {
    writeSlot(k);
    return;
  }
  toolkit::Console& console = toolkit_.console;
  const std::uint8_t own = console.textAttribute();
  const int ownFg = own & 0x0F;
  const int ownBg = (own >> 4) & 0x07;
  const int blink = (own & 0x80) != 0 ? 128 : 0;
  const StyledSlot& line = styledSlot(k);
  const std::size_t from = static_cast<std::size_t>(row) * text::WRAP_COLUMNS;
  const std::size_t to = std::min<std::size_t>(line.length, from + text::WRAP_COLUMNS);
  // A run of cells of one look at a time.
  for (std::size_t i = from; i < to;) {
    std::size_t j = i + 1;
    while (j < to && line.looks[j] == line.looks[i]) ++j;
    const text::ScreenColours colours = text::coloursOf(line.looks[i], ownFg, ownBg);
    console.setTextColour(colours.fg + blink);
    console.setBackground(colours.bg);
    console.writeGlyphs(std::span(line.cells.data() + i, j - i));
    i = j;
  }
  if (row < rowsOf(k) - 1 || line.cut) {
    // Put, not written: a write into the last column would move on to the next row. The page's
    // window starts at the screen's corner.
    console.setTextColour(toolkit_.colours.highlightFg);
    console.setBackground(toolkit_.colours.highlightBg);
    console.putCell(SLOT_CHARS, console.cursorRow(), GOES_ON_MARK);
  }
  console.setTextColour(ownFg + blink);
  console.setBackground(ownBg);
}

int LineWindow::startSlot() const {
  const int filled = std::min<int>(lastSlot_, LINE_WINDOW_SLOTS);
  int rows = 0;
  for (int k = 1; k <= filled; ++k) {
    rows += rowsOf(k);
    if (rows >= PAGE_ROWS) return k;
  }
  return filled;
}

void LineWindow::landOnStart() {
  landOn(startSlot());
  pageFromTop_ = !hasEarlierLines_;
}

PageRows LineWindow::pageRows() const {
  PageRows page;
  const int bottom = currentSlot_;
  if (bottom < 1) return page;
  if (!pageFromTop_) {
    // Upwards from the bottom line's last row, as far as the page or slot 1.
    int at = PAGE_ROWS;
    for (int k = bottom; k >= 1 && at > 0; --k) {
      for (int row = rowsOf(k) - 1; row >= 0 && at > 0; --row) page.rows[--at] = {k, row};
    }
    if (at == 0) {
      page.count = PAGE_ROWS;
      return page;
    }
  }
  // From slot 1 down: a page at the start, or lines too few to fill one.
  for (int k = 1; k <= bottom && page.count < PAGE_ROWS; ++k) {
    for (int row = 0; row < rowsOf(k) && page.count < PAGE_ROWS; ++row) {
      page.rows[page.count++] = {k, row};
    }
  }
  return page;
}

void LineWindow::drawPage() {
  const PageRows page = pageRows();
  for (int i = 0; i < page.count; ++i) {
    if (i > 0) toolkit_.console.newLine();
    writeSlotRow(page.rows[i].slot, page.rows[i].row);
  }
}

int LineWindow::bottomFrom(int top) const {
  const int last = std::min<int>(lastSlot_, LINE_WINDOW_SLOTS);
  int bottom = std::min(top, last);
  if (bottom < 1) return bottom;
  for (int rows = rowsOf(bottom); bottom < last && rows + rowsOf(bottom + 1) <= PAGE_ROWS;) {
    rows += rowsOf(++bottom);
  }
  return bottom;
}

int LineWindow::pageTopSlot() const {
  const PageRows page = pageRows();
  return page.count > 0 ? page.rows[0].slot : 0;
}

bool LineWindow::pageAtStart() const {
  if (hasEarlierLines_) return false;
  const PageRows page = pageRows();
  return page.count == 0 || (page.rows[0].slot == 1 && page.rows[0].row == 0);
}

void LineWindow::loadFromStart() {
  // A chapter that one read holds is loaded before its notice could be read: the next screen
  // then comes whole instead of the notice and the first page each on their own.
  if (chapterFile_.fitsOneRead()) {
    showStatus(toolkit_.colours.highlightFg + 128, LOADING_TEXT);
  } else {
    showLoadingStatus();
  }
  lastSlot_ = END_NOT_IN_WINDOW;
  currentSlot_ = 0;
  if (!resumePending_) currentLine_ = 0;
  hasEarlierLines_ = false;
  chapterFile_.rewind();
  chapterScrambled_ = false;
  pageFromTop_ = false;
  // What is known of the file stays, unless the file has changed since.
  record_ = &indexes_.forFile(chapterFile_);
  ringStart_ = 0;
  bool firstLineEndsInLf = false;
  if (!chapterFile_.eof()) {
    readRawLine();
    if (workLine_ == text::SCRAMBLE_MARKER) {
      chapterScrambled_ = true;
      chapterFile_.readAsBytes();  // the format is bytes, whatever they look like
    } else {
      firstLineEndsInLf = chapterFile_.lastLineEnd() == "\n";
      chapterFile_.rewind();
    }
  }
  linuxUtf8_ = chapterFile_.encoding() != text::TextEncoding::Cp437;
  linuxText_ = !chapterScrambled_ && text::readsAsLinuxText(linuxUtf8_, firstLineEndsInLf,
                                                            chapterFile_.growing() != nullptr);
  if (linuxText_) {
    // The styler reads the bytes: an escape is then told from a glyph that shows at its code.
    chapterFile_.readAsBytes();
    if (!styled_) styled_ = std::make_unique<StyledSlots>();
    if (!linuxWork_) linuxWork_ = std::make_unique<LinuxWork>();
  } else {
    styled_.reset();
    linuxWork_.reset();
  }
  while (!chapterFile_.eof()) {
    ++currentSlot_;
    if (record_->index.wants(currentSlot_)) record_->index.note(currentSlot_, chapterFile_.tell());
    if (currentSlot_ == SLIDE_STEP + 1) slot301At_ = chapterFile_.tell();
    readSlot(currentSlot_);
    if (currentSlot_ == PAGE_ROWS && showWhileLoading_ && !resumePending_) showFirstPage();
    if (currentSlot_ == LINE_WINDOW_SLOTS) {
      hasLaterLines_ = true;
      linesConsumed_ = LINE_WINDOW_SLOTS;
      showKeysStatus();
      return;
    }
  }
  lastSlot_ = currentSlot_;
  linesConsumed_ = currentSlot_;
  hasLaterLines_ = false;
  noteEnd(currentSlot_ + 1);
  showKeysStatus();
}

void LineWindow::showFirstPage() {
  toolkit_.sound.risingSweep();
  showWhileLoading_ = false;
  toolkit::Console& console = toolkit_.console;
  console.setWindow(1, 1, 80, PAGE_ROWS);
  console.setTextColour(toolkit_.colours.textFg);
  console.setBackground(toolkit_.colours.textBg);
  console.clearWindow();
  pageFromTop_ = true;  // the slots up to the 24th, the bottom while loading
  drawPage();
  currentLine_ += PAGE_ROWS;
  if (!chapterFile_.fitsOneRead()) console.present();  // seen now, while the rest is read
}

void LineWindow::drainKeyboard() {
  // Of the keys a long slide drops the last still counts: an Esc typed meanwhile ends the chapter.
  const toolkit::Key last = toolkit_.console.dropLateKeys();
  if (last != toolkit::Key{}) toolkit_.input.currentKey = last;
}

void LineWindow::slideForward() {
  if (!hasLaterLines_) return;
  // Find and the seek to a line slide on and on: a break stops them between windows too.
  toolkit_.console.checkBreak();
  hasEarlierLines_ = true;
  currentSlot_ = static_cast<std::int16_t>(currentSlot_ - SLIDE_STEP);
  linesConsumed_ += SLIDE_STEP;
  // Slots 301-400 become slots 1-100.
  ringStart_ = static_cast<int>(ringIndex(SLIDE_STEP + 1));
  fillSlotsFrom(LINE_WINDOW_SLOTS - SLIDE_STEP + 1);
}

void LineWindow::slideForwardBy(text::LineNumber slides, std::uint64_t firstLineAt,
                                std::span<const text::LineIndex::Place> learnt) {
  if (!hasLaterLines_ || slides < 1) return;
  toolkit_.console.checkBreak();
  for (const text::LineIndex::Place& place : learnt) record().index.note(place.line, place.offset);
  hasEarlierLines_ = true;
  linesConsumed_ += SLIDE_STEP * slides;
  // Each slide turns the ring by 300.
  ringStart_ = static_cast<int>((ringStart_ + SLIDE_STEP * (slides % LINE_WINDOW_SLOTS)) %
                                LINE_WINDOW_SLOTS);
  chapterFile_.seek(firstLineAt);
  fillSlotsFrom(1);
}

void LineWindow::fillSlotsFrom(int first) {
  const text::LineNumber offset = linesConsumed_ - LINE_WINDOW_SLOTS;
  for (int k = first; k <= LINE_WINDOW_SLOTS; ++k) {
    if (chapterFile_.eof()) {
      hasLaterLines_ = false;
      lastSlot_ = static_cast<std::int16_t>(k - 1);
      noteEnd(k);
      showKeysStatus();
      drainKeyboard();
      return;
    }
    // A UTF-8 chapter's offsets take a few steps to find: asked only where they are kept.
    if (text::LineIndex& index = record().index; index.wants(offset + k)) {
      index.note(offset + k, chapterFile_.tell());
    }
    if (k == SLIDE_STEP + 1) slot301At_ = chapterFile_.tell();
    readSlot(k);
  }
  hasLaterLines_ = true;
  drainKeyboard();
}

void LineWindow::slideToEnd() {
  if (!hasLaterLines_) return;
  // Asked again: a file changed since it was loaded is counted afresh.
  record_ = &indexes_.forFile(chapterFile_);
  text::ChapterRecord& known = *record_;
  // A count short of the window cannot be this file's: one rewritten with its size and time kept.
  if (known.lines < linesConsumed_) known.lines = -1;
  if (known.lines < 0 && !countOn(known)) return;
  // Each slide reads 300 lines more; the first that meets the end holds it.
  const text::LineNumber consumed =
      linesConsumed_ + SLIDE_STEP * ((known.lines - linesConsumed_) / SLIDE_STEP + 1);
  const text::LineNumber first = consumed - LINE_WINDOW_SLOTS + 1;
  if (first == linesConsumed_ - SLIDE_STEP + 1) {
    chapterFile_.seek(slot301At_);  // the window now in the slots holds it
  } else if (known.lastWindow.line == first) {
    chapterFile_.seek(known.lastWindow.offset);
  } else {
    placeAt(first);
    known.lastWindow = {first, chapterFile_.tell()};
  }
  const auto last = static_cast<int>(known.lines - first + 1);
  ringStart_ = 0;
  for (int k = 1; k <= last; ++k) readSlot(k);
  linesConsumed_ = consumed;
  lastSlot_ = static_cast<std::int16_t>(last);
  hasEarlierLines_ = true;
  hasLaterLines_ = false;
  noteEnd(last + 1);
  showKeysStatus();
  drainKeyboard();
}

text::LineNumber LineWindow::linesBefore() const {
  // A window the chapter's start holds counts only the lines it has.
  return std::max<text::LineNumber>(linesConsumed_ - LINE_WINDOW_SLOTS, 0);
}

text::LineNumber LineWindow::slidesTo(text::LineNumber line) const {
  return (line - (linesBefore() + 1) - SLIDE_FORWARD_AFTER + SLIDE_STEP) / SLIDE_STEP;
}

text::LineNumber LineWindow::firstLineAfter(text::LineNumber slides) const {
  return linesBefore() + 1 + SLIDE_STEP * slides;
}

void LineWindow::landOn(int k) {
  currentSlot_ = static_cast<std::int16_t>(k);
  currentLine_ = linesBefore() + k;
  pageFromTop_ = false;
}

void LineWindow::moveBy(int lines) {
  currentSlot_ = static_cast<std::int16_t>(currentSlot_ + lines);
  currentLine_ += lines;
  pageFromTop_ = false;
}

bool LineWindow::slideForwardDue() const {
  return currentSlot_ > SLIDE_FORWARD_AFTER;
}

bool LineWindow::slideBackDue() const {
  return currentSlot_ <= startSlot();
}

void LineWindow::stepTowards(text::LineNumber line) {
  while (currentLine_ < line && currentSlot_ < lastSlot_) {
    moveBy(1);
    if (slideForwardDue()) slideForward();
  }
}

bool LineWindow::slideOnTo(text::LineNumber line, const LineStart& startOf,
                           std::span<const text::LineIndex::Place> learnt) {
  const std::uint64_t from = chapterFile_.tell();
  const text::LineNumber slides = slidesTo(line);
  const auto landOnLine = [&] { landOn(static_cast<int>(line - linesBefore())); };
  if (slides == 1) {
    slideForward();
    landOnLine();
    return true;
  }
  // The last slide happens only when the window before it was full: slot 100 of the last one.
  text::LineNumber taken = slides;
  const text::LineNumber lastFull = firstLineAfter(slides) + (LINE_WINDOW_SLOTS - SLIDE_STEP - 1);
  if (startOf(lastFull) == 0) taken = slides - 1;
  if (taken == 1) {
    chapterFile_.seek(from);
    slideForward();
    landOnLine();
    return true;
  }
  const text::LineNumber first = firstLineAfter(taken);
  const std::uint64_t top = startOf(first);
  if (top == 0) {
    chapterFile_.seek(from);
    return false;
  }
  // Only the lines before the new window: fillSlotsFrom notes those in it.
  const auto inWindow = std::ranges::find_if(
      learnt, [&](const text::LineIndex::Place& place) { return place.line >= first; });
  slideForwardBy(taken, top, {learnt.begin(), inWindow});
  landOnLine();
  return true;
}

bool LineWindow::slideTowards(text::LineNumber line) {
  const text::LineNumber first = linesConsumed_ - LINE_WINDOW_SLOTS + 1;
  if (!hasLaterLines_ || line - first < SLIDE_FORWARD_AFTER) return true;
  const text::LineNumber slides = slidesTo(line);
  if (slides == 1) {
    slideForward();
  } else {
    record_ = &indexes_.forFile(chapterFile_);
    text::ChapterRecord& known = *record_;
    if (known.lines < linesConsumed_) known.lines = -1;
    // The last slide is made only from a full window: the lines to its slot 400 must be there.
    const text::LineNumber wanted = SLIDE_STEP * (slides - 1);
    if (known.lines < 0 && !countOn(known, wanted)) return false;
    if (known.lines >= 0 && known.lines - linesConsumed_ < wanted) {
      slideToEnd();  // the text ends first: slide after slide ends there
    } else {
      const std::uint64_t from = chapterFile_.tell();
      placeAt(firstLineAfter(slides));
      if (chapterFile_.eof()) {  // the file was cut short meanwhile: the steps slide as they go
        chapterFile_.seek(from);
        return false;
      }
      slideForwardBy(slides, chapterFile_.tell(), {});
    }
  }
  landOn(SLIDE_FORWARD_AFTER + 1 - SLIDE_STEP);
  return true;
}

bool LineWindow::countOn(text::ChapterRecord& known, text::LineNumber wanted) {
  // Each stretch keeps an even share of the index's room for the places it meets, thinned by
  // halves as it goes; once all are counted, their line numbers follow from the counts before.
  struct Counted {
    text::LineNumber lines = 0;
    std::size_t kept = 0;
  };
  std::array<Counted, text::StretchReaders::MAX_READERS> counted{};
  // What each stretch has counted so far, for those after it to know when enough are counted.
  std::array<std::atomic<text::LineNumber>, text::StretchReaders::MAX_READERS> soFar{};
  const auto enough = [&](std::size_t i) {
    text::LineNumber sum = 0;
    for (std::size_t j = 0; j <= i; ++j) sum += soFar[j].load(std::memory_order_relaxed);
    return sum >= wanted;
  };
  const std::size_t share = text::LineIndex::CAPACITY / readers_->count();
  const auto places =
      std::make_unique_for_overwrite<text::LineIndex::Place[]>(text::LineIndex::CAPACITY);
  const std::size_t stretches = readers_->scan(
      chapterFile_, chapterFile_.tell(),
      [&](std::size_t i, text::TextFile& reader, std::uint64_t end) {
        text::LineIndex::Place* mine = places.get() + i * share;
        std::size_t kept = 0;
        text::LineNumber n = 0;
        text::LineNumber stride = FIRST_SAMPLE_STRIDE;
        while (reader.tell() < end && !reader.eof()) {
          if (kept == share) {
            for (std::size_t j = 0; j < share / 2; ++j) mine[j] = mine[2 * j];
            kept = share / 2;
            stride *= 2;
          }
          if (n % stride == 0) mine[kept++] = {n, reader.tell()};
          const text::LineNumber next = (n / stride + 1) * stride;
          n += static_cast<text::LineNumber>(
              reader.skipLines(end, static_cast<std::uint64_t>(next - n)));
          if (wanted == ALL_LINES) continue;
          soFar[i].store(n, std::memory_order_relaxed);
          if (enough(i)) break;
        }
        counted[i] = {n, kept};
      },
      &toolkit_.console, text::StretchReaders::Reading::Bytes);
  if (stretches == 0) return false;
  text::LineNumber before = linesConsumed_;
  for (std::size_t i = 0; i < stretches; ++i) {
    const text::LineIndex::Place* mine = places.get() + i * share;
    for (std::size_t j = 0; j < counted[i].kept; ++j) {
      known.index.note(before + mine[j].line + 1, mine[j].offset);
    }
    before += counted[i].lines;
    // A stretch stops early only once enough are counted to its end: those before it are whole.
    if (before - linesConsumed_ >= wanted) return true;
  }
  known.lines = before;
  known.lastWindow = {};
  return true;
}

void LineWindow::placeAt(text::LineNumber line) {
  text::LineNumber skip = line - 1;
  if (const text::LineIndex::Place place = record().index.nearest(line); place.line > 0) {
    chapterFile_.seek(place.offset);
    skip = line - place.line;
  } else {
    chapterFile_.rewind();
    if (chapterScrambled_) chapterFile_.skipLine();
  }
  (void)chapterFile_.skipLines(UINT64_MAX, static_cast<std::uint64_t>(skip));
}

void LineWindow::slideBack() {
  if (!hasEarlierLines_) return;
  hasLaterLines_ = true;
  linesConsumed_ -= LINE_WINDOW_SLOTS;
  if (linesConsumed_ < 0) linesConsumed_ = 0;
  int step = SLIDE_STEP;
  if (linesConsumed_ <= SLIDE_STEP) {
    step = static_cast<int>(linesConsumed_);
    hasEarlierLines_ = false;
  }
  linesConsumed_ -= step;
  placeAt(linesConsumed_ + 1);
  for (int k = 1; k <= LINE_WINDOW_SLOTS; ++k) {
    if (k == SLIDE_STEP + 1) slot301At_ = chapterFile_.tell();
    readSlot(k);
  }
  linesConsumed_ += LINE_WINDOW_SLOTS;
  currentSlot_ = static_cast<std::int16_t>(currentSlot_ + step);
  lastSlot_ = END_NOT_IN_WINDOW;
  drainKeyboard();
}

LineWindow::InputRead LineWindow::readInputToEnd() {
  base::GrowingFile* input = chapterFile_.growing();
  if (input == nullptr) return InputRead::Whole;
  InputRead read = InputRead::Whole;
  if (!input->ended()) {
    showStatus(toolkit_.colours.highlightFg + 128, READING_TEXT);
    read = readInputOn(*input);
  }
  (void)takeArrived();
  return read;
}

LineWindow::InputRead LineWindow::readInputOn(base::GrowingFile& input) {
  toolkit::Console& console = toolkit_.console;
  std::uint64_t lastCame = console.nowMs();
  for (;;) {
    const base::GrowingFile::Growth growth = input.readOn(0);
    if (growth == base::GrowingFile::Growth::Ended) return InputRead::Whole;
    const std::uint64_t now = console.nowMs();
    if (growth == base::GrowingFile::Growth::Grew) {
      lastCame = now;
      console.settleInput();
    } else if (now - lastCame >= INPUT_QUIET_MS) {
      return InputRead::Quiet;
    } else {
      // One wait on the pipe and the keys: Esc is prompt, and what comes is read at once.
      console.waitForInputOr(input.source(), static_cast<int>(INPUT_QUIET_MS - (now - lastCame)));
    }
    while (console.keyPressed()) {
      if (console.readKey() == terminal::KEY_ESC) return InputRead::Stopped;
    }
  }
}

void LineWindow::noteEnd(int next) {
  if (chapterFile_.growing() == nullptr) return;
  endAt_ = chapterFile_.tell();
  const std::string_view end = chapterFile_.lastLineEnd();
  // A carriage return may yet be followed by its line feed.
  if (next > 1 && (end.empty() || end == "\r")) {
    arrivedSlot_ = next - 1;
    arrivedAt_ = lineAt_;
  } else {
    arrivedSlot_ = next;
    arrivedAt_ = endAt_;
  }
}

int LineWindow::inputSource() const {
  const base::GrowingFile* input = chapterFile_.growing();
  if (input == nullptr || !lineSlots_) return -1;
  if (following_) return input->source();
  // What comes would never be read into the window.
  if (chapterFile_.endedForGood()) return -1;
  return hasLaterLines_ || input->held() ? -1 : input->source();
}

bool LineWindow::takeArrived() {
  if (hasLaterLines_ || chapterFile_.growing() == nullptr || !lineSlots_) return false;
  chapterFile_.seek(arrivedAt_);
  const text::LineNumber before = linesBefore();
  int k = arrivedSlot_;
  for (; k <= LINE_WINDOW_SLOTS && !chapterFile_.eof(); ++k) {
    if (text::LineIndex& index = record().index; index.wants(before + k)) {
      index.note(before + k, chapterFile_.tell());
    }
    if (k == SLIDE_STEP + 1) slot301At_ = chapterFile_.tell();
    readSlot(k);
  }
  const bool changed = k - 1 != lastSlot_ || chapterFile_.tell() != endAt_;
  if (k > LINE_WINDOW_SLOTS) {
    hasLaterLines_ = true;
    lastSlot_ = END_NOT_IN_WINDOW;
    if (!hasEarlierLines_) linesConsumed_ = LINE_WINDOW_SLOTS;
  } else {
    lastSlot_ = static_cast<std::int16_t>(k - 1);
    if (!hasEarlierLines_) linesConsumed_ = lastSlot_;
    noteEnd(k);
  }
  return changed;
}

bool LineWindow::waitForKeyOrInput(int timeoutMs) {
  toolkit::Console& console = toolkit_.console;
  const int source = inputSource();
  if (source < 0) {
    console.waitForInput(timeoutMs);
    return false;
  }
  console.waitForInputOr(source, timeoutMs);
  base::GrowingFile& input = *chapterFile_.growing();
  if (!following_) return takeArrived();
  // Followed, the input is read on by the largest step, whatever its lines, and kept whole.
  (void)input.readOn(0);
  return takeArrived() || input.ended();
}

void LineWindow::follow() {
  following_ = true;
  showStatus(toolkit_.colours.highlightFg, FOLLOWING_TEXT);
}

void LineWindow::stopFollowing() {
  if (!following_) return;
  following_ = false;
  showKeysStatus();
}

void LineWindow::toEnd() {
  if (hasLaterLines_) {
    slideToEnd();
    if (!hasLaterLines_) landOn(lastSlot_);
  } else if (currentSlot_ <= lastSlot_) {
    moveBy(lastSlot_ - currentSlot_);  // on the last line's last row, were it there already
  }
  if (!following_) return;
  // An input that has ended is followed no more.
  if (const base::GrowingFile* input = chapterFile_.growing(); input == nullptr || input->ended()) {
    stopFollowing();
  } else {
    showStatus(toolkit_.colours.highlightFg, FOLLOWING_TEXT);
  }
}

void LineWindow::showStatus(int colour, std::string_view text) {
  notice_.clear();
  toolkit::Console& console = toolkit_.console;
  console.setWindow(1, 25, 80, 25);
  console.setTextColour(colour);
  console.setBackground(toolkit_.colours.highlightBg);
  console.clearWindow();
  console.writeText(text);
  console.setWindow(1, 1, 80, PAGE_ROWS);
  console.setTextColour(toolkit_.colours.textFg);
  console.setBackground(toolkit_.colours.textBg);
}

void LineWindow::showLoadingStatus() {
  showStatus(toolkit_.colours.highlightFg + 128, LOADING_TEXT);
  toolkit_.console.present();  // the notice must be up while the file work goes on
}
void LineWindow::showKeysStatus() {
  showStatus(toolkit_.colours.highlightFg, KEYS_TEXT);
}

void LineWindow::showNotice(std::string_view text) {
  // The row's last cell stays blank: a write into it would scroll the row away.
  const std::string_view shown = text.substr(0, NOTICE_CHARS);
  std::string centred((NOTICE_CHARS - shown.size()) / 2, ' ');
  centred += shown;
  showStatus(toolkit_.colours.highlightFg, centred);
  notice_ = shown;
}

text::LineNumber LineWindow::linesKnown() const {
  if (!hasLaterLines_) return linesBefore() + lastSlot_;
  // A count short of the window is not this file's (see slideToEnd).
  if (record_ != nullptr && record_->lines >= linesConsumed_) return record_->lines;
  return -1;
}

std::uint64_t LineWindow::startOfLine(text::LineNumber line) {
  const std::uint64_t here = chapterFile_.tell();
  placeAt(line);
  const std::uint64_t at = chapterFile_.tell();
  chapterFile_.seek(here);
  return at;
}

}  // namespace quire::viewer
