#include "terminal/screen_fit.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quire::terminal {
namespace {

// A screen of blanks on blue, with a text on some row and one odd cell on the last row.
struct Screen {
  int textRow = 0;  // a row holding text, 0 for none
  std::uint8_t lastRowCode = ' ';
  std::uint8_t lastRowAttribute = 0x17;
  terminal::CursorPlace cursor{};
  int spareRow = 0;
};

terminal::CellBytes build(const Screen& s) {
  terminal::CellBytes cells{};
  for (std::size_t at = 0; at < cells.size(); at += 2) {
    cells[at] = ' ';
    cells[at + 1] = 0x17;
  }
  if (s.textRow != 0) {
    constexpr std::string_view text = "Line";
    for (std::size_t i = 0; i < text.size(); ++i) {
      cells[2 * (static_cast<std::size_t>(s.textRow - 1) * terminal::SCREEN_COLUMNS + i)] =
          static_cast<std::uint8_t>(text[i]);
    }
  }
  const std::size_t odd =
      2 * (static_cast<std::size_t>(terminal::SCREEN_ROWS - 1) * terminal::SCREEN_COLUMNS + 40);
  cells[odd] = s.lastRowCode;
  cells[odd + 1] = s.lastRowAttribute;
  return cells;
}

struct Case {
  const char* name;
  Screen screen;
  int terminalRows;
  int leftOut;
};

class RowLeftOut : public ::testing::TestWithParam<Case> {};

TEST_P(RowLeftOut, IsTheRowThatHoldsLeast) {
  const Case& c = GetParam();
  EXPECT_EQ(
      terminal::rowLeftOut(build(c.screen), c.screen.cursor, c.terminalRows, c.screen.spareRow),
      c.leftOut);
}

constexpr terminal::CursorPlace ON_LAST_ROW{.column = 10, .row = 25, .visible = true};
constexpr terminal::CursorPlace HIDDEN_ON_LAST_ROW{.column = 10, .row = 25, .visible = false};
constexpr terminal::CursorPlace ON_FIRST_ROW{.column = 10, .row = 1, .visible = true};

INSTANTIATE_TEST_SUITE_P(
    Cases, RowLeftOut,
    ::testing::Values(
        Case{"TwentyFiveRowsShowAll", {.textRow = 25}, 25, 0},
        Case{"ALargerTerminalShowsAll", {}, 40, 0},
        Case{"BlankLastRowGoes", {.textRow = 1}, 24, 25},
        Case{"TextOnTheLastRowKeepsIt", {.textRow = 25}, 24, 1},
        // Blanks in any foreground, and the other blank glyphs, are still blank.
        Case{"BlankInAnotherForeground", {.lastRowAttribute = 0x1E}, 24, 25},
        Case{"NulIsBlank", {.lastRowCode = 0}, 24, 25},
        Case{"NonBreakingBlankIsBlank", {.lastRowCode = 255}, 24, 25},
        // A status row: blanks, but in a colour of its own somewhere.
        Case{"TwoBackgroundsAreNotOneColour", {.lastRowAttribute = 0x70}, 24, 1},
        Case{"AGlyphIsNotBlank", {.lastRowCode = 0xC4}, 24, 1},
        Case{"TheCursorKeepsItsRow", {.cursor = ON_LAST_ROW}, 24, 1},
        Case{"AHiddenCursorDoesNot", {.cursor = HIDDEN_ON_LAST_ROW}, 24, 25},
        Case{"TheProgramsSpareRowWins", {.textRow = 25, .spareRow = 25}, 24, 25},
        Case{"ASpareRowWithTheCursorIsNotSpare", {.cursor = ON_FIRST_ROW, .spareRow = 1}, 24, 25},
        Case{"ASpareRowOffTheScreenIsIgnored", {.textRow = 25, .spareRow = 26}, 24, 1}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quire::terminal
