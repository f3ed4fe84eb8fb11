// A pager user's keys in the viewer, in a file alone and in a book: Space, b, g, G, /, n, N, h,
// and the status row's notices of M and =.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/scenario.h"
#include "viewer/notices.h"

namespace quire::testing {
namespace {

constexpr std::uint8_t HIGHLIGHT = 0x70;
constexpr std::string_view NO_PHRASE = "No phrase to find yet: [S] or [/] asks for one.";

std::string keyBytes(const std::string& key) {
  static const std::map<std::string, std::string> named = {
      {"Down", "\x1b[B"}, {"PgDn", "\x1b[6~"}, {"End", "\x1b[F"}, {"Home", "\x1b[H"},
      {"Enter", "\r"},    {"Esc", "\x1b"},     {"F1", "\x1bOP"},
  };
  const auto it = named.find(key);
  return it != named.end() ? it->second : key;
}

// Each key after the previous one was taken; a word is typed letter by letter.
void type(ScriptedTerminal& t, const std::vector<std::string>& keys) {
  for (const std::string& k : keys) {
    if (keyBytes(k) != k || k.size() == 1) {
      t.after(60).bytes(keyBytes(k));
    } else {
      for (const char c : k) t.after(60).key(c);
    }
  }
}

// Lines "line 1" ... with " needle" on every hundredth.
std::string needleLines(int n) {
  std::vector<std::string> lines;
  for (int k = 1; k <= n; ++k) {
    lines.push_back("line " + std::to_string(k) + (k % 100 == 0 ? " needle" : ""));
  }
  return crlfLines(lines);
}

// The highlighted line of each match shown, in order.
std::vector<std::string> matchesShown(const std::vector<terminal::CellBytes>& frames) {
  std::vector<std::string> seen;
  for (const terminal::CellBytes& f : frames) {
    if (trimmed(rowText(f, 25)) != PROMPT) continue;
    for (int r = 1; r <= 24; ++r) {
      if (cellAttribute(f, 1, r) != HIGHLIGHT) continue;
      const std::string line = trimmed(rowText(f, r));
      if (seen.empty() || seen.back() != line) seen.push_back(line);
    }
  }
  return seen;
}

// Row 25 without the blanks that centre a notice.
std::string status(const Scenario& s) {
  const std::string row = s.row(25);
  return row.substr(std::min(row.find_first_not_of(' '), row.size()));
}

bool helpShown(const std::vector<terminal::CellBytes>& frames) {
  for (const terminal::CellBytes& f : frames) {
    if (frameShows(f, " HELP SCREEN ")) return true;
  }
  return false;
}

bool searchBoxShown(const std::vector<terminal::CellBytes>& frames) {
  for (const terminal::CellBytes& f : frames) {
    if (frameShows(f, "What are you looking for?")) return true;
  }
  return false;
}

struct KeyCase {
  const char* name;
  std::vector<std::string> keys;
  int currentLine;                   // the page's bottom at the end
  std::vector<std::string> matches;  // highlighted, in order
  bool help = false;                 // the help box was shown
  bool searchBox = false;            // the phrase was asked for
};

// What the keys do in both modes; G and g are the book's search in a book only.
const std::vector<KeyCase>& commonCases() {
  static const std::vector<KeyCase> cases = {
      {"space is page down", {" "}, 47, {}},
      {"space twice", {" ", " "}, 70, {}},
      {"b is page up", {"PgDn", "PgDn", "b"}, 47, {}},
      {"B too", {"PgDn", "PgDn", "B"}, 47, {}},
      {"h shows the help, any key closes it", {"PgDn", "h", "x"}, 47, {}, true},
      {"H too", {"PgDn", "H", "x"}, 47, {}, true},
      {"slash finds as S", {"/", "needle", "Enter", "x"}, 113, {"line 100 needle"}, false, true},
      {"n after a find goes on below the match",
       {"/", "needle", "Enter", "x", "n", "x"},
       213,
       {"line 100 needle", "line 200 needle"},
       false,
       true},
      {"N after n goes back above it",
       {"S", "needle", "Enter", "x", "n", "x", "N", "x"},
       113,
       {"line 100 needle", "line 200 needle", "line 100 needle"},
       false,
       true},
      {"Enter at n's match goes on down",
       {"/", "needle", "Enter", "x", "n", "Enter", "x"},
       313,
       {"line 100 needle", "line 200 needle", "line 300 needle"},
       false,
       true},
      {"Enter at N's match goes on up",
       {"/", "needle", "Enter", "x", "End", "N", "Enter", "x"},
       813,
       {"line 100 needle", "line 900 needle", "line 800 needle"},
       false,
       true},
      // Away from the match the reader stopped at, n starts at the page's top line, N above it.
      {"n from the page's top",
       {"/", "needle", "Enter", "x", "PgDn", "PgDn", "n", "x"},
       213,
       {"line 100 needle", "line 200 needle"},
       false,
       true},
      {"n finds a match on the page",
       {"/", "needle", "Enter", "x", "Down", "n", "x"},
       213,
       {"line 100 needle", "line 200 needle"},
       false,
       true},
      {"N from the end",
       {"/", "needle", "Enter", "x", "End", "N", "x"},
       913,
       {"line 100 needle", "line 900 needle"},
       false,
       true},
      {"n with nothing below goes back to the page",
       {"/", "needle", "Enter", "x", "End", "n", "x"},
       990,
       {"line 100 needle"},
       false,
       true},
      {"N with nothing above goes back to the page",
       {"/", "needle", "Enter", "x", "N", "x"},
       113,
       {"line 100 needle"},
       false,
       true},
      {"n before any phrase moves nothing", {"PgDn", "n", "N"}, 47, {}},
  };
  return cases;
}

void expectCase(const KeyCase& c, const Scenario& s) {
  EXPECT_TRUE(s.terminal.scriptEmpty());
  EXPECT_EQ(s.program->window.currentLine(), c.currentLine);
  EXPECT_EQ(matchesShown(s.terminal.frames), c.matches);
  EXPECT_EQ(helpShown(s.terminal.frames), c.help);
  EXPECT_EQ(searchBoxShown(s.terminal.frames), c.searchBox);
}

TEST(PagerKeys, InAFileAlone) {
  std::vector<KeyCase> cases = commonCases();
  cases.push_back({"g is home", {"End", "g"}, 24, {}});
  cases.push_back({"G is end", {"G"}, 990, {}});
  cases.push_back({"G then g", {"G", "g", "Down"}, 25, {}});
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.dir.write("chapter.txt", needleLines(990));
    s.terminal.keepFrames = true;
    type(s.terminal, c.keys);
    type(s.terminal, {"Esc"});
    ASSERT_EQ(s.run({"chapter.txt"}), 0);
    expectCase(c, s);
  }
}

// A book of the needle chapter and a short one, with the reader's place not kept.
std::string needleBook() {
  return plainBook({{"Needles", "NEEDLES.TXT"}, {"Short", "SHORT.TXT"}});
}

TEST(PagerKeys, InABook) {
  std::vector<KeyCase> cases = commonCases();
  // G is the book's search in either case; Enter with no phrase keeps the viewer open.
  cases.push_back({"g asks for a phrase, Enter keeps the chapter",
                   {"g", "Enter", "Down"},
                   25,
                   {},
                   false,
                   true});
  cases.push_back({"G too", {"G", "Enter", "Down"}, 25, {}, false, true});
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.dir.write("NEEDLES.TXT", needleLines(990));
    s.dir.write("SHORT.TXT", numberedLines(5));
    s.dir.write("book.cfg", needleBook());
    s.terminal.keepFrames = true;
    type(s.terminal, {"Enter"});  // the first chapter
    type(s.terminal, c.keys);
    type(s.terminal, {"Esc", "Esc", "y"});  // the chapter, then the menu's Quit? (y/n)
    ASSERT_EQ(s.run({}), 0);
    expectCase(c, s);
  }
}

// The reported fault: in a file alone g opened the book's search, and Esc there left the viewer,
// which ended quire. In a book Esc in that box goes back to the menu, as it always did.
TEST(PagerKeys, EscInTheBookSearchGoesBackToTheMenu) {
  Scenario s;
  s.dir.write("NEEDLES.TXT", needleLines(990));
  s.dir.write("SHORT.TXT", numberedLines(5));
  s.dir.write("book.cfg", needleBook());
  s.terminal.keepFrames = true;
  type(s.terminal, {"Enter", "g", "Esc"});
  type(s.terminal, {"Down", "Enter", "Esc", "Esc", "y"});  // the menu is there: the next chapter
  ASSERT_EQ(s.run({}), 0);
  EXPECT_TRUE(s.terminal.scriptEmpty());
  EXPECT_EQ(s.program->viewer.currentChapter, 2);
  EXPECT_EQ(s.program->window.currentLine(), 5);
}

TEST(PagerKeys, MouseKeyTurnsTheReportsOffAndOn) {
  struct Case {
    const char* name;
    bool mouse;
    std::vector<std::string> keys;
    bool reporting;
    std::string_view status;  // row 25 after the keys
  };
  const Case cases[] = {
      {"M turns them off", true, {"M"}, false, viewer::MOUSE_OFF_NOTICE},
      {"m too", true, {"m"}, false, viewer::MOUSE_OFF_NOTICE},
      {"M again turns them on", true, {"M", "M"}, true, viewer::MOUSE_ON_NOTICE},
      {"the next key brings the key line back", true, {"M", "Down"}, false, KEY_LINE.substr(5)},
      {"no mouse to turn off", false, {"M"}, true, viewer::NO_MOUSE_NOTICE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s(c.mouse);
    s.dir.write("chapter.txt", numberedLines(100));
    type(s.terminal, c.keys);
    EXPECT_THROW((void)s.run({"chapter.txt"}), ScriptRanDry);
    EXPECT_EQ(s.terminal.mouseReporting, c.reporting);
    EXPECT_EQ(s.program->toolkit.console.mouseReporting(), c.reporting || !c.mouse);
    EXPECT_EQ(status(s), c.status);
  }
}

// Where the page's bottom line ends in the text, in per cent of its bytes.
int percentAfter(const std::string& text, int lines) {
  std::size_t at = 0;
  for (int k = 0; k < lines; ++k) at = text.find("\r\n", at) + 2;
  return static_cast<int>(at * 100 / text.size());
}

TEST(PagerKeys, EqualsSaysWhereThePageIs) {
  const std::string thousand = numberedLines(1000);
  struct Case {
    const char* name;
    std::string file;
    std::string text;
    std::vector<std::string> keys;
    std::string status;
  };
  const std::string longName(90, 'n');
  const Case cases[] = {
      {"the first page",
       "chapter.txt",
       thousand,
       {"="},
       "chapter.txt  lines 1-24  " + std::to_string(percentAfter(thousand, 24)) + "%"},
      {"a page further, no count yet",
       "chapter.txt",
       thousand,
       {"PgDn", "="},
       "chapter.txt  lines 24-47  " + std::to_string(percentAfter(thousand, 47)) + "%"},
      {"past a slide",
       "chapter.txt",
       thousand,
       {"PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "PgDn",
        "PgDn", "PgDn", "PgDn", "PgDn", "PgDn", "="},
       "chapter.txt  lines 369-392  " + std::to_string(percentAfter(thousand, 392)) + "%"},
      {"the end counts the lines",
       "chapter.txt",
       thousand,
       {"End", "="},
       "chapter.txt  lines 977-1000 of 1000  100%"},
      {"home after the count keeps it",
       "chapter.txt",
       thousand,
       {"End", "Home", "="},
       "chapter.txt  lines 1-24 of 1000  " + std::to_string(percentAfter(thousand, 24)) + "%"},
      {"a short file", "short.txt", numberedLines(10), {"="}, "short.txt  lines 1-10 of 10  100%"},
      {"an empty file", "empty.txt", "", {"="}, "empty.txt  no lines  100%"},
      {"a long name is cut to fit",
       longName,
       numberedLines(10),
       {"="},
       std::string(55, 'n') + "  lines 1-10 of 10  100%"},  // 79 characters
      {"the next key brings the key line back",
       "chapter.txt",
       thousand,
       {"=", "Down"},
       std::string(KEY_LINE.substr(5))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.dir.write(c.file, c.text);
    type(s.terminal, c.keys);
    EXPECT_THROW((void)s.run({c.file}), ScriptRanDry);
    EXPECT_EQ(status(s), c.status);
  }
}

TEST(PagerKeys, EqualsNamesABooksChapterByItsTitle) {
  Scenario s;
  s.dir.write("NEEDLES.TXT", needleLines(990));
  s.dir.write("SHORT.TXT", numberedLines(5));
  s.dir.write("book.cfg", needleBook());
  type(s.terminal, {"Down", "Enter", "="});
  EXPECT_THROW((void)s.run({}), ScriptRanDry);
  EXPECT_EQ(status(s), "Short  lines 1-5 of 5  100%");
}

TEST(PagerKeys, NoPhraseYetIsSaidUntilTheNextKey) {
  Scenario s;
  s.dir.write("chapter.txt", numberedLines(100));
  type(s.terminal, {"n"});
  EXPECT_THROW((void)s.run({"chapter.txt"}), ScriptRanDry);
  EXPECT_EQ(status(s), NO_PHRASE);
}

}  // namespace
}  // namespace quire::testing
