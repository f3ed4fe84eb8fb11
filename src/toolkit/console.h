#pragma once
// The emulated 80x25 text console: our own cell buffer with windows, cursor, colours and the
// writes that wrap and scroll, presented on the terminal whenever the program is about to wait.
#include <cstdint>
#include <span>
#include <string_view>

#include "base/break_check.h"
#include "base/clock.h"
#include "devices/tone_generator.h"
#include "terminal/input_decoder.h"
#include "terminal/key_codes.h"
#include "terminal/mouse_model.h"
#include "terminal/terminal.h"

namespace quire::toolkit {

struct ConsolePlatform {
  terminal::Terminal& terminal;
  base::Clock& clock;
  devices::ToneGenerator& tone;
  bool utf8 = true;
};

class Console final : public base::BreakCheck {
 public:
  explicit Console(ConsolePlatform platform);

  [[nodiscard]] bool breakPending() const override { return terminal_.breakSignal() != 0; }
  // Ends the program (ProgramEnd, with the signal) when a break signal has arrived.
  void checkBreak() const override;

  void setWindow(int left, int top, int right, int bottom);
  void clearWindow();
  void moveCursor(int column, int row);
  [[nodiscard]] int cursorColumn() const { return cursorColumn_; }
  [[nodiscard]] int cursorRow() const { return cursorRow_; }
  void setTextColour(int colour);
  void setBackground(int colour);
  [[nodiscard]] std::uint8_t textAttribute() const { return attribute_; }

  // One glyph at a screen cell in the current colours; nothing moves or scrolls, and a place off
  // the screen is left alone.
  void putCell(int column, int row, std::uint8_t code);
  void writeText(std::string_view text);
  void writeText(std::span<const std::uint8_t> text);
  void writeChar(std::uint8_t code);
  // As writeText, but the codes of the bell, backspace, line feed and carriage return show their
  // glyphs too: a text whose characters are all meant to be seen.
  void writeGlyphs(std::span<const std::uint8_t> text);
  void newLine();

  // Keys that come while an action runs longer than this were typed ahead blind, or piled up
  // by the key repeat while the reader was busy (a slide that read the disk, a find, a search, a
  // print question, autoscroll): they are dropped once it ends, so that nothing overshoots.
  // Every other key counts, however close behind another it comes.
  static constexpr std::uint64_t LONG_ACTION_MS = 150;

  [[nodiscard]] bool keyPressed();
  // Reads what has arrived and takes a held-back Esc as a key now, without the Esc delay: for
  // looking at keys typed during file work, where the delay has long passed. A paste under way is
  // not cut short.
  void settleInput();
  // The key, and an action begins with it: what it does runs until the next dropLateKeys.
  terminal::Key readKey();
  // A key the action under way takes as part of itself (the one that stops autoscroll): the
  // action goes on, and keys that come with it came during it.
  terminal::Key readKeyMidAction();
  // When the action under way (since the last key read or the last wait for input) has run
  // longer than LONG_ACTION_MS, drops the keys read after it began, a held-back Esc typed
  // meanwhile too; keys read before it stay. Returns the last key dropped, or a character 0.
  terminal::Key dropLateKeys();

  // Pasted text is for a line editor alone. While a PasteTaker lives, what the terminal pastes
  // waits in pastedText() for its holder; at any other time a paste is dropped as it arrives,
  // as if nothing had come. Waiting keys are never dropped with it, nor it with them.
  class PasteTaker {
   public:
    explicit PasteTaker(Console& console);
    ~PasteTaker();
    PasteTaker(const PasteTaker&) = delete;
    PasteTaker& operator=(const PasteTaker&) = delete;

   private:
    Console& console_;
    bool previous_;
  };
  // Code page 437 codes, as the reads so far delivered them; never reads or waits.
  [[nodiscard]] std::span<const std::uint8_t> pastedText() const { return decoder_.pastedText(); }
  [[nodiscard]] bool hasPaste() const { return !pastedText().empty(); }
  void clearPaste() { decoder_.clearPaste(); }

  [[nodiscard]] bool toneReady() { return tone_.ready(); }
  void toneOn(int hz);
  void toneOff();
  void delayMs(int ms);
  [[nodiscard]] std::uint64_t nowMs() const { return clock_.nowMs(); }

  // The screen cells. Whoever writes them directly calls cellsChanged().
  terminal::CellBytes& cellBuffer() { return cells_; }
  [[nodiscard]] const terminal::CellBytes& cellBuffer() const { return cells_; }
  void cellsChanged() { dirty_ = true; }

  // A row that a terminal one row short may leave out while this holds (0: the terminal chooses
  // by what the screen holds).
  void setSpareRow(int row) {
    if (row != spareRow_) dirty_ = true;
    spareRow_ = row;
  }

  void setCursorVisible(bool visible);
  [[nodiscard]] bool cursorVisible() const { return cursorVisible_; }

  // The mouse driver.
  [[nodiscard]] bool mousePresent() const { return terminal_.hasMouse(); }
  // The reports stopped, for the terminal's own text selection, and started again; on at first.
  void setMouseReporting(bool on) {
    mouseReporting_ = on;
    terminal_.setMouseReporting(on);
  }
  [[nodiscard]] bool mouseReporting() const { return mouseReporting_; }
  void mouseSetPosition(std::uint16_t x, std::uint16_t y) { mouse_.setPosition(x, y); }
  // Its column and row are the screen's cell under the pointer, 0 for none.
  [[nodiscard]] terminal::MouseStatus mouseRead();

  // Blocks until the terminal sends something (a key, a mouse report, a paste), a held-back Esc
  // settles or the time is up (-1: no limit); returns at once while a key or pasted text waits.
  // The waiting loops use it between polls instead of spinning.
  void waitForInput(int timeoutMs = -1);
  // The same, but pasted text already waiting does not end the wait: for a loop that waits for
  // something else meanwhile, such as a button's release while a line editor holds a paste.
  void waitForTerminal(int timeoutMs = -1);
  // waitForInput that also ends once `source` has bytes to read or has ended (see
  // Terminal::readOrWake): the one wait of whatever waits for a pipe and the keys together.
  void waitForInputOr(int source, int timeoutMs = -1);

  // Shows the buffer and cursor on the terminal, if anything changed.
  void present();
  // Hands the terminal to a child program and takes it back, repainting everything; taking back
  // a terminal not handed over does nothing.
  void releaseTerminal();
  void reclaimTerminal();
  // A picture over the whole window instead of the cells, until endPicture repaints them; drawn
  // again by redraw when the window's size changes.
  [[nodiscard]] terminal::PictureRoom pictureRoom() { return terminal_.pictureRoom(); }
  void showPicture(std::string_view drawing, const terminal::PictureDrawer& redraw);
  void endPicture();

 private:
  // Shows the code's glyph at the cursor and moves it on.
  void showChar(std::uint8_t code);
  [[nodiscard]] int windowWidth() const { return right_ - left_ + 1; }
  [[nodiscard]] int windowHeight() const { return bottom_ - top_ + 1; }
  void scrollUp();
  void lineFeed();
  void pump(int timeoutMs, int source = -1);
  // What is read after now is of the next action.
  void startAction() { actionStartMs_ = clock_.nowMs(); }

  terminal::Terminal& terminal_;
  base::Clock& clock_;
  devices::ToneGenerator& tone_;
  terminal::MouseModel mouse_;
  terminal::InputDecoder decoder_;
  terminal::CellBytes cells_{};
  int left_ = 1, top_ = 1, right_ = terminal::SCREEN_COLUMNS, bottom_ = terminal::SCREEN_ROWS;
  int cursorColumn_ = 1, cursorRow_ = 1;  // relative to the window
  std::uint8_t attribute_ = 0x07;
  bool cursorVisible_ = true;
  int spareRow_ = 0;
  bool dirty_ = true;
  bool released_ = false;
  bool pasteTaken_ = false;
  bool mouseReporting_ = true;
  std::uint64_t actionStartMs_ = 0;
};

}  // namespace quire::toolkit
