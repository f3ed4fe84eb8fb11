// The reader's first screen as a real terminal shows it: text, glyphs, colours, size handling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace quire::e2e {
namespace {

using namespace std::string_view_literals;

// More than the 24 text rows, so the first page is full and six lines stay below it.
constexpr int CHAPTER_LINES = 30;
// This and LONG_LINE also appear as digits in the texts below; change both together.
constexpr int GLYPH_LINE = 5;
constexpr int LONG_LINE = 7;

// The 15 characters of the label are followed by 85 counting digits, 100 in all, so a cut in the
// wrong column shows up as a wrong last digit: the 79th character is a 3.
std::string longLine() {
  std::string line = "Line 7 is long:";
  for (int digit = 0; line.size() < 100; ++digit) line += static_cast<char>('0' + digit % 10);
  return line;
}

// What each chapter line is in the file.
std::string fileLine(int n) {
  if (n == GLYPH_LINE) return "Line 5 glyphs:\x01\x03\xB0\xDB\xC9\xCD|";
  if (n == LONG_LINE) return longLine();
  return "Line " + std::to_string(n) + " of 30";
}

// What the screen shows of it.
std::string shownLine(int n) {
  // Six bytes become six glyphs of one cell each, in columns 15 to 20, though each glyph takes
  // several bytes in the UTF-8 expected here.
  if (n == GLYPH_LINE) return "Line 5 glyphs:☺♥░█╔═|";
  // The line is cut at 79 characters, which leaves column 80 blank.
  if (n == LONG_LINE) return longLine().substr(0, 79);
  return fileLine(n);
}

std::string thirtyLines() {
  std::string text;
  for (int n = 1; n <= CHAPTER_LINES; ++n) text += fileLine(n) + "\r\n";
  return text;
}

// Compares the whole first page row by row, then samples colours, then checks the modes that the
// reader asked the terminal for.
TEST(FirstScreen, ShowsTheFirstPageAndTheKeyLine) {
  const TempDir dir;
  dir.write("chapter.txt", thirtyLines());
  const auto s = startQuire(dir, "chapter.txt");
  ASSERT_TRUE(s->waitUntil(keyLineShown)) << s->dump();

  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(s->rowText(row), padded(shownLine(row))) << "row " << row;
  }
  // Text cells, the blank after a line, the 79th column of the cut line and the page's far corner.
  struct Spot {
    int row, col;
    bool blank;
  };
  // Columns 15 and 20 of row 5 are the first and last glyph. Blank cells have their background
  // checked but not their foreground, which nobody could see.
  for (const Spot spot :
       {Spot{1, 1, false}, Spot{5, 15, false}, Spot{5, 20, false}, Spot{LONG_LINE, 79, false},
        Spot{LONG_LINE, 80, true}, Spot{12, 40, true}, Spot{24, 80, true}}) {
    const Cell cell = s->cell(spot.row, spot.col);
    SCOPED_TRACE("row " + std::to_string(spot.row) + " col " + std::to_string(spot.col));
    if (!spot.blank) {
      EXPECT_EQ(cell.fg, WHITE);
    }
    EXPECT_EQ(cell.bg, BLUE);
    EXPECT_FALSE(cell.blink);
    EXPECT_FALSE(cell.reverse);
  }
  for (const int col : {1, 6, 40, 75, 80}) {
    const Cell cell = s->cell(25, col);
    SCOPED_TRACE("status row col " + std::to_string(col));
    if (col != 80 && col != 1) {
      EXPECT_EQ(cell.fg, BLACK);
    }
    EXPECT_EQ(cell.bg, LIGHT_GREY);
    EXPECT_FALSE(cell.blink);
    EXPECT_FALSE(cell.reverse);
  }
  // The reader owns the whole screen and hears the mouse, motion included, in SGR form.
  const PrivateModes modes = s->privateModes();
  // Mode 1049 is the alternate screen; 1000, 1003 and 1006 are button reports, motion reports and
  // the SGR encoding.
  EXPECT_TRUE(modes.on(1049));
  for (const int mode : {1000, 1003, 1006}) EXPECT_TRUE(modes.on(mode)) << "mode ?" << mode;
  EXPECT_TRUE(s->altScreen());
  EXPECT_EQ(s->mouseMode(), VTERM_PROP_MOUSE_MOVE);
}

// Chapter bytes are glyphs, never commands to the terminal; a Ctrl-Z ends the text.
TEST(FirstScreen, ControlBytesInAChapterAreShownNotObeyed) {
  const TempDir dir;
  // Octal escapes stand before "c" and "after" because a hex escape would swallow those letters as
  // further digits. The sv suffix keeps the text past the embedded NUL, where a plain C string
  // would end.
  dir.write("hostile.txt", chapter({
                               "Esc:\x1b[31mred\x1b[0m end",
                               "Title:\x1b]2;pwned\x1b\\ end",
                               "Modes:\x1b[?1049l\x1b[?1000l\x1b[?25h\033c end",
                               "Nul:\0|\xFF|\x9B|"sv,
                               "Stop:before\032after",
                               "Line 6 is after the end mark",
                           }));
  const auto s = startQuire(dir, "hostile.txt");
  ASSERT_TRUE(s->waitUntil(keyLineShown)) << s->dump();

  // The NUL shows as a blank, 0xFF as a no-break space, and 0x9B as a cent sign rather than the
  // one-byte CSI it could be to a terminal.
  const std::vector<std::string> expected = {
      "Esc:←[31mred←[0m end",
      "Title:←]2;pwned←\\ end",
      "Modes:←[?1049l←[?1000l←[?25h←c end",
      "Nul: |\u00A0|¢|",
      "Stop:before",
  };
  // Rows 6 to 24 must be blank: the Ctrl-Z in the fifth line ends the whole chapter, not just that
  // line.
  for (int row = 1; row <= 24; ++row) {
    const std::string want = row <= 5 ? expected[static_cast<std::size_t>(row - 1)] : "";
    EXPECT_EQ(s->rowText(row), padded(want)) << "row " << row << "\n" << s->dump();
  }
  // "red" and everything after it in the page colours.
  for (const int col : {10, 11, 20}) {
    // Columns 10 and 11 lie in "red", column 20 is the last letter of "end", after the sequence
    // that would reset the colours.
    const Cell cell = s->cell(1, col);
    EXPECT_EQ(cell.fg, WHITE) << "col " << col;
    EXPECT_EQ(cell.bg, BLUE) << "col " << col;
  }
  EXPECT_EQ(s->cell(6, 1).bg, BLUE);
  // The message is built on failure alone, so front() is not reached while the list is empty.
  EXPECT_TRUE(s->titles().empty()) << "title set to " << s->titles().front();
  EXPECT_TRUE(s->altScreen());
  EXPECT_EQ(s->mouseMode(), VTERM_PROP_MOUSE_MOVE);
  EXPECT_TRUE(keyLineShown(*s));
  EXPECT_EQ(s->cell(25, 40).bg, LIGHT_GREY);
}

// Covers decoding, substitutes for characters without a glyph, and wrapping counted in characters
// instead of bytes.
TEST(FirstScreen, AUtf8ChapterReadsAsItsText) {
  const TempDir dir;
  std::string accents;
  for (int i = 0; i < 90; ++i) accents += "\xC3\xA9";
  // A byte-order mark, accents, a fraction, box lines, Greek, quotes, a character without a glyph.
  dir.write("chapter.txt",
            "\xEF\xBB\xBF"
            "Caf\xC3\xA9 \xC2\xBD \xE2\x94\x80\xE2\x94\x90 \xCF\x80 "
            "\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x82\xAC\r\n" +
                accents +
                "\r\n"
                // The glyphs of the bell, backspace, line feed, carriage return and Ctrl-Z.
                "\xE2\x80\xA2 \xE2\x97\x98 \xE2\x97\x99 \xE2\x99\xAA \xE2\x86\x92 end\r\n");
  const auto s = startQuire(dir, "chapter.txt");
  ASSERT_TRUE(s->waitUntil(keyLineShown)) << s->dump();
  // The byte-order mark takes no cell, curly quotes become straight ones, and the euro sign falls
  // back to a block.
  EXPECT_EQ(s->rowText(1), padded("Café ½ ─┐ π \"q\" ■"));
  std::string shown;
  for (int i = 0; i < 79; ++i) shown += "\xC3\xA9";
  EXPECT_EQ(s->rowText(2), shown + "\u00BB") << "wrapped at 79 characters, marked";
  // Each accent is two bytes, so skipping 2 * 79 = 158 of the 180 bytes leaves the 11 accents that
  // wrapped.
  EXPECT_EQ(s->rowText(3), padded(accents.substr(std::size_t{2} * 79)));
  EXPECT_EQ(s->rowText(4), padded("\u2022 \u25D8 \u25D9 \u266A \u2192 end"));
  EXPECT_EQ(s->rowText(5), padded(""));
}

TEST(FirstScreen, ALargerTerminalShowsTheScreenTopLeft) {
  const TempDir dir;
  dir.write("chapter.txt", thirtyLines());
  const auto s = startQuire(dir, "chapter.txt", 30, 100);
  // The row is 100 columns wide here, so the key line is matched as its start.
  ASSERT_TRUE(s->waitUntil([](const Session& t) {
    return t.rowText(25).starts_with(std::string(KEY_LINE));
  })) << s->dump();

  // Blanks are one byte each, so the last 20 bytes are the last 20 columns even in a row with
  // wider characters. Row 7 shows that the long line is still cut at 79 despite the extra room.
  const std::string beyond(20, ' ');
  for (const int row : {1, 7, 24, 25}) {
    const std::string text = s->rowText(row);
    EXPECT_EQ(text.substr(text.size() - 20), beyond) << "row " << row;
  }
  EXPECT_EQ(s->rowText(1), padded(shownLine(1), 100));
  for (int row = 26; row <= 30; ++row) EXPECT_EQ(s->rowText(row), std::string(100, ' '));
}

TEST(FirstScreen, TooSmallATerminalGetsANoticeUntilItGrows) {
  const TempDir dir;
  dir.write("chapter.txt", thirtyLines());
  const auto s = startQuire(dir, "chapter.txt");
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();

  s->resize(20, 60);
  // Both sizes must share a row. They read columns first, so resize(20, 60) appears as 60×20.
  const auto namesBothSizes = [](const Session& t) {
    for (int row = 1; row <= t.rows(); ++row) {
      const std::string text = t.rowText(row);
      if (text.find("80×24") != std::string::npos && text.find("60×20") != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(s->waitUntil([&](const Session& t) { return namesBothSizes(t) && t.quiet(); }))
      << s->dump();
  // Keys meanwhile are not the reader's: Esc must not end it.
  s->typeKey(VTERM_KEY_ESCAPE);
  // An exit that must not happen cannot be waited for, so the test allows a fixed time for it.
  s->pumpFor(200ms);
  EXPECT_FALSE(s->exited());

  // Growing back must repaint the page from its first row to its last, with no key pressed.
  s->resize(25, 80);
  ASSERT_TRUE(s->waitUntil(keyLineShown)) << s->dump();
  EXPECT_EQ(s->rowText(1), padded(shownLine(1)));
  EXPECT_EQ(s->rowText(24), padded(shownLine(24)));
}

}  // namespace
}  // namespace quire::e2e
