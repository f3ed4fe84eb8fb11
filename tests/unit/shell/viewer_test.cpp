// The viewer driven by keys and the mouse through whole single-file runs.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

#include "support/scenario.h"

namespace quire::testing {
namespace {

// Bytes a terminal sends for each key name the tests use. type() sends a name missing from here as
// its own bytes, so "q" or "\x1b[FJ" can stand in a script directly. A new name must therefore not
// equal text that some test means to type literally.
const std::map<std::string, std::string>& keyBytes() {
  static const std::map<std::string, std::string> keys = {
      {"Up", "\x1b[A"},    {"Down", "\x1b[B"},  {"Right", "\x1b[C"}, {"Left", "\x1b[D"},
      {"PgUp", "\x1b[5~"}, {"PgDn", "\x1b[6~"}, {"Home", "\x1b[H"},  {"End", "\x1b[F"},
      {"Enter", "\r"},     {"Esc", "\x1b"},     {"F7", "\x1b[18~"},  {"F1", "\x1bOP"},
      {"^E", "\x05"},      {"^X", "\x18"},      {"^R", "\x12"},      {"^K", "\x0b"},
      {"^Q", "\x11"},      {"^C", "\x03"},      {"^F", "\x06"},      {"AltN", "\x1bn"},
  };
  return keys;
}

// Each key is typed after the previous one was taken, as a person types.
void type(ScriptedTerminal& t, const std::vector<std::string>& keys) {
  // Both lookups go to the one static map, so comparing the iterator with end() is valid. A
  // misspelt name is not reported: its letters are typed instead.
  for (const std::string& k : keys) {
    const auto it = keyBytes().find(k);
    t.after(60).bytes(it != keyBytes().end() ? it->second : k);
  }
}

std::vector<std::string> times(int n, const std::string& key) {
  return std::vector<std::string>(static_cast<std::size_t>(n), key);
}

// Joins key lists. The left side is a copy, which is extended and returned. A braced list cannot
// be an operand of +, which is why the cases spell out std::vector<std::string>{...}.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct MoveCase {
  const char* name;
  int lines;
  std::vector<std::string> keys;
  int currentLine;
  int firstRowLine;  // chapter line shown in row 1; 0: row 1 blank
  int currentSlot;
};

TEST(ViewerTest, Moves) {
  const MoveCase cases[] = {
      {"first page", 30, {}, 24, 1, 24},
      {"down to the end", 30, times(6, "Down"), 30, 7, 30},
      {"down past the end", 30, times(7, "Down"), 30, 7, 30},
      {"enter at the last line", 30, times(6, "Down") + std::vector<std::string>{"Enter"}, 30, 7,
       30},
      {"page down near the end", 30, {"PgDn"}, 30, 7, 30},
      {"page up from 40", 1000, times(16, "Down") + std::vector<std::string>{"PgUp"}, 24, 1, 24},
      {"page up from 48", 1000, times(24, "Down") + std::vector<std::string>{"PgUp"}, 25, 2, 25},
      {"down from slot 375 slides", 1000, times(15, "PgDn") + times(7, "Down"), 376, 353, 76},
      {"up from 325 slides back", 1000,
       times(15, "PgDn") + times(7, "Down") + times(2, "PgUp") + times(6, "Up"), 324, 301, 324},
      {"page up at slot 30 slides back", 1000,
       times(15, "PgDn") + times(7, "Down") + times(3, "PgUp"), 324, 301, 324},
      {"end", 1000, {"End"}, 1000, 977, 100},
      {"home after end", 1000, {"End", "Home"}, 24, 1, 24},
      {"ctrl-Q C is end", 1000, {"^Q", "C"}, 1000, 977, 100},
      {"ctrl-Q c is end", 1000, {"^Q", "c"}, 1000, 977, 100},
      {"ctrl-Q ctrl-R is home", 1000, {"End", "^Q", "^R"}, 24, 1, 24},
      {"ctrl-Q r is home", 1000, {"End", "^Q", "r"}, 24, 1, 24},
      {"ctrl-X ctrl-X ctrl-E", 1000, {"^X", "^X", "^E"}, 25, 2, 25},
      {"ctrl-R is page up", 1000, {"PgDn", "PgDn", "^R"}, 47, 24, 47},
      // H, h and g are a pager's keys now (see pager_keys_test.cpp).
      {"plain letters do nothing", 1000, {"PgDn", "I", "O", "i", "o", "x"}, 47, 24, 47},
      {"ctrl-Q ctrl-C is end", 1000, {"^Q", "^C"}, 1000, 977, 100},
      // After Ctrl-K or Ctrl-Q the next key acts only as an extended key, a digit or J.
      {"ctrl-K then an arrow is the arrow", 1000, {"^K", "Down"}, 25, 2, 25},
      {"ctrl-Q then an arrow is the arrow", 1000, {"PgDn", "^Q", "Up"}, 46, 23, 46},
      {"ctrl-K ctrl-Q C is end", 1000, {"^K", "^Q", "C"}, 1000, 977, 100},
      {"ctrl-K then Q stays in the chapter", 1000, {"PgDn", "^K", "q", "Down"}, 48, 25, 48},
      {"ctrl-K then ctrl-E moves nothing", 1000, {"PgDn", "^K", "^E"}, 47, 24, 47},
      {"ctrl-Q then ctrl-X moves nothing", 1000, {"PgDn", "^Q", "^X"}, 47, 24, 47},
      {"ctrl-Q then ctrl-K is no prefix", 1000, {"PgDn", "^Q", "^K", "X", "Down"}, 48, 25, 48},
      // A key typed with End counts after it: J or j shows the help, which Up closes.
      {"J typed with End shows the help", 1000, {"\x1b[FJ", "Up"}, 1000, 977, 100},
      {"j typed with End shows the help", 1000, {"\x1b[Fj", "Up"}, 1000, 977, 100},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.dir.write("chapter.txt", numberedLines(c.lines));
    s.terminal.keepFrames = true;
    // The closing Esc leaves the chapter, so that run() returns.
    type(s.terminal, c.keys + std::vector<std::string>{"Esc"});
    ASSERT_EQ(s.run({"chapter.txt"}), 0);
    // Keys left over would mean the viewer closed before the script was through, and the position
    // below would then prove little.
    EXPECT_TRUE(s.terminal.scriptEmpty());
    // The program outlives run(), so its window can still be asked where the reader stood.
    const viewer::LineWindow& w = s.program->window;
    EXPECT_EQ(w.currentLine(), c.currentLine);
    EXPECT_EQ(w.currentSlot(), c.currentSlot);
    const terminal::CellBytes& page = lastPage(s.terminal);
    // Rows 1 and 24 are both checked on the screen, so a window with the right numbers but a stale
    // page still fails.
    EXPECT_EQ(trimmed(rowText(page, 1)), "line " + std::to_string(c.firstRowLine));
    EXPECT_EQ(trimmed(rowText(page, 24)), "line " + std::to_string(c.currentLine));
  }
}

TEST(ViewerTest, EndSlidesThreeTimesToTheLastLine) {
  Scenario s;
  s.dir.write("chapter.txt", numberedLines(1000));
  type(s.terminal, {"End", "Esc"});
  ASSERT_EQ(s.run({"chapter.txt"}), 0);
  const viewer::LineWindow& w = s.program->window;
  EXPECT_EQ(w.lastSlot(), 100);
  EXPECT_EQ(w.linesConsumed(), 1300) << "offset 900";
  EXPECT_FALSE(w.hasLaterLines());
}

TEST(ViewerTest, ShortAndEmptyChapters) {
  for (const char* key : {"Up", "Down", "PgUp", "PgDn", "Home", "End"}) {
    SCOPED_TRACE(key);
    Scenario s;
    s.dir.write("short.txt", numberedLines(10));
    s.terminal.keepFrames = true;
    type(s.terminal, {key, "Esc"});
    ASSERT_EQ(s.run({"short.txt"}), 0);
    EXPECT_EQ(s.program->window.currentLine(), 10);
    const terminal::CellBytes& page = lastPage(s.terminal);
    EXPECT_EQ(trimmed(rowText(page, 1)), "line 1");
    EXPECT_EQ(trimmed(rowText(page, 10)), "line 10");
    EXPECT_EQ(trimmed(rowText(page, 11)), "");
  }
  Scenario s;
  // A chapter holding nothing but this marker line shows no text at all, and neither Down nor End
  // may bring the marker onto the page.
  s.dir.write("marker.txt", "XjjX\r\n");
  s.terminal.keepFrames = true;
  type(s.terminal, {"Down", "End", "Esc"});
  ASSERT_EQ(s.run({"marker.txt"}), 0);
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(trimmed(rowText(lastPage(s.terminal), r)), "");
}

TEST(ViewerTest, MouseSteps) {
  struct Case {
    const char* name;
    std::function<void(ScriptedTerminal&)> gestures;
    int currentLine;
  };
  const Case cases[] = {
      {"up three cells", [](auto& t) { t.after(60).mouseMove(41, 10); }, 46},
      {"up two cells is not enough", [](auto& t) { t.after(60).mouseMove(41, 11); }, 47},
      {"down three cells", [](auto& t) { t.after(60).mouseMove(41, 16); }, 48},
      {"wheel down twice",
       [](auto& t) {
         t.after(60).wheel(false, 41, 13);
         t.after(60).wheel(false, 41, 13);
       },
       49},
      {"wheel up", [](auto& t) { t.after(60).wheel(true, 41, 13); }, 46},
      {"sideways does nothing", [](auto& t) { t.after(60).mouseMove(70, 13); }, 47},
      {"left click is a line down",
       [](auto& t) {
         t.after(60).mousePress(0, 41, 13);
         t.after(20).mouseRelease(0, 41, 13);
       },
       48},
      // A held button repeats as a held key does: 500 ms, then a line each 33 ms.
      {"a slow click is one line",
       [](auto& t) {
         t.after(60).mousePress(0, 41, 13);
         t.after(450).mouseRelease(0, 41, 13);
       },
       48},
      {"held for two seconds",
       [](auto& t) {
         // The press itself moves one line. Repeats start at 500 ms and come each 33 ms, so by
         // 2000 ms there are 1 + 1500 / 33 = 46 of them, and the reader is at 47 + 1 + 46 = 94.
         t.after(60).mousePress(0, 41, 13);
         t.after(2000).mouseRelease(0, 41, 13);
       },
       47 + 1 + 46},
      {"held while the pointer wobbles",
       [](auto& t) {
         t.after(60).mousePress(0, 41, 13);
         // The pointer swings between columns 41 and 42 for 20 * 50 = 1000 ms. With the last 1000
         // ms the hold is again two seconds, so the count must match the steady hold.
         for (int i = 0; i < 20; ++i) t.after(50).mouseMove(41 + i % 2, 13);
         t.after(1000).mouseRelease(0, 41, 13);
       },
       47 + 1 + 46},
      {"a key typed during a hold ends its repeats, as on a keyboard",
       [](auto& t) {
         t.after(60).mousePress(0, 41, 13);
         // By 600 ms the repeats at 500, 533, 566 and 599 ms have come, which makes four. The
         // button stays down for another 1400 ms, but no more lines may follow.
         t.after(600).key('x');
         t.after(1400).mouseRelease(0, 41, 13);
       },
       47 + 1 + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.dir.write("chapter.txt", numberedLines(1000));
    // Puts the pointer at a known cell before the program starts, as the reference that the
    // gestures are measured from.
    s.terminal.mouseMove(41, 13);
    type(s.terminal, {"PgDn"});
    c.gestures(s.terminal);
    type(s.terminal, {"Esc"});
    ASSERT_EQ(s.run({"chapter.txt"}), 0);
    EXPECT_EQ(s.program->window.currentLine(), c.currentLine);
  }
}

// No Esc is added here: each gesture must end the run by itself, with exit code 0 and the chapter
// file closed.
TEST(ViewerTest, WaysOut) {
  struct Case {
    const char* name;
    std::function<void(ScriptedTerminal&)> gestures;
  };
  const Case cases[] = {
      {"right button",
       [](auto& t) {
         t.after(60).mousePress(2, 41, 13);
         t.after(20).mouseRelease(2, 41, 13);
       }},
      {"both buttons",
       [](auto& t) {
         t.after(60).mousePress(0, 41, 13).mousePress(2, 41, 13);
         t.after(20).mouseRelease(0, 41, 13).mouseRelease(2, 41, 13);
       }},
      {"ctrl-K X",
       [](auto& t) {
         type(t, {"^K", "X"});
       }},
      {"ctrl-K ctrl-X",
       [](auto& t) {
         type(t, {"^K", "^X"});
       }},
      {"Q", [](auto& t) { type(t, {"q"}); }},
      {"Esc typed during a slide",
       [](auto& t) {
         // 24 + 15 * 23 + 6 = 375, the last slot before a slide. The next Down slides the window,
         // and the Esc comes in the same read, so it is already waiting while the slide is under
         // way.
         type(t, times(15, "PgDn") + times(6, "Down"));
         t.after(60).bytes("\x1b[B\x1b");  // the slide's drain keeps the Esc
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.dir.write("chapter.txt", numberedLines(1000));
    s.terminal.mouseMove(41, 13);
    c.gestures(s.terminal);
    EXPECT_EQ(s.run({"chapter.txt"}), 0);
    EXPECT_FALSE(s.program->window.chapterFile().isOpen());
  }
}

// The keys act on the colours and sound in the order typed. The highlight background goes from 7
// to 6 and the text background from 1 to 2. A cell attribute has the background in its high half,
// so white on colour 2 is 0x2F.
TEST(ViewerTest, ColourKeysAndSound) {
  Scenario s;
  s.dir.write("chapter.txt", numberedLines(100));
  type(s.terminal, {"F7", "T", "Right", "Esc"});
  s.terminal.keepFrames = true;
  ASSERT_EQ(s.run({"chapter.txt"}), 0);
  const toolkit::ColourScheme& colours = s.program->toolkit.colours;
  EXPECT_EQ(colours.highlightBg, 6) << "F7 lowers the highlight background";
  EXPECT_EQ(colours.textBg, 2) << "Right raises the text background";
  EXPECT_TRUE(s.program->toolkit.sound.soundOn) << "T switched the sound on";
  // The click of T was still silent; the Right arrow's click sounded.
  ASSERT_FALSE(s.tone.changes.empty());
  EXPECT_EQ(s.tone.changes.front().hz, 200U);
  // The new text colours show at once.
  EXPECT_EQ(cellAttribute(s.terminal.frames[s.terminal.frames.size() - 2], 1, 1), 0x2F);
}

TEST(ViewerTest, OutOfRangeTextColourComesIntoRangeAtTheFirstArrow) {
  Scenario s;
  const std::string path = s.dir.write("chapter.txt", numberedLines(100));
  shell::Program& p = s.build();
  // 20 lies outside the sixteen colours. The Down arrow must bring it to 0, not to the nearest
  // valid value, 15.
  p.toolkit.colours.textFg = 20;
  p.toolkit.colours.highlightBg = 0;
  p.toolkit.sound.soundOn = false;
  type(s.terminal, {"Down", "F7", "Esc"});
  p.viewer.openChapter(path);
  EXPECT_EQ(p.toolkit.colours.textFg, 0);
  EXPECT_EQ(p.toolkit.colours.highlightBg, 15) << "F7 from 0 wraps to 15";
}

TEST(ViewerTest, SeekToLine) {
  struct Case {
    int target;
    int currentSlot;
    std::int32_t consumed;
    int firstRowLine;
  };
  for (const Case& c : {Case{500, 200, 700, 477}, Case{10, 10, 400, 1}, Case{5000, 100, 1300, 977},
                        Case{0, 1, 400, 1}}) {
    SCOPED_TRACE(c.target);
    Scenario s;
    const std::string path = s.dir.write("chapter.txt", numberedLines(1000));
    shell::Program& p = s.build();
    p.toolkit.sound.soundOn = false;
    // The pending flag and the line set in the window together ask openChapter() to resume there,
    // so both must be set before the call.
    p.book.resumePending = true;
    p.window.setCurrentLine(c.target);
    s.terminal.keepFrames = true;
    type(s.terminal, {"Esc"});
    p.viewer.openChapter(path);
    EXPECT_EQ(p.window.currentSlot(), c.currentSlot);
    EXPECT_EQ(p.window.linesConsumed(), c.consumed);
    const terminal::CellBytes& page = s.terminal.frames.back();
    EXPECT_EQ(trimmed(rowText(page, 1)), "line " + std::to_string(c.firstRowLine));
    if (c.target == 10) {
      EXPECT_EQ(trimmed(rowText(page, 11)), "");
    }
  }
}

TEST(ViewerTest, AltDigitsReachTheAutoscrollTestOnTheSecondCode) {
  // Alt-N's second code is 49, "1": the dispatch starts autoscroll, whose first line moves at
  // once; Esc stops it and a second Esc, once it has stopped, leaves.
  Scenario s;
  s.dir.write("chapter.txt", numberedLines(100));
  type(s.terminal, {"AltN", "Esc"});
  // Leaves a pause between the two Escs: the first has to stop the autoscroll before the second
  // can leave the chapter.
  s.terminal.after(1000);
  type(s.terminal, {"Esc"});
  EXPECT_EQ(s.run({"chapter.txt"}), 0);
  EXPECT_EQ(s.program->window.currentLine(), 25);
}

TEST(ViewerTest, FileNotListedAndCannotRead) {
  {
    Scenario s;
    shell::Program& p = s.build();
    p.toolkit.sound.soundOn = false;
    s.terminal.keepFrames = true;
    // One key for the message, which waits for it before openChapter() returns.
    type(s.terminal, {"x"});
    EXPECT_EQ(p.viewer.openChapter(""), viewer::Opened::NotListed);
    bool shown = false;
    // All kept frames are searched, since the message need not be on the last one.
    for (const auto& f : s.terminal.frames) {
      shown = shown || trimmed(rowText(f, 11)).find("File not listed.") != std::string::npos;
    }
    EXPECT_TRUE(shown);
  }
  Scenario s;
  s.terminal.keepFrames = true;
  type(s.terminal, {"x"});
  // An unreadable file makes run() return 1, after its message has taken the one key in the
  // script.
  EXPECT_EQ(s.run({"missing.txt"}), 1);
  bool shown = false;
  for (const auto& f : s.terminal.frames) {
    for (int r = 1; r <= 25; ++r) {
      shown = shown ||
              trimmed(rowText(f, r)).find("CANNOT READ FILE: missing.txt") != std::string::npos;
    }
  }
  EXPECT_TRUE(shown);
  EXPECT_TRUE(s.terminal.scriptEmpty());
}

}  // namespace
}  // namespace quire::testing
