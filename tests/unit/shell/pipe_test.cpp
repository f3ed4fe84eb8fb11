// Standard input from a pipe that comes slowly, or never ends: what has come is shown at once,
// the keys work meanwhile, and End follows it. The pipe is the scripted terminal's own, written
// at the script's times, so that every page is the same on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/scenario.h"
#include "terminal/input_decoder.h"

namespace quire::testing {
namespace {

// A lone Esc is a key once this long has passed without the rest of a sequence.
constexpr std::uint64_t ESC_DELAY_MS = terminal::InputDecoder::DEFAULT_ESC_DELAY_MS;
constexpr std::string_view FOLLOWING = "                       Following the input; any key stops";

// "line a" to "line b", each ended by a LF, as a program's output.
std::string linesFrom(int a, int b) {
  std::string text;
  for (int i = a; i <= b; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

int runOnInput(Scenario& s, text::LineNumber topLine = 0) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(s.dir.path());
  s.program = std::make_unique<shell::Program>(
      shell::Platform{s.terminal, s.clock, s.tone, s.runner, s.printer, true});
  struct Back {
    std::filesystem::path to;
    ~Back() { std::filesystem::current_path(to); }
  } back{before};
  return s.program->run({}, {.topLine = topLine, .input = s.terminal.standardInput()});
}

// The first frame the test holds for, and when it was shown.
struct Shown {
  terminal::CellBytes frame;
  std::uint64_t at;
};
std::optional<Shown> firstFrame(const ScriptedTerminal& t,
                                const std::function<bool(const terminal::CellBytes&)>& wanted) {
  for (std::size_t i = 0; i < t.frames.size(); ++i) {
    if (wanted(t.frames[i])) return Shown{t.frames[i], t.frameTimes[i]};
  }
  return std::nullopt;
}

std::function<bool(const terminal::CellBytes&)> rowIs(int row, std::string_view text) {
  return [row, text = std::string(text)](const terminal::CellBytes& frame) {
    return trimmed(rowText(frame, row)) == text;
  };
}

TEST(PipeTest, TheFirstPageShowsAsSoonAsItsLinesHaveCome) {
  struct Case {
    const char* name;
    std::function<void(ScriptedTerminal&)> script;
    std::string firstTop;           // row 1 of the first page shown
    std::uint64_t firstShownAt;     // when it was shown
    std::vector<std::string> rows;  // the last page's rows, from row 1
  };
  for (const Case& c : {
           Case{"a line, then silence: a moment after its first byte",
                [](ScriptedTerminal& t) { t.at(1010).input("first line\n"); },
                "first line",
                1110,
                {"first line", ""}},
           Case{"a page at once: at once",
                [](ScriptedTerminal& t) { t.at(1010).input(linesFrom(1, 30)); },
                "line 1",
                1010,
                {"line 1", "line 2"}},
           Case{"lines that come later fill the first page",
                [](ScriptedTerminal& t) { t.at(1010).input("a\n").at(1300).input("b\nc\n"); },
                "a",
                1110,
                {"a", "b", "c", ""}},
           Case{"a line that comes in pieces is read again whole",
                [](ScriptedTerminal& t) { t.at(1010).input("hal").at(1300).input("f\nnext\n"); },
                "hal",
                1110,
                {"half", "next", ""}},
           Case{"a CR LF cut between the two is one line end",
                [](ScriptedTerminal& t) { t.at(1010).input("a\r").at(1300).input("\nb\r\n"); },
                "a",
                1110,
                {"a", "b", ""}},
           Case{"a Ctrl-Z ends the text, and nothing after it is waited for",
                [](ScriptedTerminal& t) { t.at(1010).input("a\n\x1a").at(1300).input("b\n"); },
                "a",
                1110,
                {"a", ""}},
       }) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.terminal.keepFrames = true;
    c.script(s.terminal);
    s.terminal.at(1500).key('\x1b');
    EXPECT_EQ(runOnInput(s), 0);
    EXPECT_EQ(s.program->failure(), "");
    const std::optional<Shown> first = firstFrame(s.terminal, rowIs(1, c.firstTop));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->at, c.firstShownAt);
    const terminal::CellBytes& page = lastPage(s.terminal);
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
      EXPECT_EQ(trimmed(rowText(page, static_cast<int>(r) + 1)), c.rows[r]) << "row " << r + 1;
    }
  }
}

// The writer never ends its pipe: quire leaves all the same, when told, at once.
TEST(PipeTest, EscQAndABreakLeaveWhileThePipeIsSilent) {
  struct Case {
    const char* name;
    bool pageFirst;  // the first line has come
    std::function<void(ScriptedTerminal&)> leave;
    int status;
  };
  for (const Case& c : {
           Case{"Esc before anything came", false,
                [](ScriptedTerminal& t) { t.at(1500).key('\x1b'); }, 0},
           Case{"q before anything came", false, [](ScriptedTerminal& t) { t.at(1500).key('q'); },
                0},
           Case{"a break before anything came", false,
                [](ScriptedTerminal& t) { t.at(1500).breakWith(SIGINT); }, 128 + SIGINT},
           Case{"Esc on the first page", true, [](ScriptedTerminal& t) { t.at(1500).key('\x1b'); },
                0},
           Case{"Q on the first page", true, [](ScriptedTerminal& t) { t.at(1500).key('Q'); }, 0},
           Case{"a break on the first page", true,
                [](ScriptedTerminal& t) { t.at(1500).breakWith(SIGQUIT); }, 128 + SIGQUIT},
       }) {
    SCOPED_TRACE(c.name);
    Scenario s;
    if (c.pageFirst) s.terminal.at(1010).input("first line\n");
    // Keys that come before the first byte are no way out but Esc and Q.
    s.terminal.at(1100).key('x');
    c.leave(s.terminal);
    EXPECT_EQ(runOnInput(s), c.status);
    EXPECT_TRUE(s.terminal.scriptEmpty());
    EXPECT_LE(s.clock.nowMs(), 1500U + ESC_DELAY_MS) << "left only later";
  }
}

TEST(PipeTest, KeysMoveThroughWhatHasComeAndOnOnceMoreComes) {
  Scenario s;
  s.terminal.keepFrames = true;
  s.terminal.at(1010).input(linesFrom(1, 30));
  s.terminal.at(1200).scan(terminal::SCAN_PGDN);
  s.terminal.at(1300).input(linesFrom(31, 40));
  s.terminal.at(1400).scan(terminal::SCAN_DOWN);
  s.terminal.at(1500).key('\x1b');
  EXPECT_EQ(runOnInput(s), 0);
  // PgDn stopped at the last line that had come; the page stayed there when more came.
  const std::optional<Shown> atThirty = firstFrame(s.terminal, rowIs(24, "line 30"));
  ASSERT_TRUE(atThirty.has_value());
  EXPECT_EQ(atThirty->at, 1200U);
  const std::optional<Shown> moved = firstFrame(s.terminal, rowIs(24, "line 31"));
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->at, 1400U);
}

TEST(PipeTest, EndFollowsAPipeStillOpenUntilAKey) {
  Scenario s;
  s.terminal.keepFrames = true;
  s.terminal.at(1010).input(linesFrom(1, 30));
  s.terminal.at(1200).scan(terminal::SCAN_END);
  s.terminal.at(1400).input(linesFrom(31, 35));
  // More than the window holds: the page slides on to its end.
  s.terminal.at(1500).input(linesFrom(36, 1000));
  s.terminal.at(1600).key('x');  // stops the following, and does nothing else
  s.terminal.at(1700).input(linesFrom(1001, 1005));
  s.terminal.at(1800).key('\x1b');
  EXPECT_EQ(runOnInput(s), 0);
  EXPECT_TRUE(s.terminal.scriptEmpty());
  EXPECT_EQ(s.clock.nowMs(), 1800U + ESC_DELAY_MS);
  const auto following = [](std::string_view bottom) {
    return [bottom = std::string(bottom)](const terminal::CellBytes& frame) {
      return trimmed(rowText(frame, 24)) == bottom &&
             trimmed(rowText(frame, 25)) == trimmed(std::string(FOLLOWING));
    };
  };
  for (const auto& [bottom, at] :
       {std::pair{"line 30", 1250U}, std::pair{"line 35", 1400U}, std::pair{"line 1000", 1500U}}) {
    SCOPED_TRACE(bottom);
    const std::optional<Shown> shown = firstFrame(s.terminal, following(bottom));
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->at, at);
  }
  const terminal::CellBytes& page = lastPage(s.terminal);
  EXPECT_EQ(trimmed(rowText(page, 1)), "line 977");
  EXPECT_EQ(trimmed(rowText(page, 24)), "line 1000");
  EXPECT_FALSE(firstFrame(s.terminal, rowIs(24, "line 1005")).has_value());
}

TEST(PipeTest, FollowingEndsWithTheInput) {
  Scenario s;
  s.terminal.keepFrames = true;
  s.terminal.at(1010).input(linesFrom(1, 30));
  s.terminal.at(1200).scan(terminal::SCAN_END);
  s.terminal.at(1400).input(linesFrom(31, 32)).endInput();
  s.terminal.at(1600).key('\x1b');  // one Esc leaves: nothing is followed any more
  EXPECT_EQ(runOnInput(s), 0);
  EXPECT_EQ(s.clock.nowMs(), 1600U + ESC_DELAY_MS);
  const std::optional<Shown> ended = firstFrame(s.terminal, rowIs(24, "line 32"));
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->at, 1400U);
  EXPECT_EQ(trimmed(rowText(ended->frame, 25)), trimmed(std::string(KEY_LINE)));
}

// Find and print read the rest of a pipe first, as End does: what comes before it falls quiet
// is searched and printed, and the window reads on from its own place afterwards.
TEST(PipeTest, FindAndPrintReadOnUntilThePipeFallsQuiet) {
  {
    SCOPED_TRACE("find");
    Scenario s;
    s.terminal.keepFrames = true;
    s.terminal.at(1010).input(linesFrom(1, 30));
    s.terminal.at(1200).key('S');
    // A key at a time, as typed: keys that come together are another matter.
    s.terminal.at(1300);
    for (const char c : std::string_view("line 150\r")) s.terminal.after(10).key(c);
    s.terminal.at(1420).input(linesFrom(31, 500));
    s.terminal.at(1600).key('\x1b');
    s.terminal.at(1700).key('\x1b');
    EXPECT_EQ(runOnInput(s), 0);
    EXPECT_TRUE(s.terminal.scriptEmpty());
    // The match, with the question whether to go on.
    EXPECT_TRUE(std::ranges::any_of(s.terminal.frames, [](const terminal::CellBytes& frame) {
      bool shown = false;
      for (int row = 1; row <= 24; ++row)
        shown = shown || trimmed(rowText(frame, row)) == "line 150";
      return shown && trimmed(rowText(frame, 25)) == trimmed(std::string(PROMPT));
    }));
  }
  {
    SCOPED_TRACE("print");
    Scenario s;
    s.terminal.keepFrames = true;
    s.terminal.at(1010).input(linesFrom(1, 30));
    s.terminal.at(1200).key('P');
    s.terminal.at(1300).key('y');
    s.terminal.at(1320).input(linesFrom(31, 500));
    s.terminal.at(1600).scan(terminal::SCAN_END);
    s.terminal.at(1800).key('\x1b');  // stops the following
    s.terminal.at(1900).key('\x1b');
    EXPECT_EQ(runOnInput(s), 0);
    EXPECT_EQ(s.printer.printed.size(), 500U);
    const terminal::CellBytes& page = lastPage(s.terminal);
    EXPECT_EQ(trimmed(rowText(page, 1)), "line 477");
    EXPECT_EQ(trimmed(rowText(page, 24)), "line 500");
    EXPECT_EQ(s.program->window.currentLine(), 500);
  }
}

TEST(PipeTest, AutoscrollAtTheLastLineGoesOnAsLinesCome) {
  Scenario s;
  s.terminal.keepFrames = true;
  s.terminal.at(1010).input(linesFrom(1, 30));
  s.terminal.at(1200).key('9');
  s.terminal.at(1500).input(linesFrom(31, 35));
  s.terminal.at(1700).key(' ');  // stops the scrolling
  s.terminal.at(1800).key('\x1b');
  EXPECT_EQ(runOnInput(s), 0);
  EXPECT_TRUE(s.terminal.scriptEmpty());
  const std::optional<Shown> scrolled = firstFrame(s.terminal, rowIs(24, "line 35"));
  ASSERT_TRUE(scrolled.has_value());
  EXPECT_GT(scrolled->at, 1500U);
  EXPECT_LT(scrolled->at, 1700U);
}

TEST(PipeTest, PlusNWaitsForItsLineAsItComes) {
  struct Case {
    const char* name;
    std::uint64_t escAt;
    std::string top;  // of the last page
  };
  for (const Case& c :
       {Case{"the line comes", 1500, "line 40"}, Case{"Esc before it came leaves", 1200, ""}}) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.terminal.keepFrames = true;
    s.terminal.at(1010).input(linesFrom(1, 30));
    if (c.escAt > 1300) s.terminal.at(1300).input(linesFrom(31, 70));
    s.terminal.at(c.escAt).key('\x1b');
    EXPECT_EQ(runOnInput(s, 40), 0);
    EXPECT_EQ(s.clock.nowMs(), c.escAt + ESC_DELAY_MS);
    if (!c.top.empty()) {
      EXPECT_EQ(trimmed(rowText(lastPage(s.terminal), 1)), c.top);
    }
  }
}

// = on a pipe: while it still comes there is no count and no share of the whole to give.
TEST(PipeTest, EqualsOnAPipeSaysMoreIsComingUntilItEnds) {
  Scenario s;
  s.terminal.keepFrames = true;
  s.terminal.at(1010).input(linesFrom(1, 2));
  s.terminal.at(1200).key('=');
  s.terminal.at(1300).input(linesFrom(3, 3)).endInput();
  s.terminal.at(1400).key('=');
  s.terminal.at(1500).key('\x1b');
  EXPECT_EQ(runOnInput(s), 0);
  const auto status = [](std::string_view text) {
    return [text = std::string(text)](const terminal::CellBytes& frame) {
      return trimmed(rowText(frame, 25)).find(text) != std::string::npos;
    };
  };
  const std::optional<Shown> coming =
      firstFrame(s.terminal, status("standard input  lines 1-2, more coming"));
  ASSERT_TRUE(coming.has_value());
  EXPECT_EQ(coming->at, 1200U);
  const std::optional<Shown> ended =
      firstFrame(s.terminal, status("standard input  lines 1-3 of 3  100%"));
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->at, 1400U);
}

}  // namespace
}  // namespace quire::testing
