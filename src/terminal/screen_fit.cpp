/*
 * Picks the single screen row a shorter terminal goes without, from the caller's spare row, the
 * cursor and the bottom row's cells.
 */
#include "terminal/screen_fit.h"

#include <cstddef>
#include <cstdint>

namespace quire::terminal {
namespace {

// A cell that shows nothing but its background.
constexpr bool blankGlyph(std::uint8_t code) {
  return code == ' ' || code == 0 || code == 255;
}

bool blankOfOneColour(const CellBytes& cells, int row) {
  // Rows count from 1, so row 25 starts at byte 2 * 24 * 80 = 3840, with attributes at the odd
  // offsets.
  const std::size_t first = std::size_t{2} * static_cast<std::size_t>(row - 1) * SCREEN_COLUMNS;
  const std::uint8_t background = cells[first + 1] & 0x70;
  for (std::size_t at = first; at < first + std::size_t{2} * SCREEN_COLUMNS; at += 2) {
    if (!blankGlyph(cells[at]) || (cells[at + 1] & 0x70) != background) return false;
  }
  return true;
}

}  // namespace

int rowLeftOut(const CellBytes& cells, CursorPlace cursor, int terminalRows, int spareRow) {
  if (terminalRows >= SCREEN_ROWS) return 0;
  const auto free = [&cursor](int row) { return !cursor.visible || cursor.row != row; };
  // A spare row of 0, out of range or under the visible cursor falls through to the choice by
  // content.
  if (spareRow >= 1 && spareRow <= SCREEN_ROWS && free(spareRow)) return spareRow;
  return free(SCREEN_ROWS) && blankOfOneColour(cells, SCREEN_ROWS) ? SCREEN_ROWS : 1;
}

}  // namespace quire::terminal
