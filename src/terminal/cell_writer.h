#pragma once
// The bytes that take a terminal from the cells it shows to the next screen's: only the cells that
// changed, a run of blanks to the end of a row erased, and rows that moved up or down scrolled
// rather than written again. The terminal's own strings come from its description; this part
// knows nothing of where they come from, and writes nothing itself.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "terminal/terminal.h"

namespace quire::terminal {

struct CellTerminal {
  int lines = SCREEN_ROWS;  // the terminal's size
  int columns = SCREEN_COLUMNS;
  // The cursor to a row and column, from 0, wherever it was.
  std::function<std::string(int row, int column)> moveTo;
  // The pen for an attribute's cells, whatever the pen was before.
  std::function<std::string(std::uint8_t attribute)> pen;
  // The pen the terminal's blank cells are drawn with outside the screen.
  std::string plainPen;
  // Erases from the cursor to the end of its row in the pen's background; empty when the
  // terminal does not erase in the pen's colours.
  std::string clearToEnd;
  // Scrolling within rows top-bottom (from 0): the region, and a line up at its bottom row or down
  // at its top row. No scrolling without all three.
  std::function<std::string(int top, int bottom)> scrollRegion;
  std::string scrollForward;
  std::string scrollReverse;
};

class CellWriter {
 public:
  explicit CellWriter(CellTerminal terminal);

  // The bytes that show `cells`, each screen row on its terminal row (from 0; -1 for a row not
  // shown), the characters' bytes in `glyphs`. Afterwards the cursor is anywhere.
  using Glyphs = std::array<std::string, 256>;
  [[nodiscard]] std::string frame(const CellBytes& cells,
                                  const std::array<int, SCREEN_ROWS>& terminalRows,
                                  const Glyphs& glyphs);
  // The terminal shows something else now (cleared, or drawn by another): the next frame writes
  // every cell.
  void forget() { shown_.reset(); }
  // Something else set the pen: the next cell written sets it again.
  void forgetPen() { pen_ = -1; }
  // The pen set last, -1 when unknown.
  [[nodiscard]] int pen() const { return pen_; }

 private:
  // Scrolls the rows that moved, when enough did; true for the rows now to be written whole.
  std::array<bool, SCREEN_ROWS> scroll(const CellBytes& cells,
                                       const std::array<int, SCREEN_ROWS>& terminalRows,
                                       std::string& out);
  void setPen(std::uint8_t attribute, std::string& out);

  CellTerminal terminal_;
  std::optional<CellBytes> shown_;
  int pen_ = -1;
  std::array<std::optional<std::string>, 256> pens_;  // each attribute's, once asked for
};

}  // namespace quire::terminal
