/*
 * Text goes into a buffer of character and attribute bytes, which present() sends to the terminal
 * when the dirty flag is set. The calls that read or wait for input present first, so the screen
 * is current before the program blocks. Input takes one path: pump() reads raw bytes and feeds the
 * decoder, which gives out keys and pastes, with the mouse state in a model beside it. The start
 * time of the current action, renewed by a key read or a wait, decides which keys dropLateKeys()
 * throws away.
 */
#include "toolkit/console.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "toolkit/program_end.h"

namespace quire::toolkit {

namespace {
constexpr int COLUMNS = terminal::SCREEN_COLUMNS;
constexpr int ROWS = terminal::SCREEN_ROWS;

// Where a 1-based screen cell starts in the buffer.
constexpr std::size_t cellAt(int column, int row) {
  // With 80 columns, column 3 of row 2 starts at 2 * (80 + 2) = 164, its attribute at 165.
  return 2 * (static_cast<std::size_t>(row - 1) * COLUMNS + static_cast<std::size_t>(column - 1));
}
}  // namespace

Console::Console(ConsolePlatform platform)
    : terminal_(platform.terminal),
      clock_(platform.clock),
      tone_(platform.tone),
      decoder_(mouse_, platform.utf8),
      actionStartMs_(clock_.nowMs()) {
  for (std::size_t i = 0; i < cells_.size(); i += 2) {
    cells_[i] = ' ';
    cells_[i + 1] = attribute_;
  }
}

void Console::setWindow(int left, int top, int right, int bottom) {
  // A bad window is refused whole: the glyph writes index the buffer unchecked and rely on these
  // bounds.
  if (left > right || top > bottom || left < 1 || top < 1 || right > COLUMNS || bottom > ROWS) {
    return;
  }
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  cursorColumn_ = 1;
  cursorRow_ = 1;
  dirty_ = true;
}

void Console::clearWindow() {
  for (int row = top_; row <= bottom_; ++row) {
    std::uint8_t* cell = &cells_[cellAt(left_, row)];
    for (int column = left_; column <= right_; ++column, cell += 2) {
      cell[0] = ' ';
      cell[1] = attribute_;
    }
  }
  cursorColumn_ = 1;
  cursorRow_ = 1;
  dirty_ = true;
}

void Console::moveCursor(int column, int row) {
  if (column < 1 || row < 1 || column > windowWidth() || row > windowHeight()) return;
  cursorColumn_ = column;
  cursorRow_ = row;
  dirty_ = true;
}

void Console::setTextColour(int colour) {
  const int low = colour & 0xFF;
  // The low four bits colour the glyph, the next three the background, which stays. Colour 20 on
  // 0x17 gives 0x10 | 0x04 | 0x80 = 0x94; a colour below 16 clears the top bit.
  attribute_ =
      static_cast<std::uint8_t>((attribute_ & 0x70) | (low & 0x0F) | (low >= 16 ? 0x80 : 0));
}

void Console::setBackground(int colour) {
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | (((colour & 0xFF) % 8) << 4));
}

void Console::scrollUp() {
  const auto width = 2 * static_cast<std::size_t>(windowWidth());
  // Rows move from the top down, so each is copied before it is overwritten.
  for (int row = top_; row < bottom_; ++row) {
    std::memmove(&cells_[cellAt(left_, row)], &cells_[cellAt(left_, row + 1)], width);
  }
  std::uint8_t* cell = &cells_[cellAt(left_, bottom_)];
  for (int column = left_; column <= right_; ++column, cell += 2) {
    cell[0] = ' ';
    cell[1] = attribute_;
  }
}

void Console::lineFeed() {
  if (cursorRow_ < windowHeight()) {
    ++cursorRow_;
  } else {
    scrollUp();
  }
}

void Console::writeChar(std::uint8_t code) {
  dirty_ = true;
  switch (code) {
    case 7:
      terminal_.bell();
      return;
    case 8:
      if (cursorColumn_ > 1) --cursorColumn_;
      return;
    case 10:
      lineFeed();
      return;
    case 13:
      cursorColumn_ = 1;
      return;
    default:
      break;
  }
  showChar(code);
}

void Console::showChar(std::uint8_t code) {
  dirty_ = true;
  const std::size_t at = cellAt(left_ + cursorColumn_ - 1, top_ + cursorRow_ - 1);
  cells_[at] = code;
  cells_[at + 1] = attribute_;
  // The wrap comes as soon as the last column is filled, so a glyph in the bottom right cell
  // scrolls at once.
  if (++cursorColumn_ > windowWidth()) {
    cursorColumn_ = 1;
    lineFeed();
  }
}

void Console::putCell(int column, int row, std::uint8_t code) {
  if (column < 1 || row < 1 || column > COLUMNS || row > ROWS) return;
  const std::size_t at = cellAt(column, row);
  cells_[at] = code;
  cells_[at + 1] = attribute_;
  dirty_ = true;
}

void Console::writeText(std::span<const std::uint8_t> text) {
  // A run of glyphs that ends on the cursor's row goes in at once: a page is written this way
  // at every key.
  const auto acts = [](std::uint8_t c) { return c == 7 || c == 8 || c == 10 || c == 13; };
  while (!text.empty()) {
    // Cells left on the row, the cursor's own included: width 80 and column 78 give 3, so ten
    // glyphs go in as 3 and then 7.
    const auto room =
        static_cast<std::size_t>(windowWidth()) + 1 - static_cast<std::size_t>(cursorColumn_);
    const std::size_t run = static_cast<std::size_t>(
        std::find_if(text.begin(),
                     text.begin() + static_cast<std::ptrdiff_t>(std::min(room, text.size())),
                     acts) -
        text.begin());
    // room is at least 1, so an empty run means a control code comes first; taking it alone keeps
    // the loop moving.
    if (run == 0) {
      writeChar(text.front());
      text = text.subspan(1);
      continue;
    }
    dirty_ = true;
    std::uint8_t* cell = &cells_[cellAt(left_ + cursorColumn_ - 1, top_ + cursorRow_ - 1)];
    for (std::size_t i = 0; i < run; ++i, cell += 2) {
      cell[0] = text[i];
      cell[1] = attribute_;
    }
    cursorColumn_ += static_cast<int>(run);
    if (cursorColumn_ > windowWidth()) {
      cursorColumn_ = 1;
      lineFeed();
    }
    text = text.subspan(run);
  }
}

void Console::writeGlyphs(std::span<const std::uint8_t> text) {
  for (const std::uint8_t c : text) showChar(c);
}

void Console::writeText(std::string_view text) {
  writeText(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void Console::newLine() {
  writeChar(13);
  writeChar(10);
}

void Console::setCursorVisible(bool visible) {
  if (cursorVisible_ != visible) dirty_ = true;
  cursorVisible_ = visible;
}

void Console::present() {
  if (!dirty_) return;
  dirty_ = false;
  terminal_.present(cells_, {left_ + cursorColumn_ - 1, top_ + cursorRow_ - 1, cursorVisible_},
                    spareRow_);
}

void Console::checkBreak() const {
  if (const int signal = terminal_.breakSignal(); signal != 0) {
    // An interrupt, signal 2, ends with 130, the status a shell gives for it.
    throw ProgramEnd{128 + signal, signal};
  }
}

void Console::pump(int timeoutMs, int source) {
  std::array<std::uint8_t, 4096> buffer{};
  const std::size_t n = source < 0 ? terminal_.read(buffer, timeoutMs)
                                   : terminal_.readOrWake(buffer, timeoutMs, source);
  checkBreak();
  const std::uint64_t now = clock_.nowMs();
  if (n > 0) decoder_.feed(std::span(buffer.data(), n), now);
  // Ticked even when nothing arrived: a held-back Esc turns into a key by time alone.
  decoder_.tick(now);
  if (!pasteTaken_) decoder_.clearPaste();
}

bool Console::keyPressed() {
  present();
  if (!decoder_.hasKey()) pump(0);
  return decoder_.hasKey();
}

void Console::settleInput() {
  present();
  // Reading first lets the rest of a key sequence join its Esc; the tick after it, at the latest
  // time there is, leaves no delay to wait out.
  pump(0);
  // Inside a paste nothing is held back but the paste, whose end marker is still to come.
  if (!decoder_.pasting()) decoder_.tick(UINT64_MAX);
}

terminal::Key Console::readKey() {
  const terminal::Key key = readKeyMidAction();
  startAction();
  return key;
}

// One pump may bring only a mouse report or part of a sequence, hence the loop.
terminal::Key Console::readKeyMidAction() {
  present();
  while (!decoder_.hasKey()) pump(decoder_.msUntilSettled(clock_.nowMs()));
  return decoder_.popKey();
}

terminal::Key Console::dropLateKeys() {
  present();
  // Keys still at the terminal are fed with the present time, so after a long action they count as
  // late.
  pump(0);
  if (clock_.nowMs() - actionStartMs_ <= LONG_ACTION_MS) return {};
  // Inside a paste nothing is held back but the paste, whose end marker is still to come.
  if (!decoder_.pasting()) decoder_.tick(UINT64_MAX);
  return decoder_.dropKeysAfter(actionStartMs_);
}

void Console::waitForInput(int timeoutMs) {
  present();
  if (hasPaste()) return;
  waitForTerminal(timeoutMs);
}

void Console::waitForTerminal(int timeoutMs) {
  present();
  if (decoder_.hasKey()) return;
  const int settle = decoder_.msUntilSettled(clock_.nowMs());
  // A held-back Esc shortens the wait: no limit and 30 ms to settle wait 30, while a limit of 10
  // stays 10.
  if (settle >= 0 && (timeoutMs < 0 || settle < timeoutMs)) timeoutMs = settle;
  pump(timeoutMs);
  // A poll with no wait starts no action; otherwise polling during long work would keep
  // dropLateKeys from seeing it as long.
  if (timeoutMs != 0) startAction();
}

void Console::waitForInputOr(int source, int timeoutMs) {
  present();
  if (hasPaste() || decoder_.hasKey()) return;
  const int settle = decoder_.msUntilSettled(clock_.nowMs());
  if (settle >= 0 && (timeoutMs < 0 || settle < timeoutMs)) timeoutMs = settle;
  pump(timeoutMs, source);
  if (timeoutMs != 0) startAction();
}

Console::PasteTaker::PasteTaker(Console& console)
    : console_(console), previous_(std::exchange(console.pasteTaken_, true)) {}

Console::PasteTaker::~PasteTaker() {
  // What the holder left untaken must not reach whoever reads next.
  console_.clearPaste();
  console_.pasteTaken_ = previous_;
}

terminal::MouseStatus Console::mouseRead() {
  present();
  if (!decoder_.hasKey()) pump(0);
  terminal::MouseStatus status = mouse_.read();
  // The terminal's cell as a screen cell, or none off the screen.
  status.row = terminal_.screenRowAt(status.row);
  if (status.row == 0 || status.column > terminal::SCREEN_COLUMNS) status.column = status.row = 0;
  return status;
}

void Console::toneOn(int hz) {
  if (hz <= 18) return;
  tone_.toneOn(static_cast<unsigned>(hz));
}

void Console::toneOff() {
  tone_.toneOff();
}

void Console::delayMs(int ms) {
  if (ms <= 0) return;
  present();
  clock_.sleepMs(static_cast<unsigned>(ms));
  checkBreak();
}

void Console::releaseTerminal() {
  present();
  terminal_.release();
  released_ = true;
}

void Console::reclaimTerminal() {
  if (!released_) return;
  released_ = false;
  terminal_.reclaim();
  // The child may have drawn over the screen though no cell changed, so the flag is forced.
  dirty_ = true;
  present();
}

void Console::showPicture(std::string_view drawing, const terminal::PictureDrawer& redraw) {
  // This clears the flag, so later waits send no cells over the picture unless something changes
  // them.
  present();
  terminal_.showPicture(drawing, redraw);
}

void Console::endPicture() {
  terminal_.endPicture();
  dirty_ = true;
  present();
}

}  // namespace quire::toolkit
