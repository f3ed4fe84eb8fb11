/*
 * Drives a Console over a scripted terminal, a virtual clock and a recording tone, so that no test
 * needs a real screen or real time. Text, colours and window moves go into the console's cell
 * buffer, which the tests read back directly; the terminal's own screen gets them only when the
 * console waits. Input is scripted before the call that reads it, because that call blocks until
 * something arrives.
 */
#include "toolkit/console.h"

#include <gtest/gtest.h>

#include "support/doubles.h"
#include "terminal/key_codes.h"
#include "toolkit/program_end.h"

namespace quire::toolkit {
namespace {

using testing::cellAttribute;
using testing::cellChar;
using testing::rowText;
using testing::trimmed;

// Member order matters: the doubles hold the clock and the console uses all three, so each must be
// built before its users. Plain testing:: names the doubles' namespace, hence ::testing for
// GoogleTest.
struct ConsoleTest : ::testing::Test {
  testing::VirtualClock clock;
  testing::ScriptedTerminal terminal{clock};
  testing::RecordingTone tone{clock};
  Console console{{terminal, clock, tone, true}};

  [[nodiscard]] std::string row(int r) const { return trimmed(rowText(console.cellBuffer(), r)); }
  [[nodiscard]] std::uint8_t attr(int c, int r) const {
    return cellAttribute(console.cellBuffer(), c, r);
  }
};

TEST_F(ConsoleTest, WindowsThatDoNotFitAreIgnored) {
  struct Case {
    int left, top, right, bottom;
    bool taken;
  };
  const Case cases[] = {
      {1, 1, 80, 25, true},  {10, 5, 20, 8, true},  {5, 5, 5, 5, true},
      {21, 5, 20, 8, false}, {10, 9, 20, 8, false}, {0, 1, 80, 25, false},
      {1, 0, 80, 25, false}, {1, 1, 81, 25, false}, {1, 1, 80, 26, false},
  };
  for (const Case& c : cases) {
    // A small known window comes first, so a refused setWindow has something to leave in force.
    console.setWindow(2, 2, 4, 4);
    console.moveCursor(2, 2);
    console.setWindow(c.left, c.top, c.right, c.bottom);
    console.setBackground(4);
    console.clearWindow();
    // The corners of the accepted windows lie outside columns and rows 2 to 4, so colour there
    // shows that the new window was taken.
    const int left = c.taken ? c.left : 2;
    const int top = c.taken ? c.top : 2;
    EXPECT_EQ(attr(left, top) & 0x70, 0x40) << c.left << "," << c.top;
    EXPECT_EQ(console.cursorColumn(), 1);
    EXPECT_EQ(console.cursorRow(), 1);
    // Wipes the whole screen to background 0, so that no 0x40 is left over for the next case.
    console.setWindow(1, 1, 80, 25);
    console.setBackground(0);
    console.clearWindow();
  }
}

TEST_F(ConsoleTest, WritesWrapAndScrollInsideTheWindow) {
  console.setWindow(11, 3, 15, 4);  // 5 wide, 2 high
  console.writeText("abcdefg");
  // Offset 10 in the row's text is column 11, the window's left edge.
  EXPECT_EQ(rowText(console.cellBuffer(), 3).substr(10, 5), "abcde");
  EXPECT_EQ(rowText(console.cellBuffer(), 4).substr(10, 2), "fg");
  // The cursor counts from the window's corner: column 3, row 2 here is cell (13, 4) of the
  // screen.
  EXPECT_EQ(console.cursorColumn(), 3);
  EXPECT_EQ(console.cursorRow(), 2);
  console.writeText("hij");  // fills the bottom-right cell: the window scrolls at once
  EXPECT_EQ(rowText(console.cellBuffer(), 3).substr(10, 5), "fghij");
  EXPECT_EQ(trimmed(rowText(console.cellBuffer(), 4).substr(10, 5)), "");
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(console.cursorRow(), 2);
  EXPECT_EQ(cellChar(console.cellBuffer(), 10, 3), ' ');  // outside untouched
  EXPECT_EQ(cellChar(console.cellBuffer(), 16, 3), ' ');
}

TEST_F(ConsoleTest, TheFourActingCodes) {
  console.setWindow(1, 1, 80, 2);
  console.writeText("ab");
  console.writeChar(8);
  EXPECT_EQ(console.cursorColumn(), 2);
  console.writeChar(13);
  EXPECT_EQ(console.cursorColumn(), 1);
  console.writeChar(8);  // never past the left column
  EXPECT_EQ(console.cursorColumn(), 1);
  console.writeChar(10);
  EXPECT_EQ(console.cursorRow(), 2);
  console.writeText("x");
  console.writeChar(10);  // at the bottom: scrolls
  EXPECT_EQ(console.cursorRow(), 2);
  EXPECT_EQ(row(1), "x");
  console.writeChar(7);
  EXPECT_EQ(terminal.bells, 1);
  EXPECT_EQ(row(2), "");
  // Every other code is a glyph.
  console.writeText(std::string_view("\x00\x01\x1b\x1a\xff", 5));
  // Code 10 keeps the column and 7 does not move the cursor, so after the x in column 1 these
  // codes start in column 2, offset 1. The length 5 is given because the first byte is 0.
  EXPECT_EQ(rowText(console.cellBuffer(), 2).substr(1, 5), std::string("\x00\x01\x1b\x1a\xff", 5));
}

TEST_F(ConsoleTest, CursorPlacesOutsideTheWindowAreIgnored) {
  console.setWindow(10, 10, 19, 14);
  console.moveCursor(10, 5);
  EXPECT_EQ(console.cursorColumn(), 10);
  EXPECT_EQ(console.cursorRow(), 5);
  // One step beyond each side. A place outside is dropped, not clamped: (11, 1) would otherwise
  // end up at (10, 1).
  for (const auto& [c, r] : {std::pair{0, 1}, {1, 0}, {11, 1}, {1, 6}}) {
    console.moveCursor(c, r);
    EXPECT_EQ(console.cursorColumn(), 10);
    EXPECT_EQ(console.cursorRow(), 5);
  }
}

TEST_F(ConsoleTest, ColourNumbers) {
  struct Case {
    int fg, bg;
    std::uint8_t attribute;
  };
  // Only the low byte of the text colour counts: its low four bits are the colour, and a value
  // above 15 sets bit 7. So 271 is 15 again, and -1 is 255, giving 0x8F. The background keeps
  // three bits: 9 becomes 1.
  const Case cases[] = {
      {15, 1, 0x1F},  {0, 7, 0x70},   {14, 2, 0x2E}, {16, 0, 0x80}, {20, 0, 0x84},
      {143, 0, 0x8F}, {271, 9, 0x1F}, {-1, 0, 0x8F}, {7, 15, 0x77},
  };
  for (const Case& c : cases) {
    console.setTextColour(c.fg);
    console.setBackground(c.bg);
    EXPECT_EQ(console.textAttribute(), c.attribute) << c.fg << " on " << c.bg;
  }
}

TEST_F(ConsoleTest, PresentsOnlyBeforeWaitsAndOnlyWhenChanged) {
  console.writeText("hello");
  EXPECT_EQ(terminal.presents, 0);
  terminal.key('x');
  EXPECT_EQ(console.readKey(), terminal::Key::character('x'));
  EXPECT_EQ(terminal.presents, 1);
  EXPECT_EQ(trimmed(rowText(terminal.screen, 1)), "hello");
  EXPECT_FALSE(console.keyPressed());
  EXPECT_EQ(terminal.presents, 1);
  console.delayMs(5);
  EXPECT_EQ(terminal.presents, 1);
  console.writeText("!");
  console.delayMs(5);
  EXPECT_EQ(terminal.presents, 2);
}

TEST_F(ConsoleTest, ExtendedKeyComesWholeWithItsScanCode) {
  terminal.scan(terminal::SCAN_PGDN);
  EXPECT_EQ(console.readKey(), terminal::Key::scan(terminal::SCAN_PGDN));
  EXPECT_FALSE(console.keyPressed());
}

TEST_F(ConsoleTest, LoneEscSettlesAfterTheEscDelayWithoutSpinning) {
  terminal.bytes("\x1b");
  EXPECT_EQ(console.readKey(), terminal::KEY_ESC);
  // Both bytes come in one write, so the Esc is taken as the start of Alt-Q and not as a key of
  // its own.
  terminal.bytes("\x1bq");
  EXPECT_EQ(console.readKey(), terminal::Key::scan(terminal::SCAN_ALT_Q));
}

TEST_F(ConsoleTest, TonesOfEighteenHertzOrLessAreIgnored) {
  console.toneOn(18);
  console.toneOn(19);
  console.toneOff();
  // Two changes, not three: the 18 Hz call leaves no record, and toneOff is recorded as 0 Hz.
  ASSERT_EQ(tone.changes.size(), 2U);
  EXPECT_EQ(tone.changes[0].hz, 19U);
  EXPECT_EQ(tone.changes[1].hz, 0U);
}

TEST_F(ConsoleTest, BreakDuringAWaitEndsTheProgram) {
  // The break is due 50 ms into the wait, so readKey is already blocked and can leave only by
  // throwing.
  terminal.after(50).breakWith(15);
  try {
    (void)console.readKey();
    FAIL() << "readKey returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.signal, 15);
    EXPECT_EQ(end.exitCode, 128 + 15);
  }
}

}  // namespace
}  // namespace quire::toolkit
