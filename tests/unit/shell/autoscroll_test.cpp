// Autoscroll on the virtual clock: delays take no real time, so every step's moment is exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/rows.h"
#include "support/scenario.h"

namespace quire::testing {
namespace {

// Input at a time in ms after the scrolling starts.
struct Event {
  std::uint64_t at;
  std::string bytes;
};

const std::string CLICK = "\x1b[<0;41;13M\x1b[<0;41;13m";

// A chapter of numbered lines open with the page at line 24, as the viewer has it when a digit
// comes; autoscroll is then called directly.
struct Reader {
  explicit Reader(int lines) {
    p.toolkit.initToolkit();
    p.toolkit.sound.soundOn = false;
    Scenario::openAtFirstPage(p, s.dir.write("chapter.txt", numberedLines(lines)));
    start = s.clock.nowMs();
  }
  void script(const std::vector<Event>& events) {
    for (const Event& e : events) s.terminal.at(start + e.at).bytes(e.bytes);
  }
  // Autoscroll started by the digit; the time in ms from the start to its return.
  std::uint64_t autoscroll(char digit) {
    p.toolkit.input.currentKey = toolkit::Key::character(static_cast<toolkit::KeyCode>(digit));
    p.viewer.scroller.autoscroll();
    return s.clock.nowMs() - start;
  }

  Scenario s;
  SpinGuard guard{s.terminal, s.clock};
  shell::Program p{shell::Platform{guard, s.clock, s.tone, s.runner, s.printer, true}};
  std::uint64_t start = 0;
};

struct SpeedCase {
  std::string name;
  int lines;
  char digit;
  std::vector<Event> events;
  int currentLine;
  std::uint64_t returnsAt;
  std::int16_t delay;
};

std::vector<SpeedCase> speedCases() {
  std::vector<SpeedCase> cases;
  // A line at once and one every ten units; a key is seen at the unit it arrives in, mid-line.
  const std::int16_t units[] = {500, 250, 120, 60, 30, 15, 8, 4, 2};
  for (int speed = 1; speed <= 9; ++speed) {
    const std::int16_t u = units[speed - 1];
    const auto at = static_cast<std::uint64_t>(15 * u);
    cases.push_back({"speed " + std::to_string(speed),
                     1000,
                     static_cast<char>('0' + speed),
                     {{at, " "}},
                     26,
                     at,
                     u});
  }
  const std::vector<SpeedCase> more = {
      {"a key just before a line's time stops it before that line",
       1000,
       '5',
       {{899, " "}},
       27,
       900,
       30},
      {"a key just after it comes after that line", 1000, '5', {{901, " "}}, 28, 930, 30},
      {"a second digit changes the speed and goes on at once",
       1000,
       '5',
       {{899, "2"}, {5899, " "}},
       29,
       5900,
       250},
      {"Alt-N counts as 1", 1000, '5', {{899, "\x1bn"}, {5899, " "}}, 28, 5900, 500},
      {"0 is no speed: it stops", 1000, '5', {{899, "0"}}, 27, 900, 30},
      {"a click does not stop it", 1000, '5', {{450, CLICK}, {899, " "}}, 27, 900, 30},
      {"a chapter of 10 lines moves nothing and waits", 10, '1', {{10000, "x"}}, 10, 10000, 500},
      {"at the end a click and a digit keep it waiting",
       30,
       '9',
       {{1000, CLICK}, {2000, "3"}, {3000, "x"}},
       30,
       3000,
       120},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

class AutoscrollSpeeds : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(AutoscrollSpeeds, SpeedsKeysAndTheEnd) {
  const SpeedCase& c = GetParam();
  Reader r(c.lines);
  r.script(c.events);
  EXPECT_EQ(r.autoscroll(c.digit), c.returnsAt);
  EXPECT_EQ(r.p.window.currentLine(), c.currentLine);
  EXPECT_EQ(r.p.viewer.scroller.autoscrollDelay, c.delay);
  EXPECT_EQ(r.p.toolkit.input.currentKey, toolkit::KEY_NONE);
  EXPECT_TRUE(r.s.terminal.scriptEmpty());
  const int bottomRow = std::min(c.lines, viewer::PAGE_ROWS);
  EXPECT_EQ(trimmed(rowText(r.s.terminal.screen, bottomRow)),
            "line " + std::to_string(c.currentLine));
}

INSTANTIATE_TEST_SUITE_P(Rows, AutoscrollSpeeds, ::testing::ValuesIn(speedCases()), RowName());

TEST(AutoscrollTest, RunsThroughThreeSlidesToTheTrueEnd) {
  Reader r(1000);
  r.s.terminal.keepFrames = true;
  r.script({{60000, " "}});
  EXPECT_EQ(r.autoscroll('9'), 60000U);
  const viewer::LineWindow& w = r.p.window;
  EXPECT_EQ(w.currentLine(), 1000);
  EXPECT_EQ(w.currentSlot(), 100);
  EXPECT_EQ(w.lastSlot(), 100);
  EXPECT_EQ(w.linesConsumed(), 1300);
  // The blinking notice comes up once for each slide, each time the page's next line is slot 376.
  int notices = 0;
  bool blinking = false;
  const auto& frames = r.s.terminal.frames;
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const bool now = (cellAttribute(frames[i], 1, 25) & 0x80) != 0;
    if (now && !blinking) {
      ++notices;
      EXPECT_EQ(trimmed(rowText(frames[i - 1], 24)), "line " + std::to_string(75 + 300 * notices));
    }
    blinking = now;
  }
  EXPECT_EQ(notices, 3);
  EXPECT_EQ(trimmed(rowText(frames.back(), 1)), "line 977");
  EXPECT_EQ(trimmed(rowText(frames.back(), 24)), "line 1000");
  EXPECT_EQ((cellAttribute(frames.back(), 1, 25) & 0x80), 0) << "the key line is back";
}

struct InViewerCase {
  const char* name;
  std::vector<Event> events;  // from the digit on; an Esc follows them all
  int currentLine;
};

// Whole runs: what the viewer does once autoscroll has handed the stopping key back.
class AutoscrollInTheViewer : public ::testing::TestWithParam<InViewerCase> {};

TEST_P(AutoscrollInTheViewer, InTheViewer) {
  const InViewerCase& c = GetParam();
  Scenario s;
  s.dir.write("chapter.txt", numberedLines(1000));
  constexpr std::uint64_t START = 10000;
  s.terminal.mouseMove(41, 13);
  for (const Event& e : c.events) s.terminal.at(START + e.at).bytes(e.bytes);
  s.terminal.at(START + 3000).bytes("\x1b");
  ASSERT_EQ(s.run({"chapter.txt"}), 0);
  EXPECT_TRUE(s.terminal.scriptEmpty()) << "the viewer was left early";
  EXPECT_EQ(s.program->window.currentLine(), c.currentLine);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AutoscrollInTheViewer,
    ::testing::Values(
        InViewerCase{"Space stops it and the page stays", {{0, "5"}, {750, " "}}, 27},
        InViewerCase{"the first Esc stops it, the second leaves", {{0, "5"}, {750, "\x1b"}}, 27},
        InViewerCase{"an arrow stops it without moving", {{0, "5"}, {750, "\x1b[A"}}, 27},
        InViewerCase{
            "a click meanwhile is not a line down after", {{0, "5"}, {450, CLICK}, {750, " "}}, 27},
        InViewerCase{"0 does not start it", {{0, "0"}}, 24}),
    RowName());

}  // namespace
}  // namespace quire::testing
