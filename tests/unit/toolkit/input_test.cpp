// Keys and mouse gestures as the program's dialogs and loops read them.
#include "toolkit/input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "support/doubles.h"

namespace quire::toolkit {
namespace {

struct InputTest : ::testing::Test {
  testing::VirtualClock clock;
  testing::ScriptedTerminal terminal{clock};
  testing::RecordingTone tone{clock};
  Console console{{terminal, clock, tone, true}};
  Input input{console};

  // Every gesture starts with the pointer's cell at the middle (41, 13), so that later reports
  // move from there; the terminal's very first report only fixes that cell.
  void reference() {
    terminal.mouseMove(41, 13);
    input.pollInput();
  }
};

TEST_F(InputTest, GesturesFromTheMiddle) {
  struct Case {
    const char* name;
    int column, row;  // where the pointer moves from the middle cell (41, 13)
    Key expect;
  };
  const Case cases[] = {
      {"two cells right", 43, 13, MOUSE_RIGHT}, {"two cells left", 39, 13, MOUSE_LEFT},
      {"two rows down", 41, 15, MOUSE_DOWN},    {"two rows up", 41, 11, MOUSE_UP},
      {"diagonal up", 44, 11, MOUSE_UP},        {"diagonal down", 38, 16, MOUSE_DOWN},
  };
  for (const Case& c : cases) {
    reference();
    terminal.mouseMove(c.column, c.row);
    EXPECT_EQ(input.readGesture(), c.expect) << c.name;
    EXPECT_EQ(input.currentKey, c.expect) << c.name;
  }
}

TEST_F(InputTest, OneCellIsInsideTheDeadZone) {
  // 8 units from the middle (x 328 or 312, y 108 or 92) does not count; a key then ends it.
  reference();
  for (const auto& [column, row] : {std::pair{42, 13}, {41, 14}, {40, 13}, {41, 12}}) {
    terminal.after(5).mouseMove(column, row);
  }
  terminal.after(5).key('a');
  EXPECT_EQ(input.readGesture(), Key::character('a'));
}

TEST_F(InputTest, ButtonsBeatMovementAndRightBeatsLeft) {
  reference();
  terminal.mousePress(0, 44, 13);  // a click during a movement
  EXPECT_EQ(input.readGesture(), MOUSE_LEFT_BUTTON);
  terminal.after(5).mouseRelease(0, 44, 13);
  terminal.after(5).mousePress(0, 44, 13).mousePress(2, 44, 13);
  EXPECT_EQ(input.readGesture(), MOUSE_RIGHT_BUTTON);
  terminal.after(5).mouseRelease(0, 44, 13).mouseRelease(2, 44, 13);
  input.flushInput();
  EXPECT_FALSE(input.leftButton);
  EXPECT_FALSE(input.rightButton);
}

TEST_F(InputTest, PollGivesEnterEscAndBothButtonsGiveEsc) {
  reference();
  terminal.mousePress(0, 41, 13);
  clock.sleepMs(1);
  input.pollInput();
  input.pollInput();
  EXPECT_EQ(input.currentKey, KEY_ENTER);
  terminal.mousePress(2, 41, 13);
  input.pollInput();
  EXPECT_EQ(input.currentKey, KEY_ESC);
  terminal.mouseRelease(0, 41, 13).mouseRelease(2, 41, 13);
  input.pollInput();
  EXPECT_EQ(input.currentKey, KEY_NONE);
}

TEST_F(InputTest, AClickWhoseReleaseCameInTheSameReadStillCounts) {
  reference();
  terminal.mousePress(0, 41, 13).mouseRelease(0, 41, 13);
  EXPECT_EQ(input.readGesture(), MOUSE_LEFT_BUTTON);
}

TEST_F(InputTest, TheWheelIsOneStepANotch) {
  reference();
  terminal.wheel(false, 41, 13);
  EXPECT_EQ(input.readGesture(), MOUSE_DOWN);
  terminal.wheel(true, 41, 13);
  EXPECT_EQ(input.readGesture(), MOUSE_UP);
}

TEST_F(InputTest, PointingReadsTheCell) {
  struct Case {
    const char* name;
    std::function<void(testing::ScriptedTerminal&)> gesture;
    Key expect;
    int column, row;  // the pointer's cell afterwards
    int notches;
  };
  const Case cases[] = {
      {"a move lands on its cell", [](auto& t) { t.mouseMove(10, 5); }, KEY_NONE, 10, 5, 0},
      {"the same cell is no move", [](auto& t) { t.mouseMove(1, 1).after(10).key('k'); },
       Key::character('k'), 1, 1, 0},
      {"a click says where", [](auto& t) { t.mousePress(0, 7, 8).mouseRelease(0, 7, 8); },
       MOUSE_LEFT_BUTTON, 7, 8, 0},
      {"a right click", [](auto& t) { t.mousePress(2, 9, 9).mouseRelease(2, 9, 9); },
       MOUSE_RIGHT_BUTTON, 9, 9, 0},
      {"notches in one read count", [](auto& t) { t.wheel(false, 5, 5).wheel(false, 5, 5); },
       MOUSE_DOWN, 5, 5, 2},
      {"the wheel up", [](auto& t) { t.wheel(true, 5, 6); }, MOUSE_UP, 5, 6, -1},
      {"right of the screen is no cell", [](auto& t) { t.mouseMove(81, 5); }, KEY_NONE, 0, 0, 0},
      {"below the screen is no cell", [](auto& t) { t.mouseMove(40, 26); }, KEY_NONE, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScriptedTerminal script{clock};
    Console screen{{script, clock, tone, true}};
    Input in{screen};
    in.pointerColumn = in.pointerRow = 1;  // as a report before would leave it
    c.gesture(script);
    EXPECT_EQ(in.readPointing(), c.expect);
    EXPECT_EQ(in.pointerColumn, c.column);
    EXPECT_EQ(in.pointerRow, c.row);
    EXPECT_EQ(in.wheelNotches, c.notches);
  }
}

TEST_F(InputTest, TildeIsNoKey) {
  terminal.key('~');
  input.pollInput();
  EXPECT_EQ(input.currentKey, KEY_NONE);
  terminal.after(10).key('~');
  terminal.after(10).key('b');
  EXPECT_EQ(input.readGesture(), Key::character('b'));
}

// The key x is taken, the program may wait for input that does not come, then acts for
// actionMs; the gestures asked for then get these keys.
TEST_F(InputTest, OnlyKeysThatCameDuringALongActionAreDropped) {
  struct Case {
    const char* name;
    std::string_view withX;   // typed in the same write as x
    std::string_view during;  // 100 ms into the action
    int waitMs;
    int actionMs;
    std::string_view then;  // 100 ms after the action
    std::string_view expect;
  };
  const Case cases[] = {
      {"a burst counts key by key", "yz", "", 0, 0, "", "yz"},
      {"keys during a short action count", "y", "q", 0, 100, "", "yq"},
      {"an action of 150 ms is short", "y", "q", 0, 150, "", "yq"},
      {"a longer one drops what came during it, not what came before", "y", "q", 0, 151, "k", "yk"},
      {"a held-back Esc typed during a long action is dropped too", "", "\x1b", 0, 300, "k", "k"},
      {"a wait for input ends the action before it", "", "q", 500, 120, "", "q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScriptedTerminal t{clock};
    Console keys{{t, clock, tone, true}};
    Input in{keys};
    const std::uint64_t start = clock.nowMs();
    t.at(start).bytes("x" + std::string(c.withX));
    if (!c.during.empty()) t.at(start + c.waitMs + 100).bytes(c.during);
    if (!c.then.empty()) t.at(start + c.waitMs + c.actionMs + 100).bytes(c.then);
    in.pollInput();
    ASSERT_EQ(in.currentKey, Key::character('x'));
    if (c.waitMs > 0) keys.waitForInput(c.waitMs);
    keys.delayMs(c.actionMs);
    std::string got;
    while (!t.scriptEmpty() || keys.keyPressed())
      got.push_back(static_cast<char>(in.readGesture().code));
    EXPECT_EQ(got, c.expect);
  }
}

TEST_F(InputTest, WaitForKeyIgnoresMovementsButNotClicks) {
  reference();
  terminal.after(5).mouseMove(45, 13);
  terminal.after(5).mousePress(2, 45, 13);
  input.waitForKey();
  EXPECT_EQ(input.currentKey, MOUSE_RIGHT_BUTTON);
  ASSERT_EQ(input.answer.size(), 1U);
  EXPECT_EQ(input.answer[0], MOUSE_RIGHT_BUTTON.code);
  terminal.mouseRelease(2, 45, 13);
  input.flushInput();
}

TEST_F(InputTest, AnExtendedKeyEndsAGestureAndLeavesZeroInAnswer) {
  terminal.after(10).scan(SCAN_PGDN);
  input.waitForKey();
  EXPECT_EQ(input.currentKey, Key::scan(SCAN_PGDN));
  ASSERT_EQ(input.answer.size(), 1U);
  EXPECT_EQ(input.answer[0], 0);
}

TEST_F(InputTest, WithoutAMouseOnlyKeysCount) {
  testing::ScriptedTerminal noMouse{clock, false};
  Console plain{{noMouse, clock, tone, true}};
  Input keys{plain};
  noMouse.after(10).mouseMove(41, 13).mouseMove(60, 20);
  noMouse.after(10).key('k');
  EXPECT_EQ(keys.readGesture(), Key::character('k'));
}

TEST_F(InputTest, WaitingDoesNotSpin) {
  // A gesture that never comes: the wait blocks on the terminal instead of polling, so the script
  // runs dry at once rather than looping.
  EXPECT_THROW(input.readGesture(), testing::ScriptRanDry);
}

TEST_F(InputTest, AHeldButtonIsWaitedForWhilePastedTextWaits) {
  // The line editor keeps pasted text for itself: that must not turn the wait for the button's
  // release into polling.
  testing::SpinGuard guard{terminal, clock};
  Console guarded{{guard, clock, tone, true}};
  Input in{guarded};
  const Console::PasteTaker pastes(guarded);
  terminal.mouseMove(41, 13);
  in.pollInput();
  terminal.after(5).mousePress(0, 41, 13);
  in.readGesture();
  ASSERT_TRUE(in.leftButton);
  terminal.after(5).bytes("\x1b[200~word\x1b[201~");
  terminal.after(20).key('x');
  terminal.after(20).mouseRelease(0, 41, 13);
  const std::uint64_t released = clock.nowMs() + 45;

  in.flushInput();
  EXPECT_EQ(clock.nowMs(), released);
  EXPECT_FALSE(in.leftButton);
  EXPECT_EQ(in.currentKey, KEY_NONE);
  const std::span<const std::uint8_t> pasted = guarded.pastedText();
  EXPECT_EQ(std::string(pasted.begin(), pasted.end()), "word");
  EXPECT_FALSE(guarded.keyPressed()) << "the key typed meanwhile is dropped";
}

}  // namespace
}  // namespace quire::toolkit
