// The pointer through a real terminal: it puts the menu's bar, a click opens the entry under it or
// answers a (y/n) box where its y or n is, the wheel steps, and a held button glides the page.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"

namespace quire::e2e {
namespace {

std::string lines(const std::string& prefix, int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += prefix + " line " + std::to_string(i) + "\r\n";
  return text;
}

// The {row, column} of the text's first character where the terminal shows it, found cell by
// cell (a frame's glyph is one cell, however many bytes).
std::optional<std::pair<int, int>> cellOf(const Session& s, std::string_view text) {
  for (int row = 1; row <= s.rows(); ++row) {
    std::string cells;
    for (int column = 1; column <= s.cols(); ++column) {
      const std::string c = s.cell(row, column).text;
      cells += c.size() == 1 ? c : "?";
    }
    if (const auto at = cells.find(text); at != std::string::npos) {
      return std::pair{row, static_cast<int>(at) + 1};
    }
  }
  return std::nullopt;
}

void click(Session& s, int row, int column, int button = 1) {
  s.mouseMove(row, column);
  s.pumpFor(50ms);
  s.mouseButton(button, true);
  s.pumpFor(50ms);
  s.mouseButton(button, false);
}

// Clicks on the text's first character, or on the one `offset` cells on.
void clickOn(Session& s, std::string_view text, int offset = 0) {
  const auto at = cellOf(s, text);
  ASSERT_TRUE(at.has_value()) << "no \"" << text << "\"\n" << s.dump();
  click(s, at->first, at->second + offset);
}

struct MenuCase {
  const char* name;
  int entries;  // 3: "Reading", "Writing a book", "Leaving"; more: "Chapter N" each
  std::function<void(Session&)> gestures;
  std::string opened;  // what the chapter chosen shows
  friend void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }
};

const std::vector<MenuCase>& menuCases() {
  static const std::vector<MenuCase> cases = {
      {"AClickOnAnEntryOpensIt", 3, [](Session& s) { clickOn(s, "Writing a book"); },
       "writing line 24"},
      {"ThePointerPutsTheBarAndEnterOpens", 3,
       [](Session& s) {
         const auto at = cellOf(s, "Leaving");
         ASSERT_TRUE(at.has_value());
         s.mouseMove(at->first, at->second);
         s.pumpFor(100ms);
         s.typeKey(VTERM_KEY_ENTER);
       },
       "leaving line 24"},
      {"TheWheelStepsTheBar", 3,
       [](Session& s) {
         s.mouseMove(2, 2);
         for (int notch = 0; notch < 2; ++notch) {
           s.mouseButton(5, true);
           s.pumpFor(100ms);
         }
         s.typeKey(VTERM_KEY_ENTER);
       },
       "leaving line 24"},
      {"AClickOffTheListOpensTheBarsEntry", 3, [](Session& s) { click(s, 24, 2); },
       "reading line 24"},
      {"ALongListsEntryClicked", 20, [](Session& s) { clickOn(s, "Chapter 12"); },
       "chapter12 line 24"},
      {"SevenRowsDownAreSevenEntries", 20,
       [](Session& s) {
         const auto at = cellOf(s, "Chapter 2 ");
         ASSERT_TRUE(at.has_value());
         s.mouseMove(at->first, at->second);
         s.pumpFor(100ms);
         s.mouseMove(at->first + 7, at->second);
         s.pumpFor(100ms);
         s.typeKey(VTERM_KEY_ENTER);
       },
       "chapter9 line 24"},
  };
  return cases;
}

class PointerInTheMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(PointerInTheMenu, OpensTheEntry) {
  const MenuCase& c = GetParam();
  TempDir dir;
  if (c.entries == 3) {
    dir.write("book.cfg", bookText("A pointer book", {{"Reading", "READING.TXT"},
                                                      {"Writing a book", "WRITING.TXT"},
                                                      {"Leaving", "LEAVING.TXT"}}));
    for (const std::string name : {"reading", "writing", "leaving"}) {
      dir.write(name + ".txt", lines(name, 40));
    }
  } else {
    // The entries after the first go in after its file name.
    std::string book = bookText("A pointer book", {{"Chapter 1", "CH1.TXT"}});
    std::string more;
    for (int i = 1; i <= c.entries; ++i) {
      const std::string n = std::to_string(i);
      if (i > 1) more.append("Chapter ").append(n).append("\r\nCH").append(n).append(".TXT\r\n");
      dir.write("ch" + n + ".txt", lines("chapter" + n, 40));
    }
    const std::string first = "CH1.TXT\r\n";
    book.insert(book.find(first) + first.size(), more);
    dir.write("book.cfg", book);
  }
  Session s(SessionOptions{.argv = {QUIRE_BINARY}, .workDir = dir.path()});
  ASSERT_TRUE(settlesOn(s, c.entries == 3 ? "Leaving" : "Chapter 1"));
  c.gestures(s);
  ASSERT_TRUE(settlesOn(s, c.opened));
  EXPECT_TRUE(shows(s, c.opened.substr(0, c.opened.find(' ')) + " line 1 "));
}

INSTANTIATE_TEST_SUITE_P(Gestures, PointerInTheMenu, ::testing::ValuesIn(menuCases()),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(Pointer, AClickOnTheNOrTheYOfTheQuitQuestion) {
  TempDir dir;
  dir.write("book.cfg", bookText("A pointer book", {{"Reading", "READING.TXT"}}, "FALSE"));
  dir.write("reading.txt", lines("reading", 40));
  Session s(SessionOptions{.argv = {QUIRE_BINARY}, .workDir = dir.path()});
  ASSERT_TRUE(settlesOn(s, "Reading"));
  s.typeKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(settlesOn(s, "Quit? (y/n)"));
  clickOn(s, "(y/n)", 3);
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return !shows(t, "Quit? (y/n)") && shows(t, "Reading") && t.quiet();
  })) << s.dump();
  s.typeKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(settlesOn(s, "Quit? (y/n)"));
  clickOn(s, "(y/n)", 1);
  EXPECT_EQ(s.waitExit(), 0);
}

// In a window one row short the box is a row higher than on the screen: the click is where the
// terminal shows the y.
TEST(Pointer, AClickOnTheYOfThePrintQuestionInEitherWindow) {
  for (const int rows : {25, 24}) {
    SCOPED_TRACE(rows);
    TempDir dir;
    dir.write("chapter.txt", lines("text", 100));
    Session s(SessionOptions{.argv = {QUIRE_BINARY, "chapter.txt"},
                             .workDir = dir.path(),
                             .rows = rows,
                             .extraEnv = {{"CUPS_SERVER", (dir.path() / "none.sock").string()}}});
    ASSERT_TRUE(settlesOn(s, "text line 24"));
    s.typeKey(VTERM_KEY_PAGEDOWN);  // the page no longer starts the chapter: row 1 goes
    ASSERT_TRUE(settlesOn(s, "text line 47"));
    s.typeChar('p');
    ASSERT_TRUE(settlesOn(s, "Do you want a paper copy? (y/n)"));
    clickOn(s, "(y/n)", 3);
    ASSERT_TRUE(s.waitUntil([](const Session& t) {
      return !shows(t, "paper copy") && shows(t, "text line 47") && t.quiet();
    })) << s.dump();
    EXPECT_FALSE(shows(s, "Problem with printer."));
    s.typeChar('p');
    ASSERT_TRUE(settlesOn(s, "Do you want a paper copy? (y/n)"));
    clickOn(s, "(y/n)", 1);
    ASSERT_TRUE(settlesOn(s, "Problem with printer.")) << "the y asked the printer";
    s.typeChar(' ');
    ASSERT_TRUE(s.waitUntil([](const Session& t) {
      return !shows(t, "Problem with printer.") && shows(t, "text line 47") && t.quiet();
    })) << s.dump();
    s.typeChar('q');
    EXPECT_EQ(s.waitExit(), 0);
  }
}

// The chapter line on the page's top row once the reader is idle again.
int topLine(Session& s) {
  EXPECT_TRUE(s.waitUntil(readyForKeys)) << s.dump();
  const std::string top = s.rowText(1);
  const auto at = top.find("line ");
  return at == std::string::npos ? 0 : std::stoi(top.substr(at + 5));
}

TEST(Pointer, AHeldButtonGlidesAtTheKeyboardsRate) {
  TempDir dir;
  dir.write("chapter.txt", lines("text", 300));
  const auto s = startQuire(dir, "chapter.txt");
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();
  s->mouseMove(12, 40);
  s->pumpFor(100ms);
  // A click that a person holds a little: one line, not one per pass of the viewer.
  s->mouseButton(1, true);
  s->pumpFor(250ms);
  s->mouseButton(1, false);
  EXPECT_EQ(topLine(*s), 2);
  // Held for 1.5 s: a line at the press, none for 500 ms, then 30 a second.
  s->mouseButton(1, true);
  s->pumpFor(1500ms);
  s->mouseButton(1, false);
  const int moved = topLine(*s) - 2;
  EXPECT_GE(moved, 1 + 28) << s->dump();
  EXPECT_LE(moved, 1 + 34) << s->dump();
  // And it stops at the release.
  s->pumpFor(300ms);
  EXPECT_EQ(topLine(*s), 2 + moved);
}

}  // namespace
}  // namespace quire::e2e
