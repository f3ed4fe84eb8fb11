// The terminals people have: a 24-row window, one too small, the shell's screen after quire, and
// the modes a launched program leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace quire::e2e {
namespace {

using namespace std::chrono_literals;

// A DOS colour number, as dosColour() returns it: there bit 2 is red and bit 3 is the bright bit,
// so 12 is 4 + 8.
constexpr int LIGHT_RED = 12;

std::string numberedLines(int count) {
  std::string text;
  for (int n = 1; n <= count; ++n) text += "Line " + std::to_string(n) + "\r\n";
  return text;
}

// One key, then the text that shows its screen has settled.
struct Step {
  // Sent only while ch is 0; a step with a ch types that character and ignores the key.
  VTermKey key = VTERM_KEY_NONE;
  char32_t ch = 0;
  std::string_view settled;
};

// One screen to reach and the row it gives up. Rows count from 1, and leftOut is either 1 or 25,
// since the comparison knows no shift for a row taken from the middle.
struct ShortCase {
  const char* name;
  std::string_view argument;  // empty: the book in the folder
  std::string_view first;     // shown once quire is up
  std::vector<Step> steps;
  // 1 when the rows below move up by one, 25 when the short window simply stops before the last
  // row.
  int leftOut;  // the screen row the 24-row window leaves out
};

// Starts quire in a window of the given height and walks it through the steps, waiting after each
// one so that no key arrives before the screen it is meant for. The checks are EXPECT because a
// function that returns a value cannot use ASSERT; the caller has to look at HasFailure() before
// it trusts the session.
std::unique_ptr<Session> drive(const TempDir& dir, const ShortCase& c, int rows) {
  std::vector<std::string> argv = {QUIRE_BINARY};
  if (!c.argument.empty()) argv.emplace_back(c.argument);
  auto s = std::make_unique<Session>(
      SessionOptions{.argv = argv, .workDir = dir.path(), .rows = rows, .cols = 80});
  EXPECT_TRUE(settlesOn(*s, c.first)) << "rows " << rows;
  for (const Step& step : c.steps) {
    if (step.ch != 0) {
      s->typeChar(step.ch);
    } else {
      s->typeKey(step.key);
    }
    EXPECT_TRUE(settlesOn(*s, step.settled)) << "rows " << rows;
  }
  return s;
}

class ShortWindow : public ::testing::TestWithParam<ShortCase> {};

// The 24 rows are the 80x25 screen less one row, every cell and the cursor moved with them.
TEST_P(ShortWindow, ShowsTheScreenLessTheRowThatHoldsLeast) {
  // dir is declared before both sessions and so destroyed after them: each child has been reaped
  // before its working folder is removed.
  const ShortCase& c = GetParam();
  const TempDir dir;
  dir.write("book.cfg", bookText("Short window", {{"Numbers", "NUMBERS.TXT"}}));
  dir.write("NUMBERS.TXT", numberedLines(100));
  const auto whole = drive(dir, c, 25);
  const auto shortened = drive(dir, c, 24);
  // A drive that stopped halfway would leave two unrelated screens, and the row by row comparison
  // below would only add noise.
  ASSERT_FALSE(HasFailure()) << whole->dump() << shortened->dump();

  // With row 1 left out, short row 1 is compared with whole row 2 and short row 24 with whole row
  // 25. With row 25 left out, the rows pair up by equal number.
  const int shift = c.leftOut == 1 ? 1 : 0;
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(shortened->rowText(row), whole->rowText(row + shift)) << "row " << row;
    // Column 5 speaks for the background of the row; the text is compared over the full width.
    EXPECT_EQ(shortened->cell(row, 5).bg, whole->cell(row + shift, 5).bg) << "row " << row;
  }
  if (HasFailure())
    ADD_FAILURE() << "25 rows:\n" << whole->dump() << "24 rows:\n" << shortened->dump();
  const auto [cursorRow, cursorColumn] = whole->cursorPlace();
  // A cursor on the row that was left out has no place in the short window, so nothing is asked of
  // it. Otherwise it moves with its row: with row 1 left out, a cursor at row 10 is expected at
  // row 9.
  if (whole->cursorVisible() && cursorRow != c.leftOut) {
    EXPECT_TRUE(shortened->cursorVisible());
    EXPECT_EQ(shortened->cursorPlace(), std::make_pair(cursorRow - shift, cursorColumn));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ShortWindow,
    ::testing::Values(
        ShortCase{"Menu", "", "Numbers", {}, 25},
        // The first page has no page before it to share a row with: the status row goes.
        ShortCase{"FirstPage", "", "Numbers", {{.key = VTERM_KEY_ENTER, .settled = "Line 24"}}, 25},
        ShortCase{"LaterPage",
                  "",
                  "Numbers",
                  {{.key = VTERM_KEY_ENTER, .settled = "Line 24"},
                   {.key = VTERM_KEY_PAGEDOWN, .settled = "Line 47"}},
                  1},
        ShortCase{"HelpScreen",
                  "",
                  "Numbers",
                  {{.key = VTERM_KEY_ENTER, .settled = "Line 24"},
                   {.key = VTERM_KEY_PAGEDOWN, .settled = "Line 47"},
                   {.key = static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)), .settled = "HELP SCREEN"}},
                  25},
        ShortCase{"FindPromptKeepsItsCursor",
                  "",
                  "Numbers",
                  {{.key = VTERM_KEY_ENTER, .settled = "Line 24"},
                   {.key = VTERM_KEY_PAGEDOWN, .settled = "Line 47"},
                   {.ch = 's', .settled = "What are you looking for?"}},
                  1},
        ShortCase{"BoxOverAClearedScreen", "MISSING.TXT", "CANNOT READ FILE", {}, 25}),
    [](const auto& row) { return std::string(row.param.name); });

// Collects the rows of each page on the way down and asks at the end whether a line was lost
// between two pages.
TEST(ShortWindow, PagingShowsEveryLine) {
  const TempDir dir;
  dir.write("NUMBERS.TXT", numberedLines(100));
  const auto s = startQuire(dir, "NUMBERS.TXT", 24);
  ASSERT_TRUE(settlesOn(*s, "Line 24")) << s->dump();
  std::set<std::string> seen;
  // Ten pages are a bound, not an expectation: at some 23 new lines a page, 100 lines need about
  // five.
  for (int page = 0; page < 10; ++page) {
    for (int row = 1; row <= 24; ++row) {
      std::string text = s->rowText(row);
      // rowText() fills up with blanks to the window's width, so they are cut to compare whole
      // lines. On a blank row find_last_not_of gives npos, npos + 1 wraps to 0, and the text
      // becomes empty.
      text.erase(text.find_last_not_of(' ') + 1);
      seen.insert(text);
    }
    // Leaves before another page down, which might not change the top row and would then let the
    // wait below run out.
    if (seen.contains("Line 100")) break;
    const std::string top = s->rowText(1);
    s->typeKey(VTERM_KEY_PAGEDOWN);
    // The old page is quiet too, so quiet() alone could be true before the key has had its effect;
    // the changed top row shows that the new page is there.
    ASSERT_TRUE(s->waitUntil([&](const Session& t) { return t.rowText(1) != top && t.quiet(); }))
        << s->dump();
  }
  for (int n = 1; n <= 100; ++n) EXPECT_TRUE(seen.contains("Line " + std::to_string(n))) << n;
}

struct SmallCase {
  const char* name;
  int rows, cols;
  bool inTmux;
};

class TooSmall : public ::testing::TestWithParam<SmallCase> {};

TEST_P(TooSmall, SaysWhatToDo) {
  const SmallCase& c = GetParam();
  const TempDir dir;
  dir.write("NUMBERS.TXT", numberedLines(30));
  std::vector<std::pair<std::string, std::string>> env;
  // The child's environment is built afresh, so TMUX is set only here, even when the tests
  // themselves run inside tmux.
  if (c.inTmux) env.emplace_back("TMUX", "/tmp/tmux-0/default,1,0");
  Session s(SessionOptions{.argv = {QUIRE_BINARY, "NUMBERS.TXT"},
                           .workDir = dir.path(),
                           .rows = c.rows,
                           .cols = c.cols,
                           .extraEnv = env});
  // Columns come first in the message, unlike in SmallCase: 23 rows of 80 columns read "80×23".
  const std::string have = std::to_string(c.cols) + "×" + std::to_string(c.rows);
  ASSERT_TRUE(settlesOn(s, "quire needs a terminal of at least 80×24; this one is " + have))
      << s.dump();
  EXPECT_TRUE(shows(s, "Make the window at least 80×24, or 80×25 to see the whole screen."));
  // Checked both ways: the tmux advice has to appear inside tmux and stay away elsewhere.
  EXPECT_EQ(shows(s, "tmux set status off"), c.inTmux) << s.dump();
  EXPECT_FALSE(shows(s, "Line 1"));
}

// Each case misses the 80×24 minimum by a single row or column, so a limit that is off by one
// shows up.
INSTANTIATE_TEST_SUITE_P(Sizes, TooSmall,
                         ::testing::Values(SmallCase{"OneRowShort", 23, 80, false},
                                           SmallCase{"OneColumnShort", 24, 79, false},
                                           SmallCase{"InsideTmux", 23, 80, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(LeavingQuire, TheNoticeStandsOnTheShellsScreen) {
  const TempDir dir;
  std::string book = bookText("Notice", {{"Numbers", "NUMBERS.TXT"}});
  // The first byte of the book file switches the notice on: the next test leaves it as bookText()
  // wrote it and expects none.
  book[0] = 'Y';
  dir.write("book.cfg", book);
  dir.write("NUMBERS.TXT", numberedLines(30));
  Session s(SessionOptions{.argv = {QUIRE_BINARY}, .workDir = dir.path()});
  ASSERT_TRUE(settlesOn(s, "Numbers")) << s.dump();
  s.typeKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(settlesOn(s, "Quit? (y/n)")) << s.dump();
  s.typeChar('y');
  const auto status = s.waitExit();
  ASSERT_TRUE(status.has_value()) << s.dump();
  // The raw status from waitpid; 0 means a normal exit with code 0, not a death by signal.
  EXPECT_EQ(*status, 0);

  EXPECT_FALSE(s.altScreen());
  EXPECT_EQ(s.rowText(1), padded("Thank you for reading with quire, the text-mode book reader for "
                                 "terminals."));
  EXPECT_EQ(s.rowText(2),
            padded("quire is free software under the MIT licence; share it and the book."));
  // Three columns inside both sentences, near the start, the middle and the end, to see that the
  // colour holds along the line.
  for (const int row : {1, 2}) {
    for (const int col : {1, 20, 60}) {
      EXPECT_EQ(s.cell(row, col).fg, LIGHT_RED) << row << "," << col;
    }
  }
  // Directly below the two lines of the notice, where a shell would put its prompt.
  EXPECT_EQ(s.cursorPlace(), std::make_pair(3, 1));
  EXPECT_TRUE(terminalRestored(s));
}

TEST(LeavingQuire, WithoutANoticeTheShellsScreenComesBackAsItWas) {
  const TempDir dir;
  dir.write("book.cfg", bookText("No notice", {{"Numbers", "NUMBERS.TXT"}}));
  dir.write("NUMBERS.TXT", numberedLines(30));
  Session s(SessionOptions{.argv = {QUIRE_BINARY}, .workDir = dir.path()});
  ASSERT_TRUE(settlesOn(s, "Numbers")) << s.dump();
  s.typeKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(settlesOn(s, "Quit? (y/n)")) << s.dump();
  s.typeChar('y');
  ASSERT_TRUE(s.waitExit().has_value()) << s.dump();
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.rowText(row), padded("")) << row;
  // Nothing was written before quire started, so the cursor it has to give back stood in the top
  // left corner.
  EXPECT_EQ(s.cursorPlace(), std::make_pair(1, 1));
}

// A program that leaves the terminal in modes of its own: application keys, another mouse
// encoding, no bracketed paste, a hidden cursor.
constexpr std::string_view UNTIDY_PROGRAM =
    "#!/bin/sh\n"
    "printf 'program ran\\n'\n"
    "printf '\\033[?1h\\033=\\033[?1002h\\033[?1015h\\033[?1000l\\033[?2004l\\033[?25l'\n";

TEST(LaunchedProgram, StartsOnABlankScreenAndLeavesNoModeBehind) {
  const TempDir dir;
  dir.write("book.cfg", bookText("Programs", {{"Untidy", "UNTIDY.EXE"}}));
  const auto program = dir.write("UNTIDY.EXE", UNTIDY_PROGRAM);
  // The file is written without execute permission, and quire could not launch it.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  Session s(SessionOptions{.argv = {QUIRE_BINARY}, .workDir = dir.path()});
  ASSERT_TRUE(settlesOn(s, "Untidy")) << s.dump();
  s.typeKey(VTERM_KEY_ENTER);
  // "Untidy" stands in the menu before the launch as well, so the transcript has to show first
  // that the program ran.
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return t.transcript().find("program ran") != std::string_view::npos && t.quiet() &&
           shows(t, "Untidy");
  })) << s.dump();

  const std::string_view all = s.transcript();
  const std::size_t ran = all.find("program ran");
  // Both searches run backwards from the program's output and find the last clear and the last
  // switch away from the alternate screen before it. The clear has to come second, or it would
  // have wiped quire's own screen and not the one the program writes on.
  const std::size_t cleared = all.rfind("\x1b[2J", ran);
  const std::size_t left = all.rfind("\x1b[?1049l", ran);
  ASSERT_NE(left, std::string_view::npos);
  EXPECT_TRUE(cleared != std::string_view::npos && cleared > left)
      << "the program's screen is not cleared before it starts";

  const PrivateModes modes = s.privateModes();
  // The program turned 1000 and 2004 off; quire has to set them again when it returns.
  for (const int mode : {1000, 1003, 1006, 2004}) {
    EXPECT_TRUE(modes.on(mode)) << "mode ?" << mode << " not back on";
  }
  // These three the program turned on, and quire has to turn them off.
  for (const int mode : {1, 1002, 1015}) EXPECT_FALSE(modes.on(mode)) << "mode ?" << mode;
  const std::string_view after = all.substr(ran);
  EXPECT_GT(after.rfind("\x1b>"), after.rfind("\x1b=")) << "keypad left in application mode";
}

}  // namespace
}  // namespace quire::e2e
