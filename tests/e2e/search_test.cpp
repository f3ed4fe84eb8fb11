// Find in a chapter and global search in a small book, as a real terminal shows them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <ostream>
#include <string>

#include "e2e_support.h"

namespace quire::e2e {
namespace {

constexpr std::string_view PROMPT =
    "        Press [Enter] to continue search. Press any other key to cancel.";
constexpr std::string_view NOTHING_FOUND =
    "     Nothing found.                               Press any key to continue.";

std::string lines(std::string_view name, int n, int needleAt) {
  std::string text;
  for (int i = 1; i <= n; ++i) {
    text += i == needleAt ? "the needle is here" : std::string(name) + " line " + std::to_string(i);
    text += "\r\n";
  }
  return text;
}

// The phrase a letter at a time, each seen in the field before the next; then Enter.
::testing::AssertionResult askFor(Session& s, char command, std::string_view phrase) {
  s.typeChar(static_cast<char32_t>(command));
  if (auto shown = settlesOn(s, "What are you looking for?"); !shown) return shown;
  for (std::size_t i = 0; i < phrase.size(); ++i) {
    s.typeChar(static_cast<char32_t>(phrase[i]));
    // The field is the box's row below the question: its frame, a blank, the text so far.
    if (auto shown = settlesOn(s, "\u2551 " + std::string(phrase.substr(0, i + 1)) + " "); !shown) {
      return shown;
    }
  }
  s.typeKey(VTERM_KEY_ENTER);
  return ::testing::AssertionSuccess();
}

TEST(Search, FindThenGlobalSearchBackToTheMenu) {
  const TempDir dir;
  dir.write("book.cfg", bookText("Search book", {{"Alpha chapter", "ALPHA.TXT"},
                                                 {"Beta chapter", "BETA.TXT"},
                                                 {"Gamma chapter", "GAMMA.TXT"}}));
  dir.write("ALPHA.TXT", lines("alpha", 30, 15));
  dir.write("BETA.TXT", lines("beta", 30, 0));
  dir.write("GAMMA.TXT", lines("gamma", 30, 5));
  Session s(SessionOptions{.argv = {QUIRE_BINARY}, .workDir = dir.path()});
  ASSERT_TRUE(settlesOn(s, "Alpha chapter"));
  s.typeKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.waitUntil(readyForKeys)) << s.dump();

  // Find: the match on row 11 in the highlight colours, ten lines above it.
  ASSERT_TRUE(askFor(s, 's', "needle"));
  ASSERT_TRUE(settlesOn(s, PROMPT));
  EXPECT_EQ(s.rowText(11), padded("the needle is here")) << s.dump();
  EXPECT_EQ(s.rowText(1), padded("alpha line 5"));
  EXPECT_EQ(s.cell(11, 1).fg, BLACK);
  EXPECT_EQ(s.cell(11, 1).bg, LIGHT_GREY);
  EXPECT_EQ(s.cell(10, 1).bg, BLUE);
  EXPECT_TRUE(s.cell(25, 16).blink) << "Enter blinks";
  EXPECT_FALSE(s.cell(25, 9).blink);
  s.typeKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(settlesOn(s, NOTHING_FOUND));
  s.typeChar(U'x');
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return readyForKeys(t) && t.rowText(1) == padded("alpha line 1");
  })) << s.dump();

  // Global search: Alpha's box, its match shown and left, Beta passed, Gamma's box, the menu.
  ASSERT_TRUE(askFor(s, 'g', "needle"));
  ASSERT_TRUE(settlesOn(s, "Match found in Alpha chapter"));
  EXPECT_TRUE(shows(s, "Press [S] to see, [C] to continue,"));
  s.typeChar(U's');
  ASSERT_TRUE(settlesOn(s, PROMPT));
  EXPECT_EQ(s.rowText(11), padded("the needle is here"));
  s.typeChar(U'x');
  ASSERT_TRUE(settlesOn(s, "Match found in Gamma chapter"));
  s.typeChar(U'c');
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return t.quiet() && shows(t, "Gamma chapter") && shows(t, "Header one") && !keyLineShown(t);
  })) << s.dump();

  s.typeKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(settlesOn(s, "Quit? (y/n)"));
  s.typeChar(U'y');
  const auto status = s.waitExit();
  ASSERT_TRUE(status.has_value()) << s.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_TRUE(terminalRestored(s));
}

struct LineEndCase {
  const char* name;
  const char* lineEnd;  // between lines; "mixed" takes each in turn
  friend void PrintTo(const LineEndCase& c, std::ostream* os) { *os << c.name; }
};

class LineEnds : public ::testing::TestWithParam<LineEndCase> {};

// Whatever ends its lines, a chapter reads as the same lines, and find lands on the same one.
TEST_P(LineEnds, ReadAsTheSameLinesInTheViewerAndInFind) {
  const std::string_view style = GetParam().lineEnd;
  constexpr std::string_view MIXED[] = {"\r\n", "\n", "\r"};
  std::string text;
  for (int i = 1; i <= 30; ++i) {
    text += i == 15 ? "the needle is here" : "line " + std::to_string(i);
    text += style == "mixed" ? MIXED[i % 3] : style;
  }
  const TempDir dir;
  dir.write("chapter.txt", text);
  Session s(SessionOptions{.argv = {QUIRE_BINARY, "chapter.txt"}, .workDir = dir.path()});
  ASSERT_TRUE(s.waitUntil(readyForKeys)) << s.dump();
  EXPECT_EQ(s.rowText(1), padded("line 1")) << s.dump();
  EXPECT_EQ(s.rowText(2), padded("line 2"));
  EXPECT_EQ(s.rowText(24), padded("line 24"));
  ASSERT_TRUE(askFor(s, 's', "needle"));
  ASSERT_TRUE(settlesOn(s, PROMPT));
  EXPECT_EQ(s.rowText(11), padded("the needle is here")) << s.dump();
  EXPECT_EQ(s.rowText(1), padded("line 5"));
}

INSTANTIATE_TEST_SUITE_P(Styles, LineEnds,
                         ::testing::Values(LineEndCase{"CrLf", "\r\n"}, LineEndCase{"Lf", "\n"},
                                           LineEndCase{"Cr", "\r"}, LineEndCase{"Mixed", "mixed"}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Linux text wraps: a phrase past a long line's first row is found, its line shown whole in the
// highlight, the row that holds it on the page.
TEST(Search, FoundIntoA300CharacterLine) {
  std::string text;
  for (int i = 1; i <= 30; ++i) {
    text += i == 20 ? std::string(250, '.') + "needle" + std::string(44, '.')
                    : "line " + std::to_string(i);
    text += "\n";
  }
  const TempDir dir;
  dir.write("chapter.txt", text);
  Session s(SessionOptions{.argv = {QUIRE_BINARY, "chapter.txt"}, .workDir = dir.path()});
  ASSERT_TRUE(s.waitUntil(readyForKeys)) << s.dump();
  ASSERT_TRUE(askFor(s, '/', "needle"));
  ASSERT_TRUE(settlesOn(s, PROMPT));
  EXPECT_EQ(s.rowText(1), padded("line 10")) << s.dump();
  for (int row = 11; row <= 13; ++row) {
    EXPECT_EQ(s.rowText(row), std::string(79, '.') + "\u00bb") << row;
  }
  EXPECT_EQ(s.rowText(14), padded(std::string(13, '.') + "needle" + std::string(44, '.')));
  for (const int row : {11, 14}) {
    EXPECT_EQ(s.cell(row, 1).fg, BLACK) << row;
    EXPECT_EQ(s.cell(row, 1).bg, LIGHT_GREY) << row;
  }
  EXPECT_EQ(s.cell(15, 1).bg, BLUE);
  EXPECT_EQ(s.rowText(15), padded("line 21"));
  s.typeChar(U'x');
  ASSERT_TRUE(s.waitUntil(readyForKeys)) << s.dump();
}

TEST(Paste, APastedPhraseIsTypedIntoTheFindFieldAndFound) {
  const std::string phrase = "a forty character phrase, pasted in one";
  ASSERT_EQ(phrase.size() + 1, 40U);
  const TempDir dir;
  std::string text;
  for (int i = 1; i <= 30; ++i)
    text += (i == 15 ? phrase + "!" : "line " + std::to_string(i)) + "\r\n";
  dir.write("chapter.txt", text);
  Session s(SessionOptions{.argv = {QUIRE_BINARY, "chapter.txt"}, .workDir = dir.path()});
  ASSERT_TRUE(s.waitUntil(readyForKeys)) << s.dump();

  // Pasted in the viewer: nothing happens, not even the keys the letters would be; the key
  // typed after it is read as ever.
  s.paste(U"sq\r");
  s.typeKey(VTERM_KEY_DOWN);
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return readyForKeys(t) && t.rowText(1) == padded("line 2");
  })) << s.dump();
  EXPECT_FALSE(shows(s, "What are you looking for?"));

  s.typeChar(U's');
  ASSERT_TRUE(settlesOn(s, "What are you looking for?"));
  std::u32string pasted(phrase.begin(), phrase.end());
  pasted += U"!";
  s.paste(pasted);
  ASSERT_TRUE(settlesOn(s, "\u2551 " + phrase + "! ")) << s.dump();
  EXPECT_TRUE(shows(s, "What are you looking for?")) << "a pasted line end is no Enter";
  s.typeKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(settlesOn(s, PROMPT));
  EXPECT_EQ(s.rowText(11), padded(phrase + "!")) << s.dump();
}

}  // namespace
}  // namespace quire::e2e
