// Find in a chapter and global search in a small book, as a real terminal shows them.
#include <gtest/gtest.h>
#include <sys/wait.h>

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

}  // namespace
}  // namespace quire::e2e
