#pragma once
// How the 80x25 screen fits a terminal of fewer rows: a 24-row window shows 24 of the 25 rows,
// leaving out the one that holds least at that moment.
#include "terminal/terminal.h"

namespace quire::terminal {

// The smallest terminal quire runs on.
inline constexpr int MIN_TERMINAL_ROWS = SCREEN_ROWS - 1;

// The screen row (1-25) that a terminal of terminalRows rows leaves out, or 0 when it shows all.
// The program's spare row when it names one (the viewer's status row while the page starts at
// the chapter's first line, which no page before it shows); else row 25 while it holds only
// blanks of one colour (the menu, the help screen, a box over a cleared screen), else row 1: in
// the viewer the row a page shares with the page before it, so paging shows every line once.
// Never the row of the visible cursor.
[[nodiscard]] int rowLeftOut(const CellBytes& cells, CursorPlace cursor, int terminalRows,
                             int spareRow = 0);

}  // namespace quire::terminal
