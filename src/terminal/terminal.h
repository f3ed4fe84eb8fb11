#pragma once
// The character terminal quire draws its 80x25 screen on and reads its input from.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "terminal/picture_room.h"

namespace quire::terminal {

inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCREEN_ROWS = 25;
inline constexpr std::size_t CELL_BYTES = std::size_t{2} * SCREEN_COLUMNS * SCREEN_ROWS;

// Row by row, two bytes a cell: the code page 437 character, then the attribute
// (foreground bits 0-3, background bits 4-6, blink bit 7).
using CellBytes = std::array<std::uint8_t, CELL_BYTES>;

// Draws a picture fitted to the window a room describes: the bytes to write.
using PictureDrawer = std::function<std::string(const PictureRoom&)>;

struct CursorPlace {
  int column = 1;  // 1-based screen column
  int row = 1;     // 1-based screen row
  bool visible = false;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Shows the cells and the cursor; only what changed since the last call is sent. spareRow is a
  // row that a terminal one row short may leave out now, or 0 to choose by what the cells hold.
  virtual void present(const CellBytes& cells, CursorPlace cursor, int spareRow) = 0;

  // Reads the input bytes that are waiting, blocking up to timeoutMs first when there are none
  // (-1: no limit, 0: never waits). Returns how many bytes were stored; 0 on a timeout or when a
  // break was requested.
  virtual std::size_t read(std::span<std::uint8_t> buffer, int timeoutMs) = 0;
  // The same, but the wait also ends, with nothing stored, once `source` has bytes to read or has
  // ended: another input (a pipe being shown) is then waited on together with the keyboard, in
  // one wait. Bytes already waiting from the terminal come first.
  virtual std::size_t readOrWake(std::span<std::uint8_t> buffer, int timeoutMs, int source) = 0;

  // A break signal arrived (SIGINT, SIGTERM, SIGHUP or SIGQUIT): its number, else 0.
  [[nodiscard]] virtual int breakSignal() const = 0;

  // Whether the terminal reports mouse events.
  [[nodiscard]] virtual bool hasMouse() const = 0;
  // Stops the mouse reports, which leaves the pointer to the terminal's own text selection, or
  // starts them again; they start on. A terminal without a mouse ignores it. The choice holds
  // across release and reclaim.
  virtual void setMouseReporting(bool on) = 0;
  // The screen row (1-25) that the terminal's 1-based row shows at present, 0 for none: a
  // terminal one row short leaves a row out, and the rows under it move up.
  [[nodiscard]] virtual int screenRowAt(int terminalRow) const = 0;

  virtual void bell() = 0;

  // Hands the terminal to a child program (cooked mode, mouse off, the shell's screen) and takes it
  // back afterwards with a full repaint.
  virtual void release() = 0;
  virtual void reclaim() = 0;

  // The whole window as a picture may take it, and how the terminal draws pictures. The first
  // call may ask the terminal (a short wait for its answer); later ones are told from that.
  [[nodiscard]] virtual PictureRoom pictureRoom() = 0;
  // Clears the window to black and writes the drawing as it is; until endPicture the cells are
  // kept but not shown, after it the next present repaints them all. Each time the window's size
  // changes meanwhile the window is cleared again and redraw's drawing for it written; redraw is
  // kept, and called, only until endPicture.
  virtual void showPicture(std::string_view drawing, const PictureDrawer& redraw) = 0;
  virtual void endPicture() = 0;

  // Lines to stand on the shell's screen, in light red, once the terminal has been given back
  // (the alternate screen they would be drawn on vanishes then). The last call wins.
  virtual void farewell(std::span<const std::string_view> lines) = 0;
};

}  // namespace quire::terminal
