// Sound cues, message lines, the screen stack and the toolkit's defaults.
#include "toolkit/toolkit.h"

#include <gtest/gtest.h>

#include <numeric>

#include "support/doubles.h"

namespace quire::toolkit {
namespace {

using testing::cellAttribute;
using testing::rowText;
using testing::trimmed;

// Runs a toolkit against a virtual clock, a scripted terminal and a recording tone device, so that
// cues, message lines, the screen stack and the defaults are checked without waiting or making a
// noise. The terminal and the tone share the one clock, which is how the length of a cue can be
// read from the recorded changes. The members stand in the order they depend on each other: the
// clock, the doubles that take it, then the toolkit that takes all three. Google Test builds a new
// fixture for each test, but rows looped over inside one test share it and must reset what they
// count.
struct ToolkitTest : ::testing::Test {
  testing::VirtualClock clock;
  testing::ScriptedTerminal terminal{clock};
  testing::RecordingTone tone{clock};
  Toolkit kit{{terminal, clock, tone, true}};
};

// The cue is a pointer to a member of Sound, called on the fixture's own toolkit. The steps count
// the tones that sound, without the change that turns the tone off at the end.
struct CueCase {
  const char* name;
  void (Sound::*cue)();
  unsigned steps;
  unsigned firstHz, lastHz;
  std::uint64_t totalMs;
};

TEST_F(ToolkitTest, CueStepTables) {
  const CueCase cases[] = {
      {"click", &Sound::clickSound, 1, 200, 200, 10},
      {"chime", &Sound::foundChime, 3, 1000, 4000, 240},
      {"rising", &Sound::risingSweep, 60, 100, 6000, 168},
      {"falling", &Sound::fallingSweep, 60, 6000, 100, 141},
  };
  for (const CueCase& c : cases) {
    tone.changes.clear();
    const std::uint64_t start = clock.nowMs();
    (kit.sound.*c.cue)();
    // One change a step and one for the silence: the chime's 3 steps make 4 changes. This is an
    // ASSERT because the indexes below reach into the list.
    ASSERT_EQ(tone.changes.size(), c.steps + 1) << c.name;
    EXPECT_EQ(tone.changes.front().hz, c.firstHz) << c.name;
    EXPECT_EQ(tone.changes[c.steps - 1].hz, c.lastHz) << c.name;
    EXPECT_EQ(tone.changes.back().hz, 0U) << c.name << " ends with the tone off";
    EXPECT_EQ(tone.changes.back().time - start, c.totalMs) << c.name;
  }
  // The falling sweep is not the rising one reversed: its lowest steps are 2 ms, not 5.
  tone.changes.clear();
  kit.sound.fallingSweep();
  // Steps fill indexes 0 to 59 and index 60 is the silence, so the difference is how long the last
  // and lowest step sounds.
  EXPECT_EQ(tone.changes[60].time - tone.changes[59].time, 2U);
  tone.changes.clear();
  kit.sound.risingSweep();
  EXPECT_EQ(tone.changes[1].time - tone.changes[0].time, 5U);
}

// Cues nobody would hear take no time: with the sound off the device is not even looked for; in a
// "sound on" book on a machine without one, it is asked once a cue, not once a step.
TEST_F(ToolkitTest, CuesThatCannotBeHeardTakeNoTime) {
  struct Case {
    const char* name;
    bool soundOn;
    bool device;
    int readyAsked;
  };
  for (const Case& c : {Case{"sound off", false, true, 0}, Case{"no device", true, false, 4}}) {
    SCOPED_TRACE(c.name);
    kit.sound.soundOn = c.soundOn;
    tone.present = c.device;
    // The counter lives in the fixture and would carry the first row's count into the second.
    tone.readyAsked = 0;
    const std::uint64_t start = clock.nowMs();
    kit.sound.clickSound();
    kit.sound.foundChime();
    kit.sound.risingSweep();
    kit.sound.fallingSweep();
    EXPECT_TRUE(tone.changes.empty());
    EXPECT_EQ(clock.nowMs(), start);
    EXPECT_EQ(tone.readyAsked, c.readyAsked);
  }
}

TEST_F(ToolkitTest, MeasuringMessageLines) {
  MessageLines& m = kit.messages;
  struct Case {
    std::vector<std::pair<int, std::string>> lines;
    bool centre;
    int count, width;
    std::vector<std::pair<int, std::string>> after;
  };
  const Case cases[] = {
      {{{1, std::string(10, 'a')}, {2, std::string(20, 'b')}, {3, std::string(5, 'c')}},
       false,
       3,
       20,
       {}},
      {{{1, "abc"}, {3, "abcde"}}, false, 3, 5, {{2, ""}}},
      {{{1, "abc"}, {3, "abcde"}}, true, 3, 5, {{1, " abc "}, {2, "     "}}},
      {{{1, "ab"}, {2, "abcde"}}, true, 2, 5, {{1, " ab  "}}},
      {{}, false, 1, 0, {}},
      {{{22, std::string(80, 'x')}}, false, 22, 76, {{22, std::string(76, 'x')}}},
  };
  for (const Case& c : cases) {
    m.clearMessages();
    m.centreMessages = c.centre;
    for (const auto& [n, text] : c.lines) m.set(n, text);
    m.measureMessages();
    EXPECT_EQ(m.messageCount, c.count);
    EXPECT_EQ(m.messageWidth, c.width);
    for (const auto& [n, text] : c.after) EXPECT_EQ(m.line(n).view(), text) << "line " << n;
  }
}

TEST_F(ToolkitTest, PushChangePopRestoresEveryCellAndTheCursor) {
  kit.initToolkit();
  kit.console.writeText("under the box");
  kit.console.moveCursor(7, 3);
  const terminal::CellBytes before = kit.console.cellBuffer();
  kit.screens.pushScreen();
  kit.console.setBackground(2);
  kit.console.clearWindow();
  kit.console.writeText("box");
  kit.messages.set(1, "text");
  kit.messages.messageCount = 1;
  kit.screens.popScreen();
  EXPECT_EQ(kit.console.cellBuffer(), before);
  EXPECT_EQ(kit.console.cursorColumn(), 7);
  EXPECT_EQ(kit.console.cursorRow(), 3);
  EXPECT_EQ(kit.messages.messageCount, 0);
  EXPECT_TRUE(kit.messages.line(1).empty());
  EXPECT_EQ(kit.screens.screenDepth(), 0);
}

TEST_F(ToolkitTest, SnapshotCursorIsRelativeToItsWindow) {
  // The window is row 25 alone, so the cursor's row 1 is the screen's bottom row. A snapshot kept
  // in screen coordinates would bring back row 25 instead of 1.
  kit.console.setWindow(1, 25, 80, 25);
  kit.console.moveCursor(5, 1);
  kit.screens.pushScreen();
  kit.console.setWindow(1, 1, 80, 25);
  kit.console.moveCursor(9, 9);
  kit.screens.popScreen();
  EXPECT_EQ(kit.console.cursorColumn(), 5);
  EXPECT_EQ(kit.console.cursorRow(), 1);
}

TEST_F(ToolkitTest, TenDeepThenTheEleventhPushIsIgnored) {
  // The number is written before the push, so snapshot n holds the digits of 1 to n; the 11 is on
  // the screen but in no snapshot.
  for (int i = 1; i <= 11; ++i) {
    kit.console.writeText(std::to_string(i));
    kit.screens.pushScreen();
  }
  EXPECT_EQ(kit.screens.screenDepth(), 10);
  // The pop answering the ignored push restores the tenth snapshot.
  kit.screens.popScreen();
  EXPECT_EQ(trimmed(rowText(kit.console.cellBuffer(), 1)).substr(0, 11), "12345678910");
  for (int i = 9; i >= 1; --i) {
    kit.screens.popScreen();
    std::string expect;
    for (int k = 1; k <= i; ++k) expect += std::to_string(k);
    EXPECT_EQ(trimmed(rowText(kit.console.cellBuffer(), 1)), expect);
  }
  EXPECT_EQ(kit.screens.screenDepth(), 0);
  // A pop on an empty stack leaves the screen and only empties the messages.
  const terminal::CellBytes before = kit.console.cellBuffer();
  kit.messages.set(2, "left over");
  kit.screens.popScreen();
  EXPECT_EQ(kit.console.cellBuffer(), before);
  EXPECT_TRUE(kit.messages.line(2).empty());
  EXPECT_EQ(kit.screens.screenDepth(), 0);
}

TEST_F(ToolkitTest, InitToolkitDefaults) {
  // These values differ from the defaults, so the checks below fail if initToolkit leaves one as
  // it was.
  kit.sound.soundOn = false;
  kit.messages.centreMessages = true;
  kit.messages.set(4, "x");
  kit.colours.textFg = 3;
  kit.initToolkit();
  EXPECT_TRUE(kit.sound.soundOn);
  EXPECT_FALSE(kit.messages.centreMessages);
  EXPECT_EQ(kit.messages.messageCount, 0);
  EXPECT_TRUE(kit.messages.line(4).empty());
  EXPECT_EQ(kit.colours.textFg, 15);
  EXPECT_EQ(kit.colours.textBg, 1);
  EXPECT_EQ(kit.colours.highlightBg, 7);
  for (int r = 1; r <= 25; ++r) {
    // The high half of the attribute is the background, 1, and the low half the foreground, 15.
    EXPECT_EQ(cellAttribute(kit.console.cellBuffer(), 80, r), 0x1F);
  }
  EXPECT_EQ(kit.console.cursorColumn(), 1);
  EXPECT_EQ(kit.console.cursorRow(), 1);
}

TEST_F(ToolkitTest, CursorShapes) {
  kit.hideCursor();
  EXPECT_FALSE(kit.console.cursorVisible());
  kit.showCursor();
  EXPECT_TRUE(kit.console.cursorVisible());
}

TEST_F(ToolkitTest, ClearScreenUsesTheTextColours) {
  kit.colours.textFg = 271;  // reaches the console as 15
  kit.colours.textBg = 4;
  // A window of four cells in the middle: the corners checked below lie outside it, so the
  // clearing must not stop at its edges.
  kit.console.setWindow(3, 3, 4, 4);
  kit.clearScreen();
  EXPECT_EQ(cellAttribute(kit.console.cellBuffer(), 1, 1), 0x4F);
  EXPECT_EQ(cellAttribute(kit.console.cellBuffer(), 80, 25), 0x4F);
}

}  // namespace
}  // namespace quire::toolkit
