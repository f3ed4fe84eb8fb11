// A whole book as a reader uses it: the menu, choosing by keys and by the mouse, reading, quitting,
// and the resume offer at the next start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace quire::e2e {
namespace {

std::string lines(const std::string& prefix, int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += prefix + " line " + std::to_string(i) + "\r\n";
  return text;
}

std::vector<std::string> fileLines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  std::vector<std::string> out;
  std::string text = all.str();
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return out;
}

void await(Session& s, std::string_view text) {
  ASSERT_TRUE(settlesOn(s, text));
}

std::unique_ptr<Session> startBook(const TempDir& dir) {
  return std::make_unique<Session>(SessionOptions{.argv = {QUIRE_BINARY}, .workDir = dir.path()});
}

TEST(Book, ChooseReadQuitAndResume) {
  TempDir dir;
  dir.write("book.cfg", bookText("A test book",
                                 {{"First chapter", "ONE.TXT"},
                                  {"Second chapter", "TWO.TXT"},
                                  {"Third chapter", "THREE.TXT"}},
                                 "TRUE"));
  dir.write("ONE.TXT", lines("one", 30));
  dir.write("two.txt", lines("two", 600));  // letter case does not matter
  dir.write("THREE.TXT", lines("three", 100));

  auto s = startBook(dir);
  await(*s, "Second chapter");
  EXPECT_TRUE(shows(*s, "Header one")) << "the header box";
  // Keys: Down to the second chapter, Enter, two pages on, back to the menu.
  s->typeKey(VTERM_KEY_DOWN);
  s->pumpFor(100ms);
  s->typeKey(VTERM_KEY_ENTER);
  await(*s, "two line 24");
  s->typeKey(VTERM_KEY_PAGEDOWN);
  await(*s, "two line 47");
  s->typeKey(VTERM_KEY_ESCAPE);
  await(*s, "Third chapter");
  // The mouse: a click on the third entry (row 13) chooses it.
  s->mouseMove(13, 40);
  s->pumpFor(100ms);
  s->mouseButton(1, true);
  s->mouseButton(1, false);
  await(*s, "three line 24");
  s->typeKey(VTERM_KEY_PAGEDOWN);
  await(*s, "three line 47");
  s->typeChar('q');
  await(*s, "First chapter");
  s->typeKey(VTERM_KEY_ESCAPE);
  await(*s, "Quit? (y/n)");
  s->typeChar('y');
  const auto status = s->waitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_TRUE(terminalRestored(*s));
  std::vector<std::string> saved = fileLines(dir.path() / "book.cfg");
  ASSERT_EQ(saved.size(), 17U + 2U * 4U);
  EXPECT_EQ(saved[saved.size() - 3], "TRUE");
  EXPECT_EQ(saved[saved.size() - 2], "3");
  EXPECT_EQ(saved[saved.size() - 1], "47");

  // The next start offers to go back there.
  s = startBook(dir);
  await(*s, "Resume at previous location? (y/n)");
  s->typeChar('y');
  await(*s, "three line 47");
  EXPECT_EQ(s->rowText(24).rfind("three line 47", 0), 0U) << s->dump();
  s->typeKey(VTERM_KEY_DOWN);
  await(*s, "three line 48");
  s->typeKey(VTERM_KEY_ESCAPE);
  await(*s, "Third chapter");
  s->typeKey(VTERM_KEY_ESCAPE);
  await(*s, "Quit? (y/n)");
  s->typeKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(s->waitExit().has_value());
  saved = fileLines(dir.path() / "book.cfg");
  EXPECT_EQ(saved[saved.size() - 1], "48");
}

// What is done to the book while it is open, and what quitting then leaves.
struct WhileOpen {
  const char* name;
  std::function<void(const TempDir&)> change;
  int exitCode;
  std::string_view said;  // on standard error, after the terminal is given back
  friend void PrintTo(const WhileOpen& c, std::ostream* os) { *os << c.name; }
};

class BookWhileOpen : public ::testing::TestWithParam<WhileOpen> {};

TEST_P(BookWhileOpen, QuittingWritesNothingButTheBookItRead) {
  TempDir dir;
  // Its lines end as a Linux editor ends them: a write-back, in CR LF, would show.
  std::string text = bookText("A test book", {{"First chapter", "ONE.TXT"}}, "TRUE");
  for (std::size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at)) {
    text.erase(at, 1);
  }
  dir.write("book.cfg", text);
  dir.write("ONE.TXT", lines("one", 30));
  dir.write("other.txt", "another file the reader may write\n");
  auto s = startBook(dir);
  await(*s, "First chapter");
  GetParam().change(dir);
  s->typeKey(VTERM_KEY_ESCAPE);
  await(*s, "Quit? (y/n)");
  s->typeChar('y');
  const auto status = s->waitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == GetParam().exitCode) << *status;
  EXPECT_TRUE(terminalRestored(*s));
  EXPECT_EQ(fileLines(dir.path() / "other.txt"),
            std::vector<std::string>{"another file the reader may write\n"});
  const std::string_view out = s->transcript();
  if (GetParam().said.empty()) {
    EXPECT_EQ(out.find("quire:"), std::string_view::npos) << out;
  } else {
    EXPECT_NE(out.find(GetParam().said), std::string_view::npos) << out;
  }
  if (!std::filesystem::is_symlink(dir.path() / "book.cfg")) {
    EXPECT_EQ(fileLines(dir.path() / "book.cfg"), std::vector<std::string>{text});
  }
}

INSTANTIATE_TEST_SUITE_P(
    , BookWhileOpen,
    ::testing::Values(
        WhileOpen{"SwappedForALinkToAnotherFile",
                  [](const TempDir& d) {
                    std::filesystem::create_symlink(d.path() / "other.txt", d.path() / "swap");
                    std::filesystem::rename(d.path() / "swap", d.path() / "book.cfg");
                  },
                  1,
                  "quire: book.cfg was replaced while the book was open; the place was not saved"},
        WhileOpen{"MadeReadOnlyEvenForRoot",
                  [](const TempDir& d) { ::chmod((d.path() / "book.cfg").c_str(), 0444); }, 0, ""}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quire::e2e
