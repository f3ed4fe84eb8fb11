// Text as Linux programs write it, through the real binary: long lines wrapped with the mark,
// colours from a pipe, tabs; and a DOS chapter as it always was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace quire::e2e {
namespace {

const std::string MARK = "\u00BB";

// Lines "line N" ended by LF, from a to b.
std::string lfLines(int a, int b) {
  std::string text;
  for (int i = a; i <= b; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// 300 characters: the digits of their columns, so that each row shows where it starts.
std::string longLine() {
  std::string line;
  for (int i = 0; i < 300; ++i) line += static_cast<char>('0' + i % 10);
  return line;
}

TEST(LinuxText, ALongLineIsPagedIntoWrappedWithTheMark) {
  const TempDir dir;
  dir.write("log.txt", lfLines(1, 30) + longLine() + "\n" + lfLines(32, 60));
  const auto s = startQuire(dir, "log.txt");
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();
  s->typeKey(VTERM_KEY_PAGEDOWN);
  // Line 24 tops the page, line 31 takes rows 8 to 11.
  ASSERT_TRUE(s->waitUntil([](const Session& t) { return t.rowText(1) == padded("line 24"); }))
      << s->dump();
  const std::string line = longLine();
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(s->rowText(8 + row), line.substr(79 * static_cast<std::size_t>(row), 79) + MARK)
        << "row " << row;
    // The mark in the highlight colours of the status row.
    EXPECT_EQ(s->cell(8 + row, 80).fg, s->cell(25, 10).fg);
    EXPECT_EQ(s->cell(8 + row, 80).bg, s->cell(25, 10).bg);
  }
  EXPECT_EQ(s->rowText(11), padded(line.substr(237)));
  EXPECT_EQ(s->rowText(12), padded("line 32"));
  EXPECT_EQ(s->rowText(24), padded("line 44"));
}

TEST(LinuxText, AColourPipeShowsItsColours) {
  const auto s = std::make_unique<Session>(SessionOptions{
      .argv = {QUIRE_BINARY}, .stdinBytes = "\033[31mred\033[0m plain\n\033[1;44mbold\033[K\n"});
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();
  EXPECT_EQ(s->rowText(1), padded("red plain"));
  EXPECT_EQ(s->rowText(2), padded("bold")) << "a sequence that is no colour is dropped whole";
  const Cell plain = s->cell(1, 5);
  EXPECT_EQ(s->cell(1, 1).fg, 4) << "red";
  EXPECT_EQ(s->cell(1, 1).bg, plain.bg);
  EXPECT_NE(plain.fg, 4);
  EXPECT_EQ(s->cell(2, 1).bg, 1) << "blue behind";
}

TEST(LinuxText, TabsGoToTheNextMultipleOfEight) {
  std::string text;
  for (int i = 0; i <= 9; ++i) text += std::string(static_cast<std::size_t>(i), 'x') + "\t|\n";
  const TempDir dir;
  dir.write("table.txt", text);
  const auto s = startQuire(dir, "table.txt");
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();
  for (int i = 0; i <= 9; ++i) {
    const auto x = static_cast<std::size_t>(i);
    const std::size_t bar = i < 8 ? 8 : 16;
    EXPECT_EQ(s->rowText(i + 1), padded(std::string(x, 'x') + std::string(bar - x, ' ') + "|"))
        << i << " before the tab";
  }
}

TEST(LinuxText, ADosChapterShowsAsItAlwaysDid) {
  const TempDir dir;
  // CR LF, code page 437: a long line is cut at 79, a tab and an escape show their glyphs.
  dir.write("dos.txt", chapter({std::string(100, 'x'), "a\tb\x1b[31mc", "\x82t\x82"}));
  const auto s = startQuire(dir, "dos.txt");
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();
  EXPECT_EQ(s->rowText(1), padded(std::string(79, 'x')));
  EXPECT_EQ(s->rowText(2), padded("a\u25CBb\u2190[31mc"));
  EXPECT_EQ(s->rowText(3), padded("\u00E9t\u00E9"));
  EXPECT_EQ(s->rowText(4), padded(""));
}

// Fifty pages down and fifty up in one write, through slides of the window: the first page
// exactly.
TEST(LinuxText, ABurstOfPagesDownAndUpComesBackToTheFirstPage) {
  std::string text;
  for (int i = 1; i <= 600; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    if (i % 4 == 0) line.resize(200, '-');
    text += line + "\n";
  }
  const TempDir dir;
  dir.write("wrapped.txt", text);
  const auto s = startQuire(dir, "wrapped.txt");
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();
  std::vector<std::string> first;
  for (int r = 1; r <= 24; ++r) first.push_back(s->rowText(r));
  s->typeAtOnce([](Session& t) {
    for (int i = 0; i < 50; ++i) t.typeKey(VTERM_KEY_PAGEDOWN);
  });
  ASSERT_TRUE(settlesOn(*s, "line 600 "));
  s->typeAtOnce([](Session& t) {
    for (int i = 0; i < 50; ++i) t.typeKey(VTERM_KEY_PAGEUP);
  });
  ASSERT_TRUE(s->waitUntil([&](const Session& t) { return t.rowText(1) == first[0] && t.quiet(); }))
      << s->dump();
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(s->rowText(r), first[static_cast<std::size_t>(r - 1)]);
}

TEST(LinuxText, AtLineShowsThatLineWholeOnTheFirstRowsWhereLinesWrap) {
  const TempDir dir;
  // Line 40 and the lines after it take two rows each: 23 lines from it would not fit.
  std::string text = lfLines(1, 39);
  for (int i = 40; i <= 80; ++i)
    text += "wide " + std::to_string(i) + " " + longLine().substr(0, 120) + "\n";
  dir.write("log.txt", text);
  const auto s = std::make_unique<Session>(
      SessionOptions{.argv = {QUIRE_BINARY, "+40", "log.txt"}, .workDir = dir.path()});
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();
  EXPECT_TRUE(s->rowText(1).starts_with("wide 40 ")) << s->dump();
  EXPECT_TRUE(s->rowText(23).starts_with("wide 51 ")) << s->dump();
}

// What man, git and ls write to a pager, one form a line, read from a pipe: the text shown and the
// colours of its first cell, on the reader's white on blue.
struct FormCase {
  const char* name;
  std::string bytes;
  std::string shown;
  int fg;
  int bg;
};

TEST(LinuxText, EachFormShowsItsTextInItsColours) {
  const std::vector<FormCase> cases = {
      {"plain", "plain", "plain", 15, 1},
      {"overstruck bold", "N\bNA\bAM\bME\bE", "NAME", 14, 1},
      {"overstruck underline", "_\bu_\bs_\be", "use", 11, 1},
      {"another overstrike", "+\bo", "o", 15, 1},
      {"green", "\033[32mg", "g", 2, 1},
      {"bright green", "\033[92mg", "g", 10, 1},
      {"bold red", "\033[1;31mr", "r", 12, 1},
      {"256 colours", "\033[38;5;196mr", "r", 4, 1},
      {"true colour", "\033[38;2;0;170;0mg", "g", 2, 1},
      {"brown on blue", "\033[44;33mx", "x", 6, 1},
      {"reverse", "\033[7mr", "r", 1, 7},
      {"reset", "\033[31m\033[0mx", "x", 15, 1},
      {"bold blue, as ls writes a folder", "\033[0m\033[01;34mdir\033[0m", "dir", 9, 1},
      {"a title and a hyperlink dropped", "\033]0;title\007\033]8;;http://x\033\\t\033]8;;\033\\",
       "t", 15, 1},
      {"other sequences dropped", "\033[?1049h\033[2J\033(Bt", "t", 15, 1},
      {"a broken sequence hides only itself", "\033[3\001x", "\u263Ax", 15, 1},
      {"an escape at the end", "a\033", "a", 15, 1},
  };
  std::string input;
  for (const FormCase& c : cases) input += c.bytes + "\n";
  const auto s =
      std::make_unique<Session>(SessionOptions{.argv = {QUIRE_BINARY}, .stdinBytes = input});
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const FormCase& c = cases[i];
    const int row = static_cast<int>(i) + 1;
    EXPECT_EQ(s->rowText(row), padded(c.shown)) << c.name;
    const Cell first = s->cell(row, 1);
    EXPECT_EQ(first.fg.value_or(-1) + (first.bold && first.fg.value_or(8) < 8 ? 8 : 0), c.fg)
        << c.name;
    EXPECT_EQ(first.bg.value_or(-1), c.bg) << c.name;
  }
}

}  // namespace
}  // namespace quire::e2e
