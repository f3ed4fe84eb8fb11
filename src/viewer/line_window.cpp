#include "viewer/line_window.h"

#include <algorithm>

#include "viewer/codec.h"

namespace quire::viewer {

namespace {
constexpr std::string_view LOADING_TEXT =
    "                      Loading file, please wait one moment";
constexpr std::string_view KEYS_TEXT =
    "     Use arrows & Page keys. Press [F1] for Help & Options. [Esc] to Quit. ";
}  // namespace

void LineIndex::keep(std::uint64_t offset) {
  if (count_ == limit_) {
    for (std::size_t i = 0; i < limit_ / 2; ++i) offsets_[i] = offsets_[2 * i];
    count_ = limit_ / 2;
    stride_ *= 2;
    // The line just offered falls between the kept ones when the new stride skips it.
    if ((next_ - 1) % stride_ != 0) {
      next_ = static_cast<LineNumber>(count_) * stride_ + 1;
      return;
    }
  }
  offsets_[count_++] = offset;
  next_ = static_cast<LineNumber>(count_) * stride_ + 1;
}

LineIndex::Place LineIndex::nearest(LineNumber line) const {
  if (count_ == 0 || line < 1) return {};
  const auto i = std::min(static_cast<std::size_t>((line - 1) / stride_), count_ - 1);
  return {static_cast<LineNumber>(i) * stride_ + 1, offsets_[i]};
}

void LineWindow::readRawLine() {
  const std::size_t n = chapterFile.readLine(workLine.storage());
  workLine.setLength(n);
}

inline void LineWindow::readSlot(int k) {
  Slot& target = slot(k);
  // Reading one character past the slot tells a line of 80 or more, which keeps 79.
  const std::size_t n = chapterFile.readLine(target.storage());
  target.setLength(n >= static_cast<std::size_t>(SLOT_CHARS) ? MAX_LINE_CHARS : n);
  if (chapterScrambled) decodeLine(target.mutableBytes());
}

void LineWindow::readChapterLine() {
  readRawLine();
  if (workLine.size() >= SLOT_CHARS) workLine.setLength(MAX_LINE_CHARS);
  if (chapterScrambled) decodeLine(workLine.mutableBytes());
}

void LineWindow::loadFromStart() {
  // A chapter that one read holds is loaded before its notice could be read: the next screen
  // then comes whole instead of the notice and the first page each on their own.
  if (chapterFile.fitsOneRead()) {
    showStatus(toolkit_.colours.highlightFg + 128, LOADING_TEXT);
  } else {
    showLoadingStatus();
  }
  lastSlot = END_NOT_IN_WINDOW;
  currentSlot = 0;
  if (!resumePending_) currentLine = 0;
  hasEarlierLines = false;
  chapterFile.rewind();
  chapterScrambled = false;
  index_.clear();
  ringStart_ = 0;
  if (!chapterFile.eof()) {
    readRawLine();
    if (workLine == SCRAMBLE_MARKER) {
      chapterScrambled = true;
      chapterFile.readAsBytes();  // the format is bytes, whatever they look like
    } else {
      chapterFile.rewind();
    }
  }
  while (!chapterFile.eof()) {
    ++currentSlot;
    index_.note(currentSlot, chapterFile.tell());
    if (currentSlot == SLIDE_STEP + 1) slot301At_ = chapterFile.tell();
    readSlot(currentSlot);
    if (currentSlot == PAGE_ROWS && showWhileLoading && !resumePending_) showFirstPage();
    if (currentSlot == LINE_WINDOW_SLOTS) {
      hasLaterLines = true;
      linesConsumed = LINE_WINDOW_SLOTS;
      showKeysStatus();
      return;
    }
  }
  lastSlot = currentSlot;
  linesConsumed = currentSlot;
  hasLaterLines = false;
  showKeysStatus();
}

void LineWindow::showFirstPage() {
  toolkit_.sound.risingSweep();
  showWhileLoading = false;
  toolkit::Console& console = toolkit_.console;
  console.setWindow(1, 1, 80, PAGE_ROWS);
  console.setTextColour(toolkit_.colours.textFg);
  console.setBackground(toolkit_.colours.textBg);
  console.clearWindow();
  for (int k = 1; k < PAGE_ROWS; ++k) {
    console.writeText(slot(k).bytes());
    console.newLine();
  }
  console.writeText(slot(PAGE_ROWS).bytes());
  currentLine += PAGE_ROWS;
  if (!chapterFile.fitsOneRead()) console.present();  // seen now, while the rest is read
}

void LineWindow::drainKeyboard() {
  toolkit::Console& console = toolkit_.console;
  console.settleInput();
  while (console.keyPressed()) toolkit_.input.currentKey = console.readKey();
}

void LineWindow::slideForward() {
  if (!hasLaterLines) return;
  // Find and the seek to a line slide on and on: a break stops them between windows too.
  toolkit_.console.checkBreak();
  hasEarlierLines = true;
  currentSlot = static_cast<std::int16_t>(currentSlot - SLIDE_STEP);
  linesConsumed += SLIDE_STEP;
  // Slots 301-400 become slots 1-100.
  ringStart_ = static_cast<int>(ringIndex(SLIDE_STEP + 1));
  const LineNumber offset = linesConsumed - LINE_WINDOW_SLOTS;
  for (int k = LINE_WINDOW_SLOTS - SLIDE_STEP + 1; k <= LINE_WINDOW_SLOTS; ++k) {
    if (chapterFile.eof()) {
      hasLaterLines = false;
      lastSlot = static_cast<std::int16_t>(k - 1);
      showKeysStatus();
      drainKeyboard();
      return;
    }
    index_.note(offset + k, chapterFile.tell());
    if (k == SLIDE_STEP + 1) slot301At_ = chapterFile.tell();
    readSlot(k);
  }
  hasLaterLines = true;
  drainKeyboard();
}

void LineWindow::slideToEnd() {
  if (!hasLaterLines) return;
  hasEarlierLines = true;
  // Where the next window's first line starts: slot 301 of the one before it.
  std::uint64_t windowStart = slot301At_;
  for (;;) {
    toolkit_.console.checkBreak();  // a window of short lines may all lie in one chunk
    linesConsumed += SLIDE_STEP;
    const LineNumber offset = linesConsumed - LINE_WINDOW_SLOTS;
    std::uint64_t nextStart = windowStart;
    for (int k = LINE_WINDOW_SLOTS - SLIDE_STEP + 1; k <= LINE_WINDOW_SLOTS; ++k) {
      if (chapterFile.eof()) {
        // The window that holds the end: only its lines are read into slots.
        hasLaterLines = false;
        lastSlot = static_cast<std::int16_t>(k - 1);
        ringStart_ = 0;
        chapterFile.seek(windowStart);
        for (int j = 1; j < k; ++j) readSlot(j);
        showKeysStatus();
        drainKeyboard();
        return;
      }
      const std::uint64_t at = chapterFile.tell();
      index_.note(offset + k, at);
      if (k == SLIDE_STEP + 1) nextStart = at;
      chapterFile.skipLine();
    }
    windowStart = nextStart;
  }
}

void LineWindow::slideBack() {
  if (!hasEarlierLines) return;
  hasLaterLines = true;
  linesConsumed -= LINE_WINDOW_SLOTS;
  if (linesConsumed < 0) linesConsumed = 0;
  int step = SLIDE_STEP;
  if (linesConsumed <= SLIDE_STEP) {
    step = static_cast<int>(linesConsumed);
    hasEarlierLines = false;
  }
  linesConsumed -= step;
  // Start from the nearest known line start at or before the new window's first line.
  LineNumber skip = linesConsumed;
  if (const LineIndex::Place place = index_.nearest(linesConsumed + 1); place.line > 0) {
    chapterFile.seek(place.offset);
    skip = linesConsumed + 1 - place.line;
  } else {
    chapterFile.rewind();
    if (chapterScrambled) chapterFile.skipLine();
  }
  for (LineNumber i = 0; i < skip; ++i) chapterFile.skipLine();
  for (int k = 1; k <= LINE_WINDOW_SLOTS; ++k) {
    if (k == SLIDE_STEP + 1) slot301At_ = chapterFile.tell();
    readSlot(k);
  }
  linesConsumed += LINE_WINDOW_SLOTS;
  currentSlot = static_cast<std::int16_t>(currentSlot + step);
  lastSlot = END_NOT_IN_WINDOW;
  drainKeyboard();
}

void LineWindow::showStatus(int colour, std::string_view text) {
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

}  // namespace quire::viewer
