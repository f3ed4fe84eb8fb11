/*
 * Checks that the bytes CellWriter makes for a page really show that page. Each case sends a
 * series of pages through one writer into one libvterm emulator, then compares the emulated screen
 * with the page cell by cell. Writer and emulator both live through the whole series, so whatever
 * an earlier page left behind shows up as a wrong cell in a later one. The cases vary the
 * terminal's size and abilities, and some also limit the bytes of the last page, which holds only
 * if the writer scrolls or skips instead of redrawing.
 */
#include "terminal/cell_writer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace quire::terminal {
namespace {

// The low four bits are the foreground and the next three the background: 0x1F is colour 15 on 1.
constexpr std::uint8_t TEXT = 0x1F;    // white on blue
constexpr std::uint8_t STATUS = 0x70;  // black on grey

// A cell is two bytes, the character and then its attribute. With 80 columns, row 1 column 2
// starts at 2 * (80 + 2) = 164. Text is not clipped: past the last column it would run on into the
// next row.
void put(CellBytes& cells, int row, int column, std::string_view text, std::uint8_t attribute) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t at =
        2 * (static_cast<std::size_t>(row) * SCREEN_COLUMNS + static_cast<std::size_t>(column) + i);
    cells[at] = static_cast<std::uint8_t>(text[i]);
    cells[at + 1] = attribute;
  }
}

// A page of a chapter from line `top`, its rows of many lengths, under `header` rows that stay and
// over a status row.
CellBytes page(int top, int header = 0) {
  CellBytes cells{};
  // Blanks in the text colour go in first, so the cells after a short line carry its background
  // too.
  for (int row = 0; row < SCREEN_ROWS; ++row) put(cells, row, 0, std::string(80, ' '), TEXT);
  for (int row = 0; row < header; ++row) put(cells, row, 0, "Header", STATUS);
  for (int row = header; row < SCREEN_ROWS - 1; ++row) {
    const int line = top + row - header;
    std::string text = "Line " + std::to_string(line) + " ";
    text +=
        std::string(static_cast<std::size_t>((line * 37) % 70), static_cast<char>('a' + line % 26));
    put(cells, row, 0, text, TEXT);
  }
  // The same on each page, so a scroll must leave this row where it is.
  put(cells, SCREEN_ROWS - 1, 0, " Use the keys", STATUS);
  return cells;
}

class Emulator {
 public:
  Emulator(int lines, int columns) : vt_(vterm_new(lines, columns), &vterm_free) {
    vterm_set_utf8(vt_.get(), 1);
    // The screen belongs to the VTerm and goes with it, so only vt_ is freed.
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
  }
  void write(const std::string& bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }
  [[nodiscard]] VTermScreenCell cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, {row, column}, &cell);
    return cell;
  }

 private:
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_ = nullptr;
};

struct Case {
  // Defaults describe a full-size terminal that can erase and scroll; a case names just what
  // differs.
  const char* name;
  std::vector<CellBytes> frames;
  int lines = SCREEN_ROWS;
  int columns = SCREEN_COLUMNS;
  int leftOut = -1;  // a screen row (from 0) the terminal does not show
  bool erases = true;
  bool scrolls = true;
  std::size_t lastFrameAtMost = 100000;  // bytes
};

// GoogleTest finds this by its name and prints the case's name instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class CellWriterTest : public ::testing::TestWithParam<Case> {};

TEST_P(CellWriterTest, ShowsEachFrame) {
  const Case& c = GetParam();
  CellTerminal terminal;
  terminal.lines = c.lines;
  terminal.columns = c.columns;
  // Rows and columns count from 0 here but from 1 in the escape sequence: (0, 0) is ESC [1;1H.
  terminal.moveTo = [](int row, int column) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
  };
  // Starts with a reset, so no pen depends on the one before: 0x1F gives 0;38;5;15;48;5;1.
  terminal.pen = [](std::uint8_t attribute) {
    return "\x1b[0;38;5;" + std::to_string(attribute & 0x0F) + ";48;5;" +
           std::to_string((attribute >> 4) & 0x07) + "m";
  };
  terminal.plainPen = "\x1b[0m";
  // Without this the writer has to blank the rest of a row by other means.
  if (c.erases) terminal.clearToEnd = "\x1b[K";
  if (c.scrolls) {
    terminal.scrollRegion = [](int top, int bottom) {
      return "\x1b[" + std::to_string(top + 1) + ";" + std::to_string(bottom + 1) + "r";
    };
    // A line feed on the region's bottom row scrolls it up, and ESC M on its top row scrolls it
    // down.
    terminal.scrollForward = "\n";
    terminal.scrollReverse = "\x1bM";
  }
  CellWriter writer(terminal);
  CellWriter::Glyphs glyphs;
  for (int code = 0; code < 256; ++code)
    glyphs[static_cast<std::size_t>(code)] = {static_cast<char>(code)};
  glyphs[0] = " ";
  std::array<int, SCREEN_ROWS> rows{};
  // Maps page rows to terminal rows. With row 0 left out, row 1 goes to 0 and the last row to one
  // less than usual, which fits a terminal one row short.
  for (int row = 0, shown = 0; row < SCREEN_ROWS; ++row)
    rows[static_cast<std::size_t>(row)] = row == c.leftOut ? -1 : shown++;

  Emulator emulator(c.lines, c.columns);
  std::string bytes;
  for (std::size_t f = 0; f < c.frames.size(); ++f) {
    const CellBytes& cells = c.frames[f];
    bytes = writer.frame(cells, rows, glyphs);
    emulator.write(bytes);
    for (int row = 0; row < SCREEN_ROWS; ++row) {
      const int on = rows[static_cast<std::size_t>(row)];
      if (on < 0) continue;
      for (int column = 0; column < c.columns; ++column) {
        const VTermScreenCell cell = emulator.cell(on, column);
        // The emulator gives 0 for a cell that was erased or never written, which looks the same
        // as a blank.
        const std::uint32_t shown = cell.chars[0] == 0 ? ' ' : cell.chars[0];
        // Erasing or scrolling with a coloured pen would paint these cells, so they must keep the
        // default background.
        if (column >= SCREEN_COLUMNS) {
          ASSERT_TRUE(shown == ' ' && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg))
              << "frame " << f << " row " << row << " column " << column << " beyond the screen";
          continue;
        }
        const std::size_t at =
            2 * (static_cast<std::size_t>(row) * SCREEN_COLUMNS + static_cast<std::size_t>(column));
        ASSERT_EQ(shown, cells[at]) << "frame " << f << " row " << row << " column " << column;
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.bg) &&
                    cell.bg.indexed.idx == ((cells[at + 1] >> 4) & 0x07))
            << "frame " << f << " row " << row << " column " << column;
        // The foreground of a blank cannot be seen, so the writer is free to leave it as it likes.
        if (shown != ' ') {
          ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg) &&
                      cell.fg.indexed.idx == (cells[at + 1] & 0x0F))
              << "frame " << f << " row " << row << " column " << column;
        }
      }
    }
  }
  // After the loop, bytes still holds the last page's output.
  EXPECT_LE(bytes.size(), c.lastFrameAtMost);
}

// The last argument names each test after its case, so the names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Frames, CellWriterTest,
    ::testing::Values(
        // A line on or back scrolls the rows and writes the one that came.
        Case{.name = "OneLineOn", .frames = {page(1), page(2)}, .lastFrameAtMost = 200},
        Case{.name = "OneLineBack", .frames = {page(2), page(1)}, .lastFrameAtMost = 200},
        Case{.name = "ThreeLinesOnUnderAHeader",
             .frames = {page(1, 2), page(4, 2)},
             .lastFrameAtMost = 400},
        Case{.name = "APageOn", .frames = {page(1), page(24), page(47)}},
        Case{.name = "TheSameAgainWritesNothing",
             .frames = {page(5), page(5)},
             .lastFrameAtMost = 0},
        // A terminal a row short, the header left out: the rows under it move up.
        Case{.name = "ARowLeftOut",
             .frames = {page(1, 1), page(2, 1), page(1, 1)},
             .lines = SCREEN_ROWS - 1,
             .leftOut = 0},
        // Blanks past the screen stay plain, scrolled or not.
        Case{.name = "WiderTerminal",
             .frames = {page(1), page(2), page(1), page(30)},
             .lines = SCREEN_ROWS + 5,
             .columns = SCREEN_COLUMNS + 20},
        Case{.name = "NoErase", .frames = {page(1), page(2), page(30)}, .erases = false},
        Case{.name = "NoScrolling", .frames = {page(1), page(2), page(1)}, .scrolls = false}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quire::terminal
