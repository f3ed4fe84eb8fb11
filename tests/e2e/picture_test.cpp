// A picture chapter with no viewer program, drawn by the real binary on a real terminal emulator:
// the pattern's colours cell by cell, then the menu painted again.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"
#include "support/pictures.h"

namespace quire::e2e {
namespace {

constexpr int RED = 4;  // DOS colour numbers, as the harness gives them
constexpr int BLUE_DOS = 1;

// The colour a cell shows over most of it: a full block its foreground, a blank its background.
std::optional<int> shownColour(const Cell& cell) {
  if (cell.text == "\u2588") return cell.reverse ? cell.bg : cell.fg;
  if (cell.text == " ") return cell.reverse ? cell.fg : cell.bg;
  return std::nullopt;
}

TEST(Picture, AChapterIsDrawnInSymbolsAndTheMenuComesBack) {
  TempDir dir;
  dir.write("book.cfg", bookText("Pictures", {{"A picture", "pic.pcx"}}));
  // 64x40 shown at 1.6: the whole 80x25 window of 1:2 cells.
  dir.write("PIC.PCX", testing::pcxPattern(testing::PcxForm::Palette8, 64, 40, 1.6));
  // Eight colours, so that the cells carry colour numbers; the emulator answers the
  // device-attributes query itself, without sixels.
  Session s({.argv = {QUIRE_BINARY}, .workDir = dir.path(), .extraEnv = {{"TERM", "xterm"}}});
  ASSERT_TRUE(settlesOn(s, "A picture"));
  s.typeKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return t.quiet() && shownColour(t.cell(3, 3)) == RED;
  })) << s.dump();
  EXPECT_EQ(shownColour(s.cell(3, 3)), RED);
  EXPECT_EQ(shownColour(s.cell(23, 78)), BLUE_DOS);
  EXPECT_EQ(shownColour(s.cell(13, 40)), 7);  // white, as eight colours have it
  EXPECT_FALSE(shows(s, "A picture")) << "the menu is not seen over the picture";

  s.typeChar(U'x');
  ASSERT_TRUE(settlesOn(s, "A picture")) << "the menu is painted again";
  EXPECT_TRUE(shows(s, "Header one"));
  EXPECT_NE(shownColour(s.cell(3, 3)), RED);
  s.typeKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(settlesOn(s, "Quit?"));
  s.typeChar(U'y');
  EXPECT_TRUE(s.waitExit().has_value());
  EXPECT_TRUE(terminalRestored(s));
}

}  // namespace
}  // namespace quire::e2e
