// Linux text styled a line at a time: tabs, colour sequences, the hostile ones among them, and the
// overstrike of formatted manuals; then the looks as screen colours.
#include "text/linux_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/rows.h"

namespace quire::text {
namespace {

constexpr bool UTF8 = true;
constexpr bool CP437 = false;

// Looks written as runs "FB*N" (N 1 is left out): F the foreground, 0-9 a-f for 0-15, '.' the
// chapter's own, B its bright form, U the underline colour, R reversed; B the background, 0-7,
// '.' or R. An empty string is the chapter's own colours throughout.
std::string runsOf(const std::vector<Look>& looks) {
  auto fgChar = [](std::uint8_t fg) {
    if (fg < 16) return "0123456789abcdef"[fg];
    return fg == LOOK_OWN ? '.' : fg == LOOK_OWN_BRIGHT ? 'B' : fg == LOOK_UNDERLINED ? 'U' : 'R';
  };
  auto bgChar = [](std::uint8_t bg) {
    if (bg < 8) return static_cast<char>('0' + bg);
    return bg == LOOK_OWN ? '.' : bg == LOOK_OWN_OTHER ? 'R' : '?';
  };
  std::string runs;
  for (std::size_t i = 0; i < looks.size();) {
    std::size_t n = 1;
    while (i + n < looks.size() && looks[i + n] == looks[i]) ++n;
    if (!runs.empty()) runs += ' ';
    runs += fgChar(looks[i].fg);
    runs += bgChar(looks[i].bg);
    if (n > 1) runs += "*" + std::to_string(n);
    i += n;
  }
  return runs;
}

struct StyleCase {
  std::string name;
  std::string bytes;
  bool utf8;
  std::string cells;
  std::string looks;  // see runsOf
  std::size_t room = LINUX_LINE_CELLS;
  bool cut = false;
};
void PrintTo(const StyleCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<StyleCase> tabCases() {
  std::vector<StyleCase> cases;
  for (std::size_t column = 0; column <= 8; ++column) {
    const std::string before(column, 'x');
    cases.push_back({"tab from column " + std::to_string(column), before + "\t|", CP437,
                     before + std::string(8 - (column % 8), ' ') + "|", ""});
  }
  const std::string run(100, 'x');
  cases.push_back({"tab after a long run", run + "\t|", CP437, run + "    |", ""});
  cases.push_back({"tab after multi-byte characters", "\xC3\xA9\xC3\xA9\xC3\xA9\t|", UTF8,
                   "\x82\x82\x82     |", ""});
  cases.push_back(
      {"escape sequences take no column", "\x1b[31mab\tc", CP437, "ab      c", "4.*2 ..*6 4."});
  cases.push_back(
      {"an overstruck character takes one column", "a\ba\tc", CP437, "a       c", "B. ..*8"});
  cases.push_back({"a tab paints no colour, as on a terminal", "\x1b[41ma\tb", CP437, "a       b",
                   ".4 ..*7 .4"});
  return cases;
}

std::vector<StyleCase> sgrCases() {
  return {
      {"colours 30 to 37 in PC order",
       "\x1b[31mr\x1b[32mg\x1b[33my\x1b[34mb\x1b[35mm\x1b[36mc"
       "\x1b[37mw\x1b[30mk",
       CP437, "rgybmcwk", "4. 2. 6. 1. 5. 3. 7. 0."},
      {"bright colours 90 to 97",
       "\x1b[91mr\x1b[92mg\x1b[93my\x1b[94mb\x1b[95mm\x1b[96mc"
       "\x1b[97mw\x1b[90mk",
       CP437, "rgybmcwk", "c. a. e. 9. d. b. f. 8."},
      {"backgrounds 40 to 47",
       "\x1b[41mr\x1b[42mg\x1b[43my\x1b[44mb\x1b[45mm\x1b[46mc"
       "\x1b[47mw\x1b[40mk",
       CP437, "rgybmcwk", ".4 .2 .6 .1 .5 .3 .7 .0"},
      {"bright backgrounds as their dark form", "\x1b[101mr\x1b[103my\x1b[107mw", CP437, "ryw",
       ".4 .6 .7"},
      {"39 and 49 give back the chapter's colours", "\x1b[31;44ma\x1b[39mb\x1b[49mc", CP437, "abc",
       "41 .1 .."},
      {"an empty SGR resets", "\x1b[31;44ma\x1b[mb", CP437, "ab", "41 .."},
      {"0 resets everything", "\x1b[1;4;7;31ma\x1b[0mb", CP437, "ab", "R4 .."},
      {"00 resets", "\x1b[31ma\x1b[00mb", CP437, "ab", "4. .."},
      {"0 among other parameters", "\x1b[31;0;1mab", CP437, "ab", "B.*2"},
      {"an empty parameter among others resets", "\x1b[31;;1ma", CP437, "a", "B."},
      {"bold on and off by 22 and 2", "\x1b[1mb\x1b[22mn\x1b[1mb\x1b[2mn", CP437, "bnbn",
       "B. .. B. .."},
      {"bold on an explicit colour is its bright form",
       "\x1b[1;31ma\x1b[1;91mb\x1b[31;1mc\x1b[1;38;5;1md", CP437, "abcd", "c.*4"},
      {"bold stays when the colour goes", "\x1b[1;34ma\x1b[39mb", CP437, "ab", "9. B."},
      {"underline on the chapter's colour and on a colour of its own",
       "\x1b[4mu\x1b[24mn\x1b[4;32mg\x1b[0;4:3mc\x1b[4:0mn", CP437, "ungcn", "U. .. 2. U. .."},
      {"underline wins over bold", "\x1b[1;4ma", CP437, "a", "U."},
      {"reverse on and off", "\x1b[7mr\x1b[27mn", CP437, "rn", "RR .."},
      {"reverse on colours", "\x1b[7;31ma\x1b[0;7;44mb\x1b[0;7;91mc\x1b[0;7;33;42md", CP437, "abcd",
       "R4 1R R4 26"},
      {"reverse on bold", "\x1b[1;7ma", CP437, "a", "RR"},
      {"256 colours: the first 16", "\x1b[38;5;1ma\x1b[38;5;9mb\x1b[0;48;5;4mc\x1b[48;5;12md",
       CP437, "abcd", "4. c. .1*2"},
      {"256 colours: the cube and the greys",
       "\x1b[38;5;226ma\x1b[38;5;16mb\x1b[38;5;231mc\x1b[38;5;244md\x1b[38;5;196me", CP437, "abcde",
       "e. 0. f. 7. 4."},
      {"a 256-colour background is one of the 8", "\x1b[48;5;231ma\x1b[48;5;226mb", CP437, "ab",
       ".7 .6"},
      {"256 colours with colons", "\x1b[38:5:226ma\x1b[48:5:4mb", CP437, "ab", "e. e1"},
      {"a 256 colour past 255 is ignored", "\x1b[38;5;256ma\x1b[38;5;300;4mb", CP437, "ab",
       ".. U."},
      {"parameters after a 256 colour", "\x1b[38;5;1;4ma", CP437, "a", "4."},
      {"true colour as the nearest",
       "\x1b[38;2;255;255;0ma\x1b[38;2;0;170;170mb"
       "\x1b[38;2;90;90;90mc",
       CP437, "abc", "e. 3. 8."},
      {"a true-colour background", "\x1b[48;2;0;0;200ma\x1b[48;2;255;255;255mb", CP437, "ab",
       ".1 .7"},
      {"true colour with colons, with and without a colour space",
       "\x1b[38:2::0:170:170ma\x1b[38:2:0:0:170mb\x1b[38:2:1:255:85:85mc", CP437, "abc",
       "3. 1. c."},
      {"a true colour past 255 is ignored", "\x1b[38;2;256;0;0;1ma", CP437, "a", "B."},
      {"a true colour cut short", "\x1b[38;2;255mx", CP437, "x", ""},
      {"other SGR codes are ignored", "\x1b[5;31;53;3;9ma", CP437, "a", "4."},
      {"colours in UTF-8 text", "\x1b[32mcaf\xC3\xA9", UTF8, "caf\x82", "2.*4"},
  };
}

std::vector<StyleCase> hostileCases() {
  std::string manyParams = "\x1b[";
  for (int i = 0; i < 10000; ++i) manyParams += "1;";
  return {
      {"a control sequence cut by the line end", "ab\x1b[31", CP437, "ab", ""},
      {"a control byte ends a control sequence",
       "\x1b[31\x07"
       "b",
       CP437,
       "\x07"
       "b",
       ""},
      {"a UTF-8 character ends a control sequence", "\x1b[31\xC3\xA9m", UTF8, "\x82m", ""},
      {"an ESC inside a control sequence starts afresh", "\x1b[31\x1b[32ma", CP437, "a", "2."},
      {"10,000 parameters", manyParams + "31mx", CP437, "x", "c."},
      {"a value past any code saturates", "\x1b[99999999999999999999;31mx", CP437, "x", "4."},
      {"a value that would wrap to 31 is no colour", "\x1b[4294967327mx", CP437, "x", ""},
      {"a 256 colour that would wrap is none", "\x1b[38;5;4294967297mx", CP437, "x", ""},
      {"private control sequences are dropped", "\x1b[?25hx\x1b[>4;2my", CP437, "xy", ""},
      {"an intermediate byte makes no SGR", "\x1b[31 mx\x1b[2 qy", CP437, "xy", ""},
      {"a parameter after an intermediate ends the sequence", "\x1b[ 1mx", CP437, "1mx", ""},
      {"other control sequences are dropped", "\x1b[2J\x1b[Ka\x1b[10;20Hb", CP437, "ab", ""},
      {"a title ended by BEL", "\x1b]0;title\x07x", CP437, "x", ""},
      {"a hyperlink", "\x1b]8;;http://example.com/\x1b\\link\x1b]8;;\x1b\\.", CP437, "link.", ""},
      {"a title that never ends", "ab\x1b]0;a title that never ends", CP437, "ab", ""},
      {"a title with UTF-8 in it", "\x1b]0;caf\xC3\xA9\x07x", UTF8, "x", ""},
      {"a title ended by the one-character ST", "\x1b]0;t\xC2\x9Cx", UTF8, "x", ""},
      {"the one-character OSC",
       "\xC2\x9D"
       "0;t\x07x",
       UTF8, "x", ""},
      {"a control byte ends a title", "\x1b]0;t\rx", CP437, "\rx", ""},
      {"a device control string", "\x1bPq#0;2;0;0;0\x1b\\x", CP437, "x", ""},
      {"an ESC at the line end", "ab\x1b", CP437, "ab", ""},
      {"escapes after escapes", "\x1b\x1b\x1b", CP437, "", ""},
      {"other escape sequences",
       "\x1b(Ba\x1b=b\x1b"
       "7c\x1b#8d",
       CP437, "abcd", ""},
      {"an ESC before a control byte", "\x1b\x01x", CP437, "\x01x", ""},
      {"an ESC before a UTF-8 character", "\x1b\xC3\xA9", UTF8, "\x82", ""},
      {"the one-character CSI",
       "\xC2\x9B"
       "31mx",
       UTF8, "x", "4."},
      {"byte 0x9B of code page 437 is a cell",
       "\x9B"
       "31m",
       CP437,
       "\x9B"
       "31m",
       ""},
      {"C1 controls are dropped",
       "a\xC2\x85"
       "b\xC2\x9F"
       "c",
       UTF8, "abc", ""},
      {"bytes that are no UTF-8",
       "a\xFF"
       "b\xE2\x94",
       UTF8,
       "a\xFE"
       "b\xFE",
       ""},
      {"C0 controls stay as their cells", "a\x07\x01\r\x7F", CP437, "a\x07\x01\r\x7F", ""},
      {"the arrow of UTF-8 is its cell", "\xE2\x86\x90", UTF8, "\x1b", ""},
  };
}

std::vector<StyleCase> overstrikeCases() {
  return {
      {"c BS c is bold", "N\bNA\bAM\bME\bE", CP437, "NAME", "B.*4"},
      {"_ BS c is underlined", "_\bf_\bo_\bo", CP437, "foo", "U.*3"},
      {"c BS _ is underlined", "f\b_o\b_", CP437, "fo", "U.*2"},
      {"_ BS _ is a bold underscore", "_\b_", CP437, "_", "B."},
      {"any other pair is the second character", "a\bb", CP437, "b", ""},
      {"a UTF-8 character overstruck", "\xE2\x80\xA2\b\xE2\x80\xA2", UTF8, "\x07", "B."},
      {"characters of the same cell are no bold", "\xC3\x9F\b\xCE\xB2", UTF8, "\xE1", ""},
      {"bytes that are no UTF-8 are no bold", "\xFF\b\xFF", UTF8, "\xFE", ""},
      {"a backspace at the start is dropped", "\bab", CP437, "ab", ""},
      {"a backspace at the end", "ab\b", CP437, "ab", ""},
      {"c BS c BS c is one bold c", "c\bc\bc", CP437, "c", "B."},
      {"overstrike bold on a colour", "\x1b[31mx\bx", CP437, "x", "c."},
      {"a backspace after a tab", "\t\bx", CP437, "       x", ""},
  };
}

std::vector<StyleCase> boundCases() {
  const std::string full(LINUX_LINE_CELLS, 'x');
  return {
      {"one cell past the room is cut", "abcd", CP437, "abc", "", 3, true},
      {"a sequence past the room is no cut", "abc\x1b[0m", CP437, "abc", "", 3, false},
      {"an overstrike on the last cell is no cut", "abc\bc", CP437, "abc", "..*2 B.", 3, false},
      {"a tab is cut where the room ends", "ab\tc", CP437, "ab ", "", 3, true},
      {"a line as long as the bound", full, CP437, full, ""},
      {"a line past the bound", full + "y", CP437, full, "", LINUX_LINE_CELLS, true},
      {"no room", "a", CP437, "", "", 0, true},
  };
}

std::vector<StyleCase> allCases() {
  std::vector<StyleCase> all;
  for (auto* group : {tabCases, sgrCases, hostileCases, overstrikeCases, boundCases}) {
    for (StyleCase& c : group()) all.push_back(std::move(c));
  }
  return all;
}

struct Style : ::testing::TestWithParam<StyleCase> {};

TEST_P(Style, GivesCellsAndLooks) {
  const StyleCase& c = GetParam();
  const std::span<const std::uint8_t> in(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                         c.bytes.size());
  std::vector<std::uint8_t> cells(c.room);
  std::vector<Look> looks(c.room);
  const StyledLine line = styleLine(in, c.utf8, cells, looks);
  EXPECT_EQ(std::string(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(line.cells)),
            c.cells);
  looks.resize(line.cells);
  const std::string expected =
      c.looks.empty() ? runsOf(std::vector<Look>(line.cells, PLAIN_LOOK)) : c.looks;
  EXPECT_EQ(runsOf(looks), expected);
  EXPECT_EQ(line.cut, c.cut);

  // Without looks, the same cells.
  std::vector<std::uint8_t> bare(c.room);
  const StyledLine bareLine = styleLine(in, c.utf8, bare, {});
  EXPECT_EQ(bareLine.cells, line.cells);
  EXPECT_EQ(bare, cells);
}

INSTANTIATE_TEST_SUITE_P(Rows, Style, ::testing::ValuesIn(allCases()), testing::RowName());

struct ColourCase {
  const char* name;
  Look look;
  int textFg;
  int textBg;
  int fg;
  int bg;
};

std::vector<ColourCase> colourCases() {
  return {
      {"the chapter's own", PLAIN_LOOK, 15, 1, 15, 1},
      {"explicit colours as they are", {12, 2}, 15, 1, 12, 2},
      {"bold on white is yellow", {LOOK_OWN_BRIGHT, LOOK_OWN}, 15, 1, 14, 1},
      {"bold on a dark colour is its bright form", {LOOK_OWN_BRIGHT, LOOK_OWN}, 3, 0, 11, 0},
      {"bold on a bright colour is white", {LOOK_OWN_BRIGHT, LOOK_OWN}, 11, 0, 15, 0},
      {"underline is light cyan", {LOOK_UNDERLINED, LOOK_OWN}, 15, 1, 11, 1},
      {"underline on cyan, whose bold is light cyan, is light green",
       {LOOK_UNDERLINED, LOOK_OWN},
       3,
       0,
       10,
       0},
      {"underline on light cyan is light green", {LOOK_UNDERLINED, LOOK_OWN}, 11, 0, 10, 0},
      {"reversed", {LOOK_OWN_OTHER, LOOK_OWN_OTHER}, 15, 1, 1, 7},
      {"reversed bright text is its dark form behind",
       {LOOK_OWN_OTHER, LOOK_OWN_OTHER},
       14,
       1,
       1,
       6},
      {"reversed, where the text's dark form is the background",
       {LOOK_OWN_OTHER, LOOK_OWN_OTHER},
       9,
       1,
       1,
       7},
      {"reversed on light grey, where the text's dark form is it",
       {LOOK_OWN_OTHER, LOOK_OWN_OTHER},
       15,
       7,
       7,
       0},
      {"a colour that is the background shows bright", {1, LOOK_OWN}, 15, 1, 9, 1},
  };
}

struct Colours : ::testing::TestWithParam<ColourCase> {};

TEST_P(Colours, PutsInTheChaptersColours) {
  const ColourCase& c = GetParam();
  const ScreenColours s = coloursOf(c.look, c.textFg, c.textBg);
  EXPECT_EQ(s.fg, c.fg);
  EXPECT_EQ(s.bg, c.bg);
}

INSTANTIATE_TEST_SUITE_P(Rows, Colours, ::testing::ValuesIn(colourCases()), testing::RowName());

// Bold and underline are told from the text and from each other on every chapter colour.
TEST(Colours, BoldAndUnderlineStandOutOnEveryChapterColour) {
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      const int bold = coloursOf({LOOK_OWN_BRIGHT, LOOK_OWN}, fg, bg).fg;
      const int under = coloursOf({LOOK_UNDERLINED, LOOK_OWN}, fg, bg).fg;
      EXPECT_NE(bold, fg) << fg << " on " << bg;
      EXPECT_NE(bold, bg) << fg << " on " << bg;
      EXPECT_NE(under, fg) << fg << " on " << bg;
      EXPECT_NE(under, bold) << fg << " on " << bg;
      EXPECT_NE(under, bg) << fg << " on " << bg;
    }
  }
}

}  // namespace
}  // namespace quire::text
