// The help box: its lines and place, what closes it and what the viewer shows after.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/scenario.h"

namespace quire::testing {
namespace {

// Queues keys and mouse events on a scripted terminal, opens the help box and compares the frames
// it leaves with the text in keyLines(). isHelp() picks the box's frame out of those kept, and
// expectBox() checks its corners and its 21 message lines. One test goes through the whole program
// and looks at the viewer before and after; the other calls showHelp() on a built program and
// looks at titles and tones. Input has to be queued, and keepFrames set, before the call that
// reads it. The corner values are the double-line glyphs of code page 437.
constexpr std::uint8_t TOP_LEFT = 201, TOP_RIGHT = 187, BOTTOM_LEFT = 200, BOTTOM_RIGHT = 188;

// Message lines 2 to 21 of the box; the ones not listed are blank. The pager's keys stand under
// the entries they go with.
std::vector<std::pair<int, std::string>> keyLines() {
  return {
      {2, std::string(31, '_') + " HELP SCREEN " + std::string(31, '_')},
      {3, "The Following keys do:"},
      {5, "[Pg Up], [Pg Dn], [Home], [End], & arrow keys : Scrolling"},
      {6, "[Space] & [B] : Pg Dn & Pg Up" + std::string(5, ' ') +
              "[g] & [G] : Home & End, in a file alone"},
      {7, "[Esc] : To Exit chapter or Exit to DOS"},
      {9, "[F1] : Help, This screen"},
      {10, "[H] : Help too" + std::string(20, ' ') + "[=] : Where am I, in the status row"},
      {11, "[S] : Search for a particular word or phrase" + std::string(9, ' ') +
               "[G] : Global Search"},
      {12, "[/] : Search too" + std::string(18, ' ') + "[n] & [N] : Next & previous match"},
      {13, "[P] : Print file to paper"},
      {15, "[F3] through [F10] or Left & Right Arrows : Change colors"},
      {17, "[1] through [9]" + std::string(2, ' ') +
               "Autoscroll at various speeds. (Try it!) Any key to stop"},
      {19, "[T] : Turn off/on sound"},
      {20, "[M] : Mouse off & on; the terminal selects text while off, or with Shift"},
      {21, std::string(47, ' ') + "Press any key to continue"},
  };
}

bool isHelp(const terminal::CellBytes& frame) {
  return rowText(frame, 3).find(" HELP SCREEN ") != std::string::npos;
}

// The box with line i in row i + 1 from column `left` + 2, and its frame from `left` to `right`.
void expectBox(const terminal::CellBytes& frame, std::string_view title, int left, int right) {
  EXPECT_EQ(cellChar(frame, left, 1), TOP_LEFT);
  EXPECT_EQ(cellChar(frame, right, 1), TOP_RIGHT);
  EXPECT_EQ(cellChar(frame, left, 23), BOTTOM_LEFT);
  EXPECT_EQ(cellChar(frame, right, 23), BOTTOM_RIGHT);
  // One more than the 21 lines, so that a line's number is its index; entry 0 is not compared.
  std::vector<std::string> lines(22);
  lines[1] = title;
  for (const auto& [n, text] : keyLines()) lines[static_cast<std::size_t>(n)] = text;
  // Index left + 1 counts from 0, so it is column left + 2. A frame from 1 to 79 gives columns 3
  // to 77, 75 characters; one to 80 gives 76.
  const auto textColumn = static_cast<std::size_t>(left) + 1;
  for (int i = 1; i <= 21; ++i) {
    SCOPED_TRACE("line " + std::to_string(i));
    const std::string row = rowText(frame, i + 1);
    EXPECT_EQ(trimmed(row.substr(textColumn, static_cast<std::size_t>(right - left - 3))),
              lines[static_cast<std::size_t>(i)]);
  }
}

struct Gesture {
  const char* name;
  std::function<void(ScriptedTerminal&)> close;
};

TEST(HelpTest, ClosesOnAnyGestureAndTheViewerGoesOn) {
  const Gesture gestures[] = {
      {"a letter", [](auto& t) { t.after(60).key('x'); }},
      {"Esc", [](auto& t) { t.after(60).bytes("\x1b"); }},
      {"an arrow", [](auto& t) { t.after(60).scan(terminal::SCAN_DOWN); }},
      {"the left button",
       [](auto& t) {
         t.after(60).mousePress(0, 41, 13);
         t.after(20).mouseRelease(0, 41, 13);
       }},
      {"the right button",
       [](auto& t) {
         t.after(60).mousePress(2, 41, 13);
         t.after(20).mouseRelease(2, 41, 13);
       }},
      {"a movement down", [](auto& t) { t.after(60).mouseMove(41, 16); }},
      {"a movement sideways", [](auto& t) { t.after(60).mouseMove(45, 13); }},
  };
  for (const char* opener : {"\x1bOP", "J", "j", "h", "H"}) {
    for (const Gesture& g : gestures) {
      SCOPED_TRACE(std::string(opener == std::string_view("\x1bOP") ? "F1" : opener) + ", " +
                   g.name);
      Scenario s;
      s.dir.write("chapter.txt", numberedLines(100));
      s.terminal.keepFrames = true;
      // A known start for the pointer, so that the later movements to row 16 or column 45 are real
      // distances.
      s.terminal.mouseMove(41, 13);
      s.terminal.after(60).scan(terminal::SCAN_PGDN);  // the page ends at line 47
      s.terminal.after(60).bytes(opener);
      g.close(s.terminal);
      // Leaves the viewer once the box is gone. If the closing Esc went through to the viewer, the
      // run would end there with this one still in the script.
      s.terminal.after(60).bytes("\x1b");
      ASSERT_EQ(s.run({"chapter.txt"}), 0);
      EXPECT_TRUE(s.terminal.scriptEmpty()) << "the closing gesture reached the viewer";
      // A Down arrow that reached the viewer as well would have moved this to 48.
      EXPECT_EQ(s.program->window.currentLine(), 47);

      const auto& frames = s.terminal.frames;
      std::optional<std::size_t> help;
      // Keeps the last frame with the box, so the search for the page below starts after it has
      // closed.
      for (std::size_t i = 0; i < frames.size(); ++i) {
        if (isHelp(frames[i])) help = i;
      }
      ASSERT_TRUE(help.has_value()) << "no help was shown";
      expectBox(frames[*help], shell::PRODUCT_NOTICE, 1, 79);
      EXPECT_EQ(trimmed(rowText(frames[*help], 25)), "") << "the status row is cleared";
      bool pageBack = false;
      for (std::size_t i = *help + 1; i < frames.size() && !pageBack; ++i) {
        pageBack = trimmed(rowText(frames[i], 1)) == "line 24" &&
                   trimmed(rowText(frames[i], 24)) == "line 47" &&
                   trimmed(rowText(frames[i], 25)) == KEY_LINE;
      }
      EXPECT_TRUE(pageBack) << "the page and the key line were not drawn again";
    }
  }
}

TEST(HelpTest, TitlesSoundAndPlace) {
  struct Case {
    const char* name;
    std::string title;
    int left, right;  // the frame's columns
  };
  // The frame is the text width plus 4: 75 characters end at column 79, 76 at column 80.
  const Case cases[] = {
      {"a short title", "A Short Book", 1, 79},
      {"a title of 75", std::string(74, 'T') + "!", 1, 79},
      {"a title of 76 starts the frame at column 1", std::string(75, 'W') + "!", 1, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    shell::Program& p = s.build();
    p.book.bookTitle = c.title;
    p.toolkit.sound.soundOn = true;
    s.terminal.keepFrames = true;
    // Splits the tone list in two: changes before this time belong to the opening, those from it
    // on to the closing.
    constexpr std::uint64_t KEY_AT = 10000;
    s.terminal.at(KEY_AT).key('x');
    p.viewer.help.showHelp();
    // The key that closes the box is used up and not left for the viewer.
    EXPECT_EQ(p.toolkit.input.currentKey, toolkit::KEY_NONE);
    ASSERT_FALSE(s.terminal.frames.empty());
    const terminal::CellBytes* box = nullptr;
    for (const auto& f : s.terminal.frames) {
      if (isHelp(f)) box = &f;
    }
    ASSERT_NE(box, nullptr);
    expectBox(*box, c.title, c.left, c.right);
    EXPECT_EQ(trimmed(rowText(s.terminal.screen, 25)), KEY_LINE);

    // The rising sweep before the box is up, the falling one after it closes.
    const auto& tones = s.tone.changes;
    ASSERT_FALSE(tones.empty());
    EXPECT_EQ(tones.front().hz, 100U);
    EXPECT_LT(tones.front().time, KEY_AT);
    const auto falling =
        std::find_if(tones.begin(), tones.end(), [&](const auto& t) { return t.time >= KEY_AT; });
    ASSERT_NE(falling, tones.end());
    EXPECT_EQ(falling->hz, 6000U);
    EXPECT_EQ(std::prev(falling)->hz, 0U) << "the rising sweep had ended";
  }
}

}  // namespace
}  // namespace quire::testing
