// A pager user's keys through the real binary, in a file alone and in a book; M and = in the
// status row.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace quire::e2e {
namespace {

constexpr std::string_view PROMPT =
    "        Press [Enter] to continue search. Press any other key to cancel.";

// Lines "line 1" ... with " needle" on every hundredth.
std::string needleLines(int n) {
  std::string text;
  for (int k = 1; k <= n; ++k) {
    text += "line " + std::to_string(k) + (k % 100 == 0 ? " needle" : "") + "\r\n";
  }
  return text;
}

// One key, typed once the reader is idle, and what then shows: on row 24, or anywhere (row 0).
struct Step {
  char key;  // "\x1b" is Esc, "\r" Enter
  std::string waitFor;
  int row = 24;
};

// The phrase a letter at a time, each seen in the field before the next, then Enter.
std::vector<Step> phrase(std::string_view text) {
  std::vector<Step> steps;
  for (std::size_t i = 0; i < text.size(); ++i) {
    steps.push_back({text[i], "\u2551 " + std::string(text.substr(0, i + 1)) + " ", 0});
  }
  steps.push_back({'\r', std::string(PROMPT), 25});
  return steps;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct PagerCase {
  const char* name;
  std::vector<Step> steps;
  std::string top;     // row 1 at the end
  std::string bottom;  // row 24 at the end
  friend void PrintTo(const PagerCase& c, std::ostream* os) { *os << c.name; }
};

// What the keys do in both modes.
const std::vector<PagerCase>& commonCases() {
  static const std::vector<PagerCase> cases = {
      {"space is page down", {{' ', "line 47"}}, "line 24", "line 47"},
      {"b is page up",
       {{' ', "line 47"}, {' ', "line 70"}, {'b', "line 47"}},
       "line 24",
       "line 47"},
      {"h shows the help, a key closes it",
       {{'h', " HELP SCREEN ", 0}, {'x', "line 24"}},
       "line 1",
       "line 24"},
      {"slash, then n and N",
       std::vector<Step>{{'/', "What are you looking for?", 0}} + phrase("needle") +
           // The match's context ends on row 24 as the page will: the key line tells them apart.
           std::vector<Step>{{'x', std::string(KEY_LINE), 25},
                             {'n', std::string(PROMPT), 25},
                             {'x', std::string(KEY_LINE), 25},
                             {'N', std::string(PROMPT), 25},
                             {'x', std::string(KEY_LINE), 25}},
       "line 90", "line 113"},
  };
  return cases;
}

void expectPage(const Session& s, const PagerCase& c) {
  EXPECT_EQ(s.rowText(1), padded(c.top)) << s.dump();
  EXPECT_EQ(s.rowText(24), padded(c.bottom)) << s.dump();
  EXPECT_TRUE(keyLineShown(s)) << s.dump();
}

void runSteps(Session& s, const PagerCase& c) {
  for (const Step& step : c.steps) {
    if (step.key == '\x1b') {
      s.typeKey(VTERM_KEY_ESCAPE);
    } else if (step.key == '\r') {
      s.typeKey(VTERM_KEY_ENTER);
    } else {
      s.typeChar(static_cast<char32_t>(step.key));
    }
    const auto shown = [&step](const Session& t) {
      if (!t.quiet()) return false;
      if (step.row == 0) return shows(t, step.waitFor);
      return t.rowText(step.row) == padded(step.waitFor);
    };
    ASSERT_TRUE(s.waitUntil(shown))
        << "after '" << step.key << "' never showed \"" << step.waitFor << "\"\n"
        << s.dump();
  }
}

TEST(PagerKeysE2E, InAFileAlone) {
  std::vector<PagerCase> cases = commonCases();
  cases.push_back({"G is end", {{'G', "line 990"}}, "line 967", "line 990"});
  cases.push_back({"G then g", {{'G', "line 990"}, {'g', "line 24"}}, "line 1", "line 24"});
  for (const PagerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    dir.write("chapter.txt", needleLines(990));
    const auto s = startQuire(dir, "chapter.txt");
    ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();
    runSteps(*s, c);
    expectPage(*s, c);
    s->typeChar(U'q');
    EXPECT_EQ(s->waitExit(), 0);
  }
}

void writeBook(const TempDir& dir) {
  dir.write("book.cfg", bookText("Pager book",
                                 {{"Needle chapter", "NEEDLES.TXT"}, {"Short chapter", "S.TXT"}}));
  dir.write("NEEDLES.TXT", needleLines(990));
  dir.write("S.TXT", chapter({"line 1", "line 2", "line 3", "line 4", "line 5"}));
}

// From the menu to Quit? (y/n), and yes.
void quitFromTheMenu(Session& s) {
  ASSERT_TRUE(settlesOn(s, "Needle chapter"));
  s.typeKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(settlesOn(s, "Quit?"));
  s.typeChar(U'y');
  EXPECT_EQ(s.waitExit(), 0);
}

TEST(PagerKeysE2E, InABook) {
  for (const PagerCase& c : commonCases()) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    writeBook(dir);
    Session s(SessionOptions{.argv = {QUIRE_BINARY}, .workDir = dir.path()});
    ASSERT_TRUE(settlesOn(s, "Needle chapter"));
    s.typeKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(s.waitUntil(readyForKeys)) << s.dump();
    runSteps(s, c);
    expectPage(s, c);
    s.typeKey(VTERM_KEY_ESCAPE);
    quitFromTheMenu(s);
  }
}

// g is the book's search there, as G is; Esc in its box goes back to the menu, and quire goes on
// (in a file alone, where g now goes to the start, it ended quire).
TEST(PagerKeysE2E, EscInTheBookSearchGoesBackToTheMenu) {
  const TempDir dir;
  writeBook(dir);
  Session s(SessionOptions{.argv = {QUIRE_BINARY}, .workDir = dir.path()});
  ASSERT_TRUE(settlesOn(s, "Needle chapter"));
  s.typeKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.waitUntil(readyForKeys)) << s.dump();
  s.typeChar(U'g');
  ASSERT_TRUE(settlesOn(s, "What are you looking for?"));
  s.typeKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(settlesOn(s, "Short chapter"));
  EXPECT_FALSE(s.exited());
  s.typeKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.waitUntil(readyForKeys)) << s.dump();
  EXPECT_EQ(s.rowText(24), padded("line 24"));
  s.typeKey(VTERM_KEY_ESCAPE);
  quitFromTheMenu(s);
}

TEST(PagerKeysE2E, MTurnsTheMouseReportsOffAndOn) {
  const TempDir dir;
  dir.write("chapter.txt", needleLines(100));
  const auto s = startQuire(dir, "chapter.txt");
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();
  EXPECT_EQ(s->mouseMode(), VTERM_PROP_MOUSE_MOVE);

  s->typeChar(U'M');
  ASSERT_TRUE(settlesOn(*s, "Mouse off: the terminal selects text. [M] turns it on again."));
  EXPECT_EQ(s->mouseMode(), VTERM_PROP_MOUSE_NONE);
  // Moving the pointer now is the terminal's business: the page stays.
  s->mouseMove(5, 40);
  s->pumpFor(100ms);
  EXPECT_EQ(s->rowText(24), padded("line 24"));

  s->typeChar(U'm');
  ASSERT_TRUE(settlesOn(*s, "Mouse on: Shift and the mouse select text. [M] turns it off."));
  EXPECT_EQ(s->mouseMode(), VTERM_PROP_MOUSE_MOVE);
  s->typeKey(VTERM_KEY_DOWN);
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();
  EXPECT_EQ(s->rowText(24), padded("line 25"));

  // Left off, the reports stay off to the end, and the terminal is given back as found.
  s->typeChar(U'M');
  ASSERT_TRUE(settlesOn(*s, "Mouse off"));
  s->typeChar(U'q');
  EXPECT_EQ(s->waitExit(), 0);
  EXPECT_TRUE(terminalRestored(*s));
}

TEST(PagerKeysE2E, EqualsSaysWhereThePageIs) {
  const TempDir dir;
  std::string text;
  for (int k = 1; k <= 1000; ++k) text += "line " + std::to_string(k) + "\r\n";
  dir.write("chapter.txt", text);
  const auto s = startQuire(dir, "chapter.txt");
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();

  // "line 1" to "line 24" with their CR LF: 9 lines of 8 bytes, 15 of 9.
  s->typeChar(U'=');
  const int percent = (9 * 8 + 15 * 9) * 100 / static_cast<int>(text.size());
  ASSERT_TRUE(settlesOn(*s, "chapter.txt  lines 1-24  " + std::to_string(percent) + "%"));
  s->typeKey(VTERM_KEY_END);
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();
  s->typeChar(U'=');
  ASSERT_TRUE(settlesOn(*s, "chapter.txt  lines 977-1000 of 1000  100%"));
  s->typeKey(VTERM_KEY_UP);
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();
  s->typeChar(U'q');
  EXPECT_EQ(s->waitExit(), 0);
}

TEST(PagerKeysE2E, EqualsNamesStandardInput) {
  Session s(SessionOptions{.argv = {QUIRE_BINARY}, .stdinBytes = "a\nb\n"});
  ASSERT_TRUE(s.waitUntil(readyForKeys)) << s.dump();
  s.typeChar(U'=');
  ASSERT_TRUE(settlesOn(s, "standard input  lines 1-2 of 2  100%"));
  s.typeChar(U'q');
  EXPECT_EQ(s.waitExit(), 0);
}

TEST(PagerKeysE2E, HelpListsThem) {
  const std::vector<std::string> argv = {QUIRE_BINARY, "--help"};
  const PlainRun run = runPlain(argv, Stream::Null, Stream::Pipe);
  EXPECT_EQ(run.status, 0);
  for (const char* keys :
       {"Space, b  page down, up", "/  find, as S", "n, N  the next, the previous",
        "h  help, as F1", "g, G  start, end (a FILE or a pipe)", "=  where the page is",
        "M  mouse reports off"}) {
    EXPECT_NE(run.out.find(keys), std::string::npos) << keys << "\n" << run.out;
  }
}

}  // namespace
}  // namespace quire::e2e
