// Chapters read ahead on other threads: each file's answer is the one a read on the main thread
// gives, whatever the number of readers, and a break stops them all.
#include "viewer/scan_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/decompressor.h"
#include "support/chapters.h"
#include "support/files.h"
#include "support/rows.h"
#include "text/stretch_readers.h"
#include "text/text_file.h"
#include "viewer/global_search.h"

namespace quire::testing {
namespace {

using viewer::ScanAhead;

struct Chapter {
  const char* name;
  std::string contents;  // none: the file is missing
  ScanAhead::Outcome outcome;
};

const std::string NEEDLE = "NEEDLE";

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct NoBreaks final : base::BreakCheck {
  [[nodiscard]] bool breakPending() const override { return false; }
  void checkBreak() const override {}
};

viewer::PhraseMatcher matcherOf(std::string_view phrase) {
  return viewer::PhraseMatcher(
      std::span(reinterpret_cast<const std::uint8_t*>(phrase.data()), phrase.size()));
}

std::vector<Chapter> chapters() {
  using enum ScanAhead::Outcome;
  return {
      {"CR LF", crlfLines({"hay", "a needle"}), Holds},
      {"LF", "hay\na needle\n", Holds},
      {"CR", "hay\ra needle\r", Holds},
      {"no match", crlfLines({"hay", "more hay"}), HoldsNot},
      {"missing", "", Missing},
      {"Ctrl-Z before the match",
       "hay\r\n\x1a"
       "a needle\r\n",
       HoldsNot},
      {"cut at the 79th cell", crlfLines({std::string(74, '.') + "needle"}), HoldsNot},
      {"ends at the 79th cell", crlfLines({std::string(73, '.') + "needle"}), Holds},
      {"scrambled", scrambledLines({"hay", "the needle"}), Holds},
      {"scrambled marker only", scrambledLines({"hay"}), HoldsNot},
      {"UTF-8", crlfLines({"caf\xc3\xa9 needle"}), Holds},
      {"after a huge line", std::string(3u << 20, 'x') + "\nneedle\n", Holds},
      // Linux text (UTF-8, or a first line ended by a lone LF) is matched on whole styled lines.
      {"LF, on a line's third row", "hay\n" + std::string(170, '.') + "needle\n", Holds},
      {"LF, across a row's end", std::string(76, '.') + "needle\n", Holds},
      {"LF, split by a colour change", "hay\na \x1b[1mnee\x1b[0mdle\n", Holds},
      {"LF, its start taken by an escape", "\x1b[needle\n", HoldsNot},
      {"LF, ending at the 632nd cell", std::string(626, '.') + "needle\n", Holds},
      {"LF, past the 632nd cell", std::string(627, '.') + "needle\n", HoldsNot},
      {"LF, within the bytes a line is read to", repeated("\x1b[0m", 2000) + "needle\n", Holds},
      {"LF, past the bytes a line is read to", repeated("\x1b[0m", 2048) + "needle\n", HoldsNot},
      {"UTF-8 wraps too", crlfLines({std::string(74, '.') + "caf\xc3\xa9 needle"}), Holds},
      {"CR LF keeps escapes as bytes", crlfLines({"a \x1b[1mnee\x1b[0mdle"}), HoldsNot},
      // Long enough to be split into stretches where the readers may split a chapter.
      {"on the last of many lines", repeated("hay\r\n", 400) + "needle\r\n", Holds},
      {"on the first of many lines", "needle\r\n" + repeated("hay\r\n", 400), Holds},
      {"none in many lines", repeated("hay\r\n", 400), HoldsNot},
      {"Ctrl-Z early, a match far after", "hay\r\n\x1a" + repeated("hay\r\n", 400) + "needle\r\n",
       HoldsNot},
      {"Ctrl-Z right after a match far in",
       repeated("hay\r\n", 400) + "needle\r\n\x1a" + repeated("hay\r\n", 400), Holds},
      {"scrambled, far in", scrambledLines([] {
         std::vector<std::string> lines(400, "hay");
         lines.emplace_back("the needle");
         return lines;
       }()),
       Holds},
      {"LF, far in, split by a colour change", repeated("hay\n", 400) + "a nee\x1b[0mdle\n", Holds},
      {"LF, far in, past the 632nd cell",
       repeated("hay\n", 400) + std::string(627, '.') + "needle\n", HoldsNot},
      {"long line across stretches", "hay\r\n" + std::string(3000, '.') + "needle\r\n", HoldsNot},
  };
}

struct ReaderCount {
  const char* name;
  std::size_t readers;
  // Small, so that the chapters above are split as a long one is.
  std::uint64_t minStretch = text::StretchReaders::MIN_STRETCH;
};

class ScanAheadReaders : public ::testing::TestWithParam<ReaderCount> {};

TEST_P(ScanAheadReaders, AnswerAsTheMainThreadWould) {
  TempDir dir;
  const std::vector<Chapter> list = chapters();
  std::vector<std::string> paths;
  for (const Chapter& c : list) {
    const std::string file = rowName(c.name) + ".TXT";
    paths.push_back(c.contents.empty() ? dir.file(file) : dir.write(file, c.contents));
  }
  const NoBreaks breaks;
  const viewer::PhraseMatcher matcher = matcherOf(NEEDLE);
  ScanAhead ahead(paths, matcher, breaks, base::Decompressor::LIBRARY, GetParam().readers,
                  GetParam().minStretch);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Chapter& c = list[i];
    SCOPED_TRACE(c.name);
    // The main thread's own read, for the same answer.
    text::TextFile file;
    const bool opens = !file.open(paths[i]).failed();
    EXPECT_EQ(opens, c.outcome != ScanAhead::Outcome::Missing);
    if (opens) {
      EXPECT_EQ(viewer::fileHolds(file, matcher), c.outcome == ScanAhead::Outcome::Holds);
    }
    EXPECT_EQ(ahead.opened(i) == ScanAhead::Outcome::Missing, !opens);
    EXPECT_EQ(ahead.read(i), c.outcome);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ScanAheadReaders,
                         ::testing::Values(ReaderCount{"one reader", 1},
                                           ReaderCount{"three readers", 3},
                                           ReaderCount{"one a core", 0},
                                           ReaderCount{"more than there are files", 64},
                                           ReaderCount{"one reader, chapters split", 1, 16},
                                           ReaderCount{"three readers, chapters split", 3, 64},
                                           ReaderCount{"one a core, chapters split", 0, 7}),
                         RowName());

// A break is seen by the readers between chunks: they give up, and what they had not read is
// left to the caller (who ends the program).
TEST(ScanAheadBreak, StopsEveryReaderWithinAChunk) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) {
    paths.push_back(dir.write("LONG" + std::to_string(i) + ".TXT", "x"));
    std::filesystem::resize_file(paths.back(), std::uintmax_t{64} << 20);  // sparse: no disk
  }
  // The break comes once every reader has taken its file.
  struct CountedBreak final : base::BreakCheck {
    mutable std::atomic<int> asked = 0;
    [[nodiscard]] bool breakPending() const override { return ++asked > 4; }
    void checkBreak() const override {}
  } breaks;
  const viewer::PhraseMatcher matcher = matcherOf("Y");
  ScanAhead ahead(paths, matcher, breaks, base::Decompressor::LIBRARY, 4);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(ahead.read(i), ScanAhead::Outcome::GaveUp);
  }
  // Once before its file, and once a chunk for each reader and each stretch reader a long file
  // is split over: a reader that read on would ask at every one of its file's 2,048 chunks.
  EXPECT_LE(breaks.asked.load(), 4 + (4 + static_cast<int>(text::StretchReaders::MAX_READERS)) * 2);
}

}  // namespace
}  // namespace quire::testing
