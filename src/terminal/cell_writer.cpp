/*
 * Turns a screen of two-byte cells, a glyph index and then an attribute, into the terminal string
 * that changes the last frame into the new one. frame first lets scroll move rows that merely
 * shifted, then rewrites the span of cells that differs in each row. Both update shown_, the
 * record of what the terminal displays, while building the string, so each string must reach the
 * terminal whole and in order. The pen carries over between frames too.
 */
#include "terminal/cell_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <utility>

namespace quire::terminal {
namespace {

constexpr std::size_t ROW_BYTES = std::size_t{2} * SCREEN_COLUMNS;
// Fewer rows than this that moved are written again rather than scrolled.
constexpr int LEAST_ROWS_SCROLLED = 3;

std::span<const std::uint8_t> rowOf(const CellBytes& cells, int row) {
  return std::span(cells).subspan(static_cast<std::size_t>(row) * ROW_BYTES, ROW_BYTES);
}

bool sameRow(const CellBytes& a, int rowA, const CellBytes& b, int rowB) {
  return std::memcmp(rowOf(a, rowA).data(), rowOf(b, rowB).data(), ROW_BYTES) == 0;
}

}  // namespace

CellWriter::CellWriter(CellTerminal terminal) : terminal_(std::move(terminal)) {}

void CellWriter::setPen(std::uint8_t attribute, std::string& out) {
  if (pen_ == attribute) return;
  std::optional<std::string>& pen = pens_[attribute];
  if (!pen) pen = terminal_.pen(attribute);
  out += *pen;
  pen_ = attribute;
}

// Needs shown_ to be filled. Returns the rows the scroll leaves blank, which frame must write in
// full; all false means nothing was scrolled.
std::array<bool, SCREEN_ROWS> CellWriter::scroll(const CellBytes& cells,
                                                 const std::array<int, SCREEN_ROWS>& terminalRows,
                                                 std::string& out) {
  std::array<bool, SCREEN_ROWS> whole{};
  if (!terminal_.scrollRegion || terminal_.scrollForward.empty() ||
      terminal_.scrollReverse.empty()) {
    return whole;
  }
  const CellBytes& was = *shown_;
  // The longest run of rows that each show what the row `shift` below (above, for a negative
  // shift) showed, and that were not showing it already.
  struct Run {
    int length = 0;
    int top = 0;
    int shift = 0;
  } best;
  for (int shift = 1; shift < SCREEN_ROWS - 1; ++shift) {
    // A shift of s leaves at most SCREEN_ROWS - s rows with a source, and later shifts leave
    // fewer.
    if (best.length >= SCREEN_ROWS - shift) break;  // no longer run is left to find
    for (const int way : {1, -1}) {
      int length = 0;
      int moved = 0;
      for (int row = 0; row < SCREEN_ROWS; ++row) {
        const int from = row + way * shift;
        const bool follows = from >= 0 && from < SCREEN_ROWS && sameRow(cells, row, was, from);
        length = follows ? length + 1 : 0;
        // Rows that already look right may lengthen a run but do not count as moved, so identical
        // blank rows alone never set off a scroll.
        moved = follows ? moved + (sameRow(cells, row, was, row) ? 0 : 1) : 0;
        if (length > best.length && moved >= LEAST_ROWS_SCROLLED) {
          best = {length, row - length + 1, way * shift};
        }
      }
    }
  }
  if (best.length < LEAST_ROWS_SCROLLED) return whole;
  // The region: the rows the run comes from and goes to, one block of the terminal's rows.
  const int shift = std::abs(best.shift);
  // With shift 2, top 3 and length 6, rows 3 to 8 take what rows 5 to 10 showed, so the region is
  // 3 to 10. Shift -2 with top 5 gives the same region, moved down.
  const int top = best.shift > 0 ? best.top : best.top - shift;
  const int bottom =
      best.shift > 0 ? best.top + best.length - 1 + shift : best.top + best.length - 1;
  // A scroll region is one unbroken block, so the rows must also be neighbours on the terminal.
  for (int row = top; row <= bottom; ++row) {
    if (terminalRows[row] != terminalRows[top] + (row - top)) return whole;
  }
  // Rows wider than the screen are scrolled in plain blanks, as they were.
  if (terminal_.columns > SCREEN_COLUMNS) {
    out += terminal_.plainPen;
    // No attribute equals -1, so the next setPen sends its string again.
    pen_ = -1;
  }
  const int first = terminalRows[top];
  const int last = terminalRows[bottom];
  out += terminal_.scrollRegion(first, last);
  CellBytes& shown = *shown_;
  const auto rowAt = [&shown](int row) {
    return shown.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * ROW_BYTES);
  };
  if (best.shift > 0) {
    // The terminal scrolls a region forward from its last line, and backward from its first.
    out += terminal_.moveTo(last, 0);
    for (int i = 0; i < shift; ++i) out += terminal_.scrollForward;
    std::copy(rowAt(top + shift), rowAt(bottom + 1), rowAt(top));
    // For rows 3 to 10 and shift 2, rows 9 and 10 still hold old bytes in shown_, so they cannot
    // be compared.
    std::fill(whole.begin() + bottom + 1 - shift, whole.begin() + bottom + 1, true);
  } else {
    out += terminal_.moveTo(first, 0);
    for (int i = 0; i < shift; ++i) out += terminal_.scrollReverse;
    // Source and destination overlap, so copying downwards starts at the end, before unread rows
    // are overwritten.
    std::copy_backward(rowAt(top), rowAt(bottom + 1 - shift), rowAt(bottom + 1));
    std::fill(whole.begin() + top, whole.begin() + top + shift, true);
  }
  // Without this, later scrolling would stay confined to the block.
  out += terminal_.scrollRegion(0, terminal_.lines - 1);
  return whole;
}

std::string CellWriter::frame(const CellBytes& cells,
                              const std::array<int, SCREEN_ROWS>& terminalRows,
                              const Glyphs& glyphs) {
  std::string out;
  std::array<bool, SCREEN_ROWS> whole{};
  if (shown_) {
    whole = scroll(cells, terminalRows, out);
  } else {
    shown_.emplace();
    whole.fill(true);
  }
  CellBytes& was = *shown_;
  // Blanks to the end of a row are erased, where the erase paints them and ends where the row does.
  const bool erases = !terminal_.clearToEnd.empty() && terminal_.columns == SCREEN_COLUMNS;
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    if (terminalRows[row] < 0) continue;
    const std::span<const std::uint8_t> now = rowOf(cells, row);
    const auto before =
        was.begin() + static_cast<std::ptrdiff_t>(row) * static_cast<std::ptrdiff_t>(ROW_BYTES);
    std::size_t first = 0;
    std::size_t end = ROW_BYTES;
    if (!whole[row]) {
      if (std::memcmp(now.data(), &*before, ROW_BYTES) == 0) continue;
      first = static_cast<std::size_t>(std::mismatch(now.begin(), now.end(), before).first -
                                       now.begin());
      if (first == ROW_BYTES) continue;
      const auto tail =
          std::mismatch(now.rbegin(), now.rend(), std::make_reverse_iterator(before + ROW_BYTES));
      end = ROW_BYTES - static_cast<std::size_t>(tail.first - now.rbegin());
    }
    // Rounded outwards to whole cells: if only the attribute of cell 10 changed, first is 21 and
    // end 22, which gives cells 10 up to but not including 11.
    const std::size_t firstCell = first / 2;
    const std::size_t endCell = (end + 1) / 2;
    // Where the span runs into the row's closing blanks, they are erased instead.
    std::size_t written = endCell;
    bool erase = false;
    if (erases) {
      const std::uint8_t attribute = now[ROW_BYTES - 1];
      std::size_t blankFrom = SCREEN_COLUMNS;
      while (blankFrom > firstCell && glyphs[now[2 * (blankFrom - 1)]] == " " &&
             now[2 * (blankFrom - 1) + 1] == attribute) {
        --blankFrom;
      }
      // The first test also keeps the unsigned subtraction from wrapping when the blanks start
      // past the span. The erase must be shorter than what it replaces: 30 blanks give way to a
      // 3-byte sequence, 3 blanks do not.
      if (endCell > blankFrom && endCell - blankFrom > terminal_.clearToEnd.size()) {
        written = blankFrom;
        erase = true;
      }
    }
    out += terminal_.moveTo(terminalRows[row], static_cast<int>(firstCell));
    for (std::size_t cell = firstCell; cell < written; ++cell) {
      setPen(now[2 * cell + 1], out);
      out += glyphs[now[2 * cell]];
    }
    if (erase) {
      // The erase paints in the current pen, so the blanks' attribute has to be set first.
      setPen(now[ROW_BYTES - 1], out);
      out += terminal_.clearToEnd;
    }
    const std::size_t copiedTo = erase ? SCREEN_COLUMNS : endCell;
    std::copy(now.begin() + static_cast<std::ptrdiff_t>(2 * firstCell),
              now.begin() + static_cast<std::ptrdiff_t>(2 * copiedTo),
              before + static_cast<std::ptrdiff_t>(2 * firstCell));
  }
  return out;
}

}  // namespace quire::terminal
