// A phrase matched against a line of any length, as Linux text's wrapped lines are, and against
// a line's bytes before it is styled.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/rows.h"
#include "viewer/find.h"
#include "viewer/styled_line.h"

namespace quire::testing {
namespace {

// The span borrows the string's bytes and copies nothing, so it is good only while that string
// lives unchanged.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A count of zero or less gives an empty string.
std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct LineCase {
  const char* name;
  std::string phrase;  // as the question leaves it: upper-cased
  // Given to the matcher as it stands, in either case: no styling comes between.
  std::string line;
  bool matches;
};

class WholeLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(WholeLine, Matches) {
  const LineCase& c = GetParam();
  // The matcher is built anew for each row, so no row can lean on what an earlier one left behind.
  EXPECT_EQ(viewer::PhraseMatcher(bytesOf(c.phrase)).matchesLine(bytesOf(c.line)), c.matches);
}

// Each "nabcde" has the phrase's first letter and, five bytes on, its last, so a check of those
// two letters alone would take all twelve for matches. With 29 dots before it the phrase fills
// offsets 29 to 34 and so lies across offset 32; with 37 dots it ends the line at offset 42. An
// empty phrase needs at least one cell to match.
INSTANTIATE_TEST_SUITE_P(
    Rows, WholeLine,
    ::testing::ValuesIn(std::vector<LineCase>{
        {"at the start", "NEEDLE", "needle and hay", true},
        {"at the very end of a long line", "NEEDLE", std::string(626, '.') + "needle", true},
        {"cut short by the line's end", "NEEDLE", std::string(626, '.') + "needl", false},
        {"letters fold, other codes do not", "CAF\x82", "un Caf\x82", true},
        {"a code above 127 matches only itself", "CAF\x82", "un caf\x90", false},
        {"an empty phrase on an empty line", "", "", false},
        {"an empty phrase on a line", "", " ", true},
        {"a phrase longer than the line", "NEEDLES", "needle", false},
        {"after near misses in many pieces", "NEEDLE", repeated("nabcde", 12) + "needle", true},
        {"only near misses in many pieces", "NEEDLE", repeated("nabcde", 12) + "needl", false},
        {"across two pieces", "NEEDLE", std::string(29, '.') + "needle" + std::string(40, '.'),
         true},
        {"in the tail after whole pieces", "NEEDLE", std::string(37, '.') + "Needle", true},
        {"a single letter in the tail", "E", std::string(40, '.') + "e", true},
    }),
    RowName());

// A line of Linux text as its bytes: most are passed over unstyled, where the bytes show that the
// styled line cannot hold the phrase. The answer is always the one styling every line gives.
struct StyledCase {
  const char* name;
  std::string phrase;  // upper-cased
  std::string bytes;
  // Decides how the bytes become cells: C2 85 is one control that takes no cell when this is true,
  // and two cells when it is false.
  bool utf8;
  bool matches;
};

class StyledBytes : public ::testing::TestWithParam<StyledCase> {};

TEST_P(StyledBytes, MatchAsTheStyledLineDoes) {
  const StyledCase& c = GetParam();
  const viewer::PhraseMatcher matcher(bytesOf(c.phrase));
  viewer::StyledLineReader styled(c.utf8);
  // The quick way, from the raw bytes. The next check styles the same bytes in full and searches
  // the cells; holding both to the one expected answer keeps the shortcut from drifting away from
  // the styling.
  EXPECT_EQ(styled.matches(bytesOf(c.bytes), matcher), c.matches);
  EXPECT_EQ(matcher.matchesLine(styled.style(bytesOf(c.bytes))), c.matches);
  // In a place with room past the line, read but never counted: escapes and the phrase there.
  for (const std::string& past : {std::string(16, '\x1b'), repeated("needle", 3)}) {
    // The line's own length is passed beside the longer span. In a row for NEEDLE that expects no
    // match, reading on into the added "needle" would turn the answer to true.
    const std::string place = c.bytes + past;
    EXPECT_EQ(styled.matches(bytesOf(place), c.bytes.size(), matcher), c.matches) << past;
  }
}

// One cell on the screen but two bytes in UTF-8, so cell counts and byte counts part wherever it
// is used.
const std::string E_ACUTE = "\xc3\xa9";

// Wherever in a line the code that splits a match falls, in whichever of the pieces a line is
// looked at in, and whatever follows the line in its place.
TEST(StyledBytes, SplitMatchesAtEveryPlace) {
  const viewer::PhraseMatcher matcher(bytesOf("NEEDLE"));
  viewer::StyledLineReader styled(true);
  // Each piece leaves no cell of its own between "ne" and "edle": a colour change, a C1 control,
  // and an extra "e" that the backspace lets the next "e" overwrite.
  for (const std::string split : {"\x1b[1m", "\xc2\x85", "e\b"}) {
    // The split starts at offset before + 2, so it moves through offsets 2 to 41, one byte at a
    // time.
    for (std::size_t before = 0; before < 40; ++before) {
      const std::string line = std::string(before, '.') + "ne" + split + "edle";
      const std::string place = line + std::string(16, '.');
      SCOPED_TRACE(line);
      EXPECT_EQ(styled.matches(bytesOf(place), line.size(), matcher),
                matcher.matchesLine(styled.style(bytesOf(line))));
      // Checked apart from the comparison above, which would also pass if both ways missed the
      // phrase.
      EXPECT_TRUE(styled.matches(bytesOf(place), line.size(), matcher));
    }
  }
}

// Literals such as "nee\xc2\x85" "dle" are in two parts because a hex escape takes in all the hex
// digits that follow, and "d" is one. In "1234567\tb" the tab starts at the eighth cell and fills
// just that one, giving "7 b". A broken sequence must not swallow the letter after it: in
// "\xe2needle" the "n" still counts.
INSTANTIATE_TEST_SUITE_P(
    Rows, StyledBytes,
    ::testing::ValuesIn(std::vector<StyledCase>{
        {"plain UTF-8", "NEEDLE", "caf" + E_ACUTE + " needle", true, true},
        {"none in UTF-8", "NEEDLE", "caf" + E_ACUTE + " needl" + E_ACUTE, true, false},
        {"an accented letter is no ASCII one", "CAFE", "caf" + E_ACUTE, true, false},
        {"split by a colour change", "NEEDLE", "a nee\x1b[1mdle", true, true},
        {"split by a colour change, code page 437", "NEEDLE", "a \x82 nee\x1b[1mdle", false, true},
        {"split by overstrike", "NEEDLE", "N\bNe\bee\bed\bdl\ble\be " + E_ACUTE, true, true},
        {"underlined by overstrike", "NEEDLE", "_\bn_\be_\be_\bd_\bl_\be", false, true},
        {"split by a C1 control sequence", "NEEDLE",
         "nee\xc2\x9b"
         "1mdle " +
             E_ACUTE,
         true, true},
        {"split by a C1 control", "NEEDLE",
         "nee\xc2\x85"
         "dle",
         true, true},
        {"C2 9B is two cells in code page 437", "NEEDLE",
         "nee\xc2\x9b"
         "dle",
         false, false},
        {"C2 A0 is a character, not a control", "NEEDLE",
         "nee\xc2\xa0"
         "dle",
         true, false},
        {"a tab widens into blanks", "7 B", "1234567\tb " + E_ACUTE, true, true},
        {"a typographic apostrophe", "DON'T", "I don\xe2\x80\x99t " + E_ACUTE, true, true},
        {"a typographic dash", "WELL-KNOWN", "well\xe2\x80\x94known", true, true},
        {"typographic quotes", "\"HI\"", "\xe2\x80\x9chi\xe2\x80\x9d", true, true},
        {"a house from U+2302", "\x7f", "a \xe2\x8c\x82", true, true},
        {"a code above 127 in code page 437",
         "\x80"
         "A",
         "\x80"
         "a",
         false, true},
        {"a code above 127 from UTF-8",
         "\x80"
         "A",
         "\xc3\x87"
         "a",
         true, true},
        {"ending at the 632nd cell", "NEEDLE",
         [] {
           std::string s;
           // 626 cells from 1,252 bytes: the phrase then takes cells 627 to 632, so a limit
           // counted in bytes would wrongly cut it off.
           for (int i = 0; i < 626; ++i) s += E_ACUTE;
           return s + "needle";
         }(),
         true, true},
        {"past the 632nd cell", "NEEDLE",
         [] {
           std::string s;
           // One cell more than the row above: the final "e" would be the 633rd cell, and only
           // "needl" is left to search.
           for (int i = 0; i < 627; ++i) s += E_ACUTE;
           return s + "needle";
         }(),
         true, false},
        {"a colour change late in a long line", "NEEDLE", std::string(30, '.') + "nee\x1b[1mdle",
         true, true},
        {"overstrike late in a long line", "NEEDLE",
         std::string(30, '.') + "N\bNe\bee\bed\bdl\ble\be", true, true},
        {"a C1 control in a long line", "NEEDLE",
         std::string(20, '.') +
             "nee\xc2\x85"
             "dle" +
             E_ACUTE,
         true, true},
        {"a C1 control across two pieces", "NEEDLE",
         std::string(12, '.') +
             "nee\xc2\x85"
             "dle" +
             std::string(10, '.'),
         true, true},
        {"no C1 control in a long line", "NEEDLE",
         std::string(12, '.') +
             "nee\xc2\xa0"
             "dle" +
             std::string(10, '.'),
         true, false},
        {"a tab in a long line", "7 B", "1234567\tb" + E_ACUTE + E_ACUTE + std::string(12, '.'),
         true, true},
        {"after a broken sequence", "NEEDLE", "\xe2needle", true, true},
        {"within a broken sequence", "NEEDLE", "needle\xe2\x80", true, true},
    }),
    RowName());

}  // namespace
}  // namespace quire::testing
