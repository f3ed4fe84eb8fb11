// The mouse driver's position and buttons as terminal reports move them.
#include "terminal/mouse_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/rows.h"

namespace quire::terminal {
namespace {

using Button = terminal::MouseModel::Button;

// One driver call or terminal report; Read checks what function 3 returns.
struct Op {
  enum Kind { Press, Release, Motion, Wheel, Set, Read } kind;
  // The meaning shifts with the kind: Wheel keeps its notches in a and the cell in b and c, while
  // Set keeps x and y in a and b. The switch in Reports must unpack the fields in the same order.
  int a = 0, b = 0, c = 0;  // cells or a position; for Press/Release c is the button
  // Looked at for Read alone, and then just x, y, left and right; the cell, fresh press and wheel
  // count are checked in MouseCell instead.
  terminal::MouseStatus expect{};
};

// The button travels as an int so that one plain struct serves every kind; Reports casts it back.
Op press(Button button, int column, int row) {
  return {Op::Press, column, row, static_cast<int>(button)};
}
Op release(Button button, int column, int row) {
  return {Op::Release, column, row, static_cast<int>(button)};
}
Op motion(int column, int row) {
  return {Op::Motion, column, row};
}
// Notches come before the cell, and negative ones move the position up: -1 takes y from 100 to 76.
Op wheel(int notches, int column, int row) {
  return {Op::Wheel, notches, column, row};
}
Op set(int x, int y) {
  return {Op::Set, x, y};
}
// The casts wrap outside 0 to 65535, so an expected position must lie in that range. Leaving out
// both flags expects both buttons up.
Op read(int x, int y, bool left = false, bool right = false) {
  return {Op::Read,
          0,
          0,
          0,
          {static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), left, right}};
}

// The ops run in order on one model, so a read depends on everything before it in the row.
struct MouseCase {
  const char* name;
  std::vector<Op> ops;
};

// Positions run from 0 to 639 and 0 to 199, starting at 320, 100. A report moves by the cells
// since the last one, times 8: from (40, 12) to (43, 10) adds 24 and takes 16, giving 344, 84.
// What goes past an edge is dropped: 79 cells left of 320 would be -312, stays at 0, and one cell
// back reads 8. A press is held for the next read even if the release came first.
std::vector<MouseCase> mouseCases() {
  return {
      {"starts in the middle", {read(320, 100)}},
      {"first report only fixes the reference", {motion(1, 1), read(320, 100)}},
      {"8 units per cell",
       {motion(40, 12), motion(43, 10), read(344, 84), motion(41, 11), read(328, 92)}},
      {"clamped at the edges",
       {motion(40, 12), motion(1, 1), read(8, 12), motion(200, 100), read(639, 199)}},
      {"moving back leaves the edge at once",
       {motion(80, 12), motion(1, 12), read(0, 100), motion(2, 12), read(8, 100)}},
      {"press and release move too",
       {motion(40, 12), press(Button::Left, 41, 12), release(Button::Left, 42, 13),
        read(336, 108, true)}},
      {"wheel 24 per notch",
       {motion(40, 12), wheel(-1, 40, 12), read(320, 76), wheel(2, 40, 12), read(320, 124)}},
      {"wheel moves first, then scrolls", {motion(40, 12), wheel(1, 41, 12), read(328, 124)}},
      {"wheel clamped",
       {motion(40, 12), wheel(-9, 40, 12), read(320, 0), wheel(20, 40, 12), read(320, 199)}},
      {"first report a wheel", {wheel(1, 5, 5), read(320, 124), motion(6, 5), read(328, 124)}},
      {"press and release before a read seen once",
       {press(Button::Left, 40, 12), release(Button::Left, 40, 12), read(320, 100, true),
        read(320, 100)}},
      {"held button stays down",
       {press(Button::Right, 40, 12), read(320, 100, false, true), read(320, 100, false, true),
        release(Button::Right, 40, 12), read(320, 100)}},
      {"both buttons",
       {press(Button::Left, 40, 12), press(Button::Right, 40, 12), release(Button::Left, 40, 12),
        read(320, 100, true, true), read(320, 100, false, true)}},
      {"middle button ignored", {press(Button::Middle, 40, 12), read(320, 100)}},
      {"release of an unknown button lifts both",
       {press(Button::Left, 40, 12), press(Button::Right, 40, 12), read(320, 100, true, true),
        release(Button::None, 40, 12), read(320, 100)}},
      {"setPosition recentres and keeps the reference",
       {motion(40, 12), motion(45, 12), set(100, 50), read(100, 50), motion(46, 13),
        read(108, 58)}},
      {"setPosition before any report",
       {set(0, 0), motion(40, 12), read(0, 0), motion(39, 11), read(0, 0)}},
      {"setPosition clamped", {set(1000, 1000), read(639, 199)}},
  };
}

class MouseReports : public ::testing::TestWithParam<MouseCase> {};

TEST_P(MouseReports, Reports) {
  const MouseCase& c = GetParam();
  terminal::MouseModel mouse;
  int step = 0;
  for (const Op& op : c.ops) {
    // Counted before the op runs, so a failure names the op by its place in the row, starting at
    // 1.
    ++step;
    switch (op.kind) {
      case Op::Press:
        mouse.press(static_cast<Button>(op.c), op.a, op.b);
        break;
      case Op::Release:
        mouse.release(static_cast<Button>(op.c), op.a, op.b);
        break;
      case Op::Motion:
        mouse.motion(op.a, op.b);
        break;
      case Op::Wheel:
        mouse.wheel(op.a, op.b, op.c);
        break;
      case Op::Set:
        mouse.setPosition(static_cast<std::uint16_t>(op.a), static_cast<std::uint16_t>(op.b));
        break;
      case Op::Read: {
        // Read once and kept, because reading uses up a press that was already released; a second
        // call for another field could miss it.
        const terminal::MouseStatus s = mouse.read();
        EXPECT_EQ(s.x, op.expect.x) << "step " << step;
        EXPECT_EQ(s.y, op.expect.y) << "step " << step;
        EXPECT_EQ(s.left, op.expect.left) << "step " << step;
        EXPECT_EQ(s.right, op.expect.right) << "step " << step;
        break;
      }
    }
  }
}

// ValuesIn copies the rows, so the temporary vector may go away afterwards.
INSTANTIATE_TEST_SUITE_P(Rows, MouseReports, ::testing::ValuesIn(mouseCases()), testing::RowName());

// What the driver never knew, read twice: the cell, a fresh press and the notches.
TEST(MouseCell, TheCellAFreshPressAndTheNotches) {
  terminal::MouseModel mouse;
  EXPECT_EQ(mouse.read().column, 0) << "no report yet";
  mouse.motion(7, 3);
  mouse.press(Button::Left, 9, 4);
  mouse.wheel(1, 9, 4);
  // Same column, one row further down: the read must give the cell of this latest report, not that
  // of the press, and add both notches to 2.
  mouse.wheel(1, 9, 5);
  terminal::MouseStatus s = mouse.read();
  EXPECT_EQ(s.column, 9);
  EXPECT_EQ(s.row, 5);
  EXPECT_TRUE(s.leftPressed);
  EXPECT_EQ(s.wheel, 2);
  // Nothing happened in between, so this shows what a read clears, the fresh press and the
  // notches, and what it keeps, the held button and the cell.
  s = mouse.read();
  EXPECT_TRUE(s.left) << "still held";
  EXPECT_FALSE(s.leftPressed) << "but not pressed again";
  EXPECT_EQ(s.wheel, 0);
  EXPECT_EQ(s.column, 9);
  mouse.press(Button::Right, 9, 5);
  // The count starts from 0 after the last read, so the bound alone decides the result.
  mouse.wheel(-1000, 9, 5);
  s = mouse.read();
  EXPECT_FALSE(s.leftPressed) << "the right button is no left press";
  EXPECT_EQ(s.wheel, -MouseModel::MAX_Y) << "bounded";
}

}  // namespace
}  // namespace quire::terminal
