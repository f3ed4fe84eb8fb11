// A UTF-8 chapter through the viewer, global search and printing: everywhere the cells the screen
// shows, wrapped at 79 characters, not bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scenario.h"

namespace quire::testing {
namespace {

std::string repeated(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::string E_ACUTE = "\xC3\xA9";
// "café ½ ─┐" as UTF-8, and as the cells that show it.
const std::string LINE = "caf\xC3\xA9 \xC2\xBD \xE2\x94\x80\xE2\x94\x90";
const std::string CELLS = "caf\x82 \xAB \xC4\xBF";

struct Utf8Chapter : ::testing::Test {
  Utf8Chapter() {
    s.terminal.keepFrames = true;
    p.toolkit.sound.soundOn = false;
  }
  void open(const std::string& text) {
    Scenario::openAtFirstPage(p, s.dir.write("chapter.txt", text));
  }
  Scenario s;
  shell::Program& p = s.build();
};

TEST_F(Utf8Chapter, ViewerShowsTheCellsWrappedAt79Characters) {
  open(crlfLines({LINE, repeated(E_ACUTE, 100), "\xEF\xBF\xBD end"}));
  const terminal::CellBytes& page = s.terminal.screen;
  EXPECT_EQ(trimmed(rowText(page, 1)), CELLS);
  EXPECT_EQ(rowText(page, 2), std::string(79, '\x82') + "\xAF");
  EXPECT_EQ(trimmed(rowText(page, 3)), std::string(21, '\x82'));
  EXPECT_EQ(trimmed(rowText(page, 4)), "\xFE end");
}

TEST_F(Utf8Chapter, ByteOrderMarkIsNotShown) {
  open("\xEF\xBB\xBF" + crlfLines({"first", "second"}));
  EXPECT_EQ(trimmed(rowText(s.terminal.screen, 1)), "first");
}

// A UTF-8 chapter reads as Linux text: a long line prints wrapped, as the page shows it.
TEST_F(Utf8Chapter, PrintingSendsTheCells) {
  open(crlfLines({LINE, repeated(E_ACUTE, 100)}));
  s.terminal.after(60).key('y');
  p.viewer.printer.printChapter();
  EXPECT_EQ(s.printer.printed,
            (std::vector<std::string>{CELLS, std::string(79, '\x82'), std::string(21, '\x82')}));
}

TEST(Utf8GlobalSearch, SeesWholeLines) {
  Scenario s;
  // A UTF-8 chapter reads as Linux text, which wraps: a needle past the 79th character is seen.
  s.dir.write("EDGE.TXT", crlfLines({repeated(E_ACUTE, 73) + "needle"}));
  s.dir.write("CUT.TXT", crlfLines({repeated(E_ACUTE, 74) + "needle"}));
  s.dir.write("OPEN.TXT", crlfLines({"open"}));
  s.dir.write(
      "book.cfg",
      crlfLines({"N",    "Title",    "15",   "1", "15",       "2",    "0",        "7",   "14",
                 "0",    "",         "",     "",  "no sound", "Edge", "EDGE.TXT", "Cut", "CUT.TXT",
                 "Open", "OPEN.TXT", "QUIT", "",  "FALSE",    "1",    "0"}));
  const WorkingFolder inFolder(s.dir.path());
  shell::Program& p = s.build();
  p.loadConfig("book.cfg");
  s.terminal.keepFrames = true;
  p.viewer.currentChapter = 3;
  for (const char* key : {"g", "n", "e", "e", "d", "l", "e", "\r", "c", "c"}) {
    s.terminal.after(60).bytes(key);
  }
  p.viewer.openChapter("OPEN.TXT");
  EXPECT_TRUE(s.terminal.scriptEmpty());
  const auto shown = [&](std::string_view text) {
    for (const terminal::CellBytes& f : s.terminal.frames) {
      if (frameShows(f, text)) return true;
    }
    return false;
  };
  EXPECT_TRUE(shown("Searching Cut"));
  EXPECT_TRUE(shown("Match found in Edge"));
  EXPECT_TRUE(shown("Match found in Cut"));
}

}  // namespace
}  // namespace quire::testing
