// Compressed text, whatever its name: a FILE, a book's chapter and standard input read as what
// they hold, and a damaged stream told as far as it came.
#include "support/compressed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scenario.h"

namespace quire::testing {
namespace {

// A program's output: LF ended.
std::string linesTo(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// Every row of every page shown with the key line under it, in order.
std::vector<std::string> pagesShown(const ScriptedTerminal& t) {
  std::vector<std::string> pages;
  for (const terminal::CellBytes& frame : t.frames) {
    if (trimmed(rowText(frame, 25)) != KEY_LINE) continue;
    std::string page;
    for (int r = 1; r <= 24; ++r) page += trimmed(rowText(frame, r)) + "\n";
    if (pages.empty() || pages.back() != page) pages.push_back(page);
  }
  return pages;
}

// Whether a row of any screen shown held the text.
bool everShown(const ScriptedTerminal& t, std::string_view text) {
  return std::ranges::any_of(t.frames, [text](const terminal::CellBytes& frame) {
    for (int r = 1; r <= 25; ++r) {
      if (rowText(frame, r).find(text) != std::string::npos) return true;
    }
    return false;
  });
}

// The file read from its first page to its end (End), then left.
struct ReadThrough {
  int status;
  std::string failure;
  std::vector<std::string> pages;
};
ReadThrough readThrough(const std::string& name, const std::string& bytes) {
  Scenario s;
  s.terminal.keepFrames = true;
  s.dir.write(name, bytes);
  s.terminal.at(1200).scan(terminal::SCAN_END).at(1400).key('\x1b');
  const int status = s.run({name});
  return {status, s.program->failure(), pagesShown(s.terminal)};
}

TEST(CompressedTest, EachCompressorsFileReadsAsTheTextItHolds) {
  const std::string text = linesTo(3000);
  const ReadThrough plain = readThrough("plain.txt", text);
  ASSERT_EQ(plain.pages.size(), 2U);
  for (const Compressor c : COMPRESSORS) {
    SCOPED_TRACE(compressorName(c));
    // Its name says nothing: the bytes tell.
    const ReadThrough packed = readThrough("CHAPTER.TXT", compressed(c, text));
    EXPECT_EQ(packed.status, 0);
    EXPECT_EQ(packed.failure, "");
    EXPECT_EQ(packed.pages, plain.pages);
  }
}

int runOnInput(Scenario& s) {
  const WorkingFolder here(s.dir.path());
  s.program = std::make_unique<shell::Program>(
      shell::Platform{s.terminal, s.clock, s.tone, s.runner, s.printer, true});
  return s.program->run(
      {}, {.input = s.terminal.standardInput(), .decompressionLibrary = s.decompressionLibrary});
}

TEST(CompressedTest, CompressedStandardInputReadsAsTheTextItHolds) {
  const std::string text = linesTo(3000);
  const std::string packed = compressed(Compressor::Xz, text);
  struct Case {
    const char* name;
    std::size_t firstPiece;  // bytes that come at once; the rest a moment later
  };
  for (const Case& c : {Case{"all at once", packed.size()}, Case{"one byte of its magic first", 1},
                        Case{"its magic whole, then the rest", 6}}) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.terminal.keepFrames = true;
    // The pipe's end comes with its last bytes: the decompressor waits on it in real time.
    s.terminal.at(1010).input(packed.substr(0, c.firstPiece));
    s.terminal.at(1300).input(packed.substr(c.firstPiece)).endInput();
    s.terminal.at(1500).scan(terminal::SCAN_END).at(1700).key('\x1b');
    EXPECT_EQ(runOnInput(s), 0);
    EXPECT_EQ(s.program->failure(), "");
    const std::vector<std::string> pages = pagesShown(s.terminal);
    ASSERT_FALSE(pages.empty());
    EXPECT_TRUE(pages.front().starts_with("line 1\nline 2\n")) << pages.front();
    EXPECT_TRUE(pages.back().ends_with("line 2999\nline 3000\n")) << pages.back();
  }
}

TEST(CompressedTest, ADamagedStreamThatGivesNothingIsUnreadable) {
  const std::string packed = compressed(Compressor::Gzip, linesTo(3000));
  struct Case {
    const char* name;
    std::string bytes;
    std::string library;
    std::string box;      // the box's reason line
    std::string failure;  // the line on standard error
  };
  const Case cases[] = {
      {"its magic alone", packed.substr(0, 4), std::string(base::Decompressor::LIBRARY),
       "Its gzip data is damaged (what follows its magic is no compressed data).",
       "cannot read z.txt: damaged gzip data: what follows its magic is no compressed data"},
      {"no library", packed, "libarchive-that-is-not-there.so.13",
       "The decompression library cannot be loaded.",
       "cannot read z.txt: the decompression library (libarchive) cannot be loaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.terminal.keepFrames = true;
    s.decompressionLibrary = c.library;
    s.dir.write("z.txt", c.bytes);
    s.terminal.at(1500).key('x');
    EXPECT_EQ(s.run({"z.txt"}), shell::EXIT_UNREADABLE);
    EXPECT_EQ(s.program->failure(), c.failure);
    EXPECT_TRUE(everShown(s.terminal, "CANNOT READ FILE: z.txt"));
    EXPECT_TRUE(everShown(s.terminal, c.box));
  }
}

// What came before the damage is read; the status row says the rest could not be, once the
// reader reaches it, and the end says it on standard error.
TEST(CompressedTest, AStreamThatBreaksOffIsShownAsFarAsItCame) {
  const std::string packed = compressed(Compressor::Gzip, linesTo(100000));
  Scenario s;
  s.terminal.keepFrames = true;
  s.dir.write("z.txt", packed.substr(0, packed.size() / 2));
  s.terminal.at(1200).scan(terminal::SCAN_END).at(1400).key('\x1b');
  EXPECT_EQ(s.run({"z.txt"}), shell::EXIT_UNREADABLE);
  EXPECT_EQ(s.program->failure(), "cannot read z.txt: damaged gzip data: truncated gzip input");
  const std::vector<std::string> pages = pagesShown(s.terminal);
  ASSERT_FALSE(pages.empty());
  EXPECT_TRUE(pages.front().starts_with("line 1\nline 2\n"));
  EXPECT_TRUE(everShown(s.terminal, "The rest could not be read: truncated gzip input"));
}

TEST(CompressedTest, ABooksCompressedChapter) {
  Scenario s;
  s.terminal.keepFrames = true;
  s.dir.write("book.cfg", plainBook({{"Packed", "PACKED.TXT"}, {"Broken", "BROKEN.TXT"}}));
  s.dir.write("PACKED.TXT", compressed(Compressor::Zstd, linesTo(100)));
  s.dir.write("BROKEN.TXT", compressed(Compressor::Bzip2, linesTo(100)).substr(0, 30));
  // The first chapter, its end; back in the menu, the second: its box, and back.
  s.terminal.at(1100).scan(terminal::SCAN_DOWN).scan(terminal::SCAN_UP).key('\r');
  s.terminal.at(1300).scan(terminal::SCAN_END);
  s.terminal.at(1500).key('\x1b');
  s.terminal.at(1800).scan(terminal::SCAN_DOWN).key('\r');
  s.terminal.at(2000).key('x');
  s.terminal.at(2200).key('\x1b').at(2400).key('y');
  EXPECT_EQ(s.run({}), 0);
  const std::vector<std::string> pages = pagesShown(s.terminal);
  ASSERT_FALSE(pages.empty());
  EXPECT_TRUE(pages.front().starts_with("line 1\nline 2\n"));
  EXPECT_TRUE(pages.back().ends_with("line 99\nline 100\n"));
  EXPECT_TRUE(everShown(s.terminal, "CANNOT READ FILE: BROKEN.TXT"));
  EXPECT_TRUE(everShown(s.terminal, "Its bzip2 data is damaged (truncated bzip2 input)."));
  EXPECT_TRUE(everShown(s.terminal, "Press any key to return to menu."));
}

}  // namespace
}  // namespace quire::testing
