// The break key during long file work: every loop that reads on and on stops within a chunk of
// the file once a break arrives, and the program ends the way any break ends it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "support/rows.h"
#include "support/scenario.h"
#include "toolkit/program_end.h"

namespace quire::testing {
namespace {

// Far more than the reader takes in one go, so that work that went on to the end shows.
constexpr std::uintmax_t HUGE_LINE = std::uintmax_t{32} << 20;
constexpr std::uint64_t ONE_CHUNK = std::uint64_t{1} << 20;

// Short lines, then one line of zeros (sparse, so it costs no disk) to the end of the file.
std::string writeChapter(const TempDir& dir, int shortLines) {
  std::string path = dir.write("chapter.txt", numberedLines(shortLines));
  std::filesystem::resize_file(path, std::filesystem::file_size(path) + HUGE_LINE);
  return path;
}

struct BreakCase {
  const char* name;
  int shortLines;  // before the huge line: 30 puts it in the first window, 450 after it
  bool opened;     // the chapter is open at its first page before the break comes
  // Sets up when the break comes (the scenario's terminal is at hand), then does the work.
  std::function<void(Scenario&, shell::Program&, const std::string& path)> work;
};

const auto atOnce = [](Scenario& s) { s.terminal.breakWhen(SIGTERM, [] { return true; }); };

std::vector<BreakCase> breakCases() {
  return {
      {"opening a chapter", 30, false,
       [](Scenario& s, shell::Program& p, const std::string& path) {
         // Once its first page is up, while the rest of the window is read.
         s.terminal.breakWhen(SIGTERM, [&s] { return frameShows(s.terminal.screen, "line 24"); });
         (void)p.viewer.openChapter(path);
       }},
      {"End", 450, true,
       [](Scenario& s, shell::Program& p, const std::string&) {
         atOnce(s);
         p.window.slideToEnd();
       }},
      {"a slide forward", 450, true,
       [](Scenario& s, shell::Program& p, const std::string&) {
         atOnce(s);
         p.window.landOn(376);
         p.window.slideForward();
       }},
      {"find", 450, true,
       [](Scenario& s, shell::Program& p, const std::string&) {
         atOnce(s);
         p.toolkit.input.answer = "NOWHERE";
         p.viewer.finder.findNext();
       }},
      {"the seek to a line", 450, true,
       [](Scenario& s, shell::Program& p, const std::string&) {
         atOnce(s);
         p.window.setCurrentLine(1'000'000);
         p.viewer.seekToLine(false);
       }},
      {"global search", 450, true,
       [](Scenario& s, shell::Program& p, const std::string&) {
         p.book.chapter(1).title = "Long";
         p.book.chapter(1).fileName = "chapter.txt";
         p.book.chapter(2).title = "QUIT";
         p.book.chapterCount = 2;
         for (const char c : std::string_view("nowhere\r")) s.terminal.after(60).key(c);
         s.terminal.breakWhen(SIGTERM, [&s] { return frameShows(s.terminal.screen, "Searching"); });
         p.viewer.search.globalSearch();
       }},
      {"printing", 450, true,
       [](Scenario& s, shell::Program& p, const std::string&) {
         s.terminal.after(60).key('y');
         s.terminal.breakWhen(SIGTERM, [&s] { return s.printer.jobs > 0; });
         p.viewer.printer.printChapter();
       }},
  };
}

class BreakDuringFileWork : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BreakDuringFileWork, EndsTheProgramWithinAChunk) {
  const BreakCase& c = GetParam();
  Scenario s;
  const std::string path = writeChapter(s.dir, c.shortLines);
  const WorkingFolder here(s.dir.path());
  shell::Program& p = s.build();
  p.toolkit.sound.soundOn = false;
  if (c.opened) Scenario::openAtFirstPage(p, path);
  int signal = 0;
  try {
    c.work(s, p, path);
  } catch (const toolkit::ProgramEnd& end) {
    signal = end.signal;
  }
  EXPECT_EQ(signal, SIGTERM) << "the work ended without the break";
  EXPECT_LT(p.window.chapterFile().tell(), 2 * ONE_CHUNK) << "the work went on after the break";
  EXPECT_TRUE(s.printer.printed.empty()) << "a print cut short prints nothing";
}

INSTANTIATE_TEST_SUITE_P(Rows, BreakDuringFileWork, ::testing::ValuesIn(breakCases()), RowName());

// A book file may be as large as any chapter: its read stops for a break too.
TEST(BreakDuringFileWork, TheBookReadEndsWithoutABook) {
  Scenario s;
  const std::string path = s.dir.write("book.cfg", "N\r\n");
  std::filesystem::resize_file(path, HUGE_LINE);  // a title line without end
  shell::Program& p = s.build();
  atOnce(s);
  int signal = 0;
  try {
    p.loadConfig(path);
  } catch (const toolkit::ProgramEnd& end) {
    signal = end.signal;
  }
  EXPECT_EQ(signal, SIGTERM);
  EXPECT_FALSE(p.book.configLoaded);
}

}  // namespace
}  // namespace quire::testing
