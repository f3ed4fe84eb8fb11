// Boxes and the line editor, driven by a scripted terminal.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "support/doubles.h"
#include "support/rows.h"
#include "toolkit/toolkit.h"

namespace quire::toolkit {
namespace {

using testing::cellAttribute;
using testing::cellChar;

// A whole Toolkit over the doubles. Tests that need a fresh script for each case build their own
// terminal and Toolkit on the same clock instead.
struct BoxTest : ::testing::Test {
  testing::VirtualClock clock;
  testing::ScriptedTerminal terminal{clock};
  testing::RecordingTone tone{clock};
  Toolkit kit{{terminal, clock, tone, true}};

  // After this the cells outside a box read 0x1F, which the tests use to tell untouched or
  // restored screen from box.
  void SetUp() override { kit.initToolkit(); }
  [[nodiscard]] std::uint8_t ch(int c, int r) const {
    return cellChar(kit.console.cellBuffer(), c, r);
  }
  [[nodiscard]] std::uint8_t at(int c, int r) const {
    return cellAttribute(kit.console.cellBuffer(), c, r);
  }
  // Columns count from 1 and string offsets from 0, hence c - 1.
  [[nodiscard]] std::string text(int c, int r, int n) const {
    return testing::rowText(kit.console.cellBuffer(), r)
        .substr(static_cast<std::size_t>(c - 1), static_cast<std::size_t>(n));
  }
};

// The old words for a file that is not there; a few of its own for anything else.
TEST(CannotReadReason, SaysWhyInAFewWords) {
  struct Case {
    const char* name;
    base::FileError error;
    const char* reason;
  };
  // Different errors may share a reason, as ENOENT and ENOTDIR do. The last case has no wording of
  // its own: it expects the system's text for EMFILE with a full stop added.
  const Case cases[] = {
      {"not there", base::FileError::ofErrno(ENOENT), "Perhaps it is missing or misplaced."},
      {"a file on the way", base::FileError::ofErrno(ENOTDIR),
       "Perhaps it is missing or misplaced."},
      {"a folder", base::FileError::ofErrno(EISDIR), "It is a folder, not a file."},
      {"refused", base::FileError::ofErrno(EACCES), "You may not read it."},
      {"not permitted", base::FileError::ofErrno(EPERM), "You may not read it."},
      {"a FIFO or device", base::FileError::notRegular(), "It is a device or a pipe, not a file."},
      {"the disk", base::FileError::ofErrno(EIO), "The disk gave an error as it was read."},
      {"a loop of links", base::FileError::ofErrno(ELOOP), "Its links go round in a loop."},
      {"a long name", base::FileError::ofErrno(ENAMETOOLONG), "Its name is too long."},
      {"anything else, in the system's words", base::FileError::ofErrno(EMFILE),
       "Too many open files."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cannotReadReason(c.error), c.reason);
  }
}

TEST_F(BoxTest, CentredBoxGeometryAndColours) {
  kit.messages.set(1, std::string(10, 'a'));
  kit.messages.set(2, std::string(20, 'b'));
  kit.messages.set(3, std::string(5, 'c'));
  kit.boxes.openMessageBox(-1, -1);
  // The longest line has 20 characters; a blank and a frame cell on each side make the box 24
  // wide, and three lines plus the frame make it 5 high. Centred on 80 by 25 cells, that starts at
  // column 28, row 10.
  EXPECT_EQ(kit.boxes.boxLeft, 28);
  EXPECT_EQ(kit.boxes.boxTop, 10);
  // An open box holds one saved screen, which the caller of openMessageBox must pop itself.
  EXPECT_EQ(kit.screens.screenDepth(), 1);
  // Frame: columns 28-51, rows 10-14, yellow on green.
  EXPECT_EQ(ch(28, 10), 201);
  EXPECT_EQ(ch(29, 10), 205);
  EXPECT_EQ(ch(50, 10), 205);
  EXPECT_EQ(ch(51, 10), 187);
  EXPECT_EQ(ch(28, 14), 200);
  EXPECT_EQ(ch(51, 14), 188);
  for (int r = 11; r <= 13; ++r) {
    EXPECT_EQ(ch(28, r), 186);
    EXPECT_EQ(ch(51, r), 186);
  }
  EXPECT_EQ(at(28, 10), 0x2E);
  EXPECT_EQ(at(51, 13), 0x2E);
  // Text from column 30, white on green; the inside is green.
  EXPECT_EQ(text(30, 11, 10), std::string(10, 'a'));
  EXPECT_EQ(text(30, 12, 20), std::string(20, 'b'));
  EXPECT_EQ(text(30, 13, 5), std::string(5, 'c'));
  EXPECT_EQ(at(30, 11), 0x2F);
  // Columns 29 and 50 are the blank margins beside the text; they take the inside colour too.
  EXPECT_EQ(at(29, 11), 0x2F);
  EXPECT_EQ(at(50, 13), 0x2F);
  // Shadow: column 52 rows 11-15, row 15 columns 29-52, blanks on black.
  for (int r = 11; r <= 15; ++r) EXPECT_EQ(at(52, r) & 0x70, 0x00) << r;
  // The mask keeps only the background bits, so the text colour left in the shadow does not
  // matter.
  for (int c = 29; c <= 52; ++c) EXPECT_EQ(at(c, 15) & 0x70, 0x00) << c;
  EXPECT_EQ(at(28, 15), 0x1F) << "the shadow starts one column right";
  EXPECT_EQ(at(52, 10), 0x1F) << "and one row down";
  EXPECT_FALSE(kit.console.cursorVisible());
  // Popping brings back what the box covered: this corner was 0x2E while the box stood.
  kit.screens.popScreen();
  EXPECT_EQ(at(28, 10), 0x1F);
}

TEST_F(BoxTest, EmptyBoxAndCentringOnEitherCoordinate) {
  struct Case {
    int x, y;
    int left, top;
  };
  // A 0 or -1 in either coordinate centres the box both ways, and the other number is then
  // ignored: (0, 5) gives (38, 11), not row 5. Only (5, 6) is used as given.
  const Case cases[] = {{-1, 1, 38, 11}, {1, -1, 38, 11}, {0, 5, 38, 11}, {5, 6, 5, 6}};
  for (const Case& c : cases) {
    kit.boxes.openMessageBox(c.x, c.y);
    EXPECT_EQ(kit.boxes.boxLeft, c.left);
    EXPECT_EQ(kit.boxes.boxTop, c.top);
    // All lines empty: a box of 4 x 3 cells.
    EXPECT_EQ(ch(c.left, c.top), 201);
    EXPECT_EQ(ch(c.left + 3, c.top), 187);
    EXPECT_EQ(ch(c.left + 3, c.top + 2), 188);
    kit.screens.popScreen();
  }
}

TEST_F(BoxTest, LinesWithAGapShowABlankRow) {
  kit.messages.set(1, "first");
  kit.messages.set(3, "third");
  kit.boxes.openMessageBox(10, 5);
  EXPECT_EQ(text(12, 6, 5), "first");
  EXPECT_EQ(text(12, 7, 5), "     ");
  EXPECT_EQ(text(12, 8, 5), "third");
  EXPECT_EQ(ch(10, 9), 200);
}

TEST_F(BoxTest, AskYesNoAnswers) {
  struct Case {
    const char* name;
    std::function<void(testing::ScriptedTerminal&)> gesture;
    const char* answer;
  };
  // A button pressed on one of the letters gives that letter, whichever button it is. Anywhere
  // else, even on the slash between them, left means yes and right means no. Enter and Esc are no
  // answer, so the box goes on waiting.
  const Case cases[] = {
      {"y", [](auto& t) { t.key('y'); }, "Y"},
      {"Y", [](auto& t) { t.key('Y'); }, "Y"},
      {"n", [](auto& t) { t.key('n'); }, "N"},
      {"N after Enter and Esc",
       [](auto& t) { t.key('\r').after(50).key('\x1b').after(50).key('N'); }, "N"},
      {"left button", [](auto& t) { t.mousePress(0, 41, 13); }, "Y"},
      {"right button", [](auto& t) { t.mousePress(2, 41, 13); }, "N"},
      // On "Quit? (y/n)" in its box the y is at (42, 12), the n at (44, 12).
      {"left button on the n", [](auto& t) { t.mousePress(0, 44, 12); }, "N"},
      {"right button on the y", [](auto& t) { t.mousePress(2, 42, 12); }, "Y"},
      {"left button on the slash", [](auto& t) { t.mousePress(0, 43, 12); }, "Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own terminal and Toolkit, so no unread key or held button passes into the
    // next one.
    testing::ScriptedTerminal script{clock};
    Toolkit k{{script, clock, tone, true}};
    k.initToolkit();
    // The first mouse report only fixes the pointer's cell; without it the later reports would
    // have no place to start from.
    script.mouseMove(41, 13);
    script.after(10);
    c.gesture(script);
    // Both buttons are released even if the case pressed one or none, so the same ending serves
    // every row.
    script.after(10).mouseRelease(0, 41, 13).mouseRelease(2, 41, 13);
    k.messages.set(1, "Quit? (y/n)");
    k.boxes.askYesNo(-1, -1);
    EXPECT_EQ(k.input.answer.view(), c.answer);
    // The box cleans up after itself: its saved screen is popped and the lines are cleared, so the
    // next box starts empty.
    EXPECT_EQ(k.screens.screenDepth(), 0);
    EXPECT_EQ(k.messages.messageCount, 0);
  }
}

TEST_F(BoxTest, AlertBoxClosesOnAMovement) {
  terminal.mouseMove(41, 13);
  // Four rows down is well past the one-cell dead zone, so it counts as a gesture and closes the
  // box.
  terminal.after(10).mouseMove(41, 17);
  kit.messages.set(1, "Press any key...");
  kit.boxes.alertBox(-1, -1);
  EXPECT_EQ(kit.input.currentKey, MOUSE_DOWN);
  // Cell (38, 11) was in the box's top frame, so 0x1F shows that it was put back.
  EXPECT_EQ(at(38, 11), 0x1F) << "the screen is back";
}

struct SelectCase {
  const char* name;
  // The value of menuSelection before the call; it may be no valid line at all.
  std::int16_t preset;
  // Raw bytes as the terminal would send them, with arrow keys as three-byte sequences.
  std::string keys;
  std::int16_t chosen;
  Key endKey;
};

struct BoxSelect : BoxTest, ::testing::WithParamInterface<SelectCase> {};

TEST_P(BoxSelect, SelectInBoxWrapsAndStartsOnAValidLine) {
  const SelectCase& c = GetParam();
  // One key per gesture: each is typed after the previous one was read.
  std::size_t i = 0;
  while (i < c.keys.size()) {
    std::size_t n = 1;
    // An arrow must go out in a single write, or its first byte could be taken for a lone Esc. The
    // keys "\x1b[B\x1b[C\x1b" are sent as 3, 3 and 1 bytes; the final Esc has nothing after it and
    // stays a key.
    if (c.keys[i] == '\x1b' && i + 1 < c.keys.size() && c.keys[i + 1] == '[') n = 3;
    terminal.after(40).bytes(c.keys.substr(i, n));
    i += n;
  }
  kit.messages.set(1, "one");
  kit.messages.set(2, "two");
  kit.messages.set(3, "three");
  // menuSelection carries the starting line in and the chosen line out. A preset outside the lines
  // starts on 1, so 9 followed by Down ends on 2. The choice is updated even when Esc ends the
  // box; the caller must look at currentKey to tell the two apart.
  kit.boxes.menuSelection = c.preset;
  kit.boxes.selectInBox(-1, -1);
  EXPECT_EQ(kit.boxes.menuSelection, c.chosen);
  EXPECT_EQ(kit.input.currentKey, c.endKey);
  EXPECT_EQ(kit.screens.screenDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BoxSelect,
    ::testing::Values(
        SelectCase{"Up on line 1 goes to the last line", 1, "\x1b[A\r", 3, KEY_ENTER},
        SelectCase{"Down on the last line goes to line 1", 3, "\x1b[B\r", 1, KEY_ENTER},
        SelectCase{"a preset of 0 starts on line 1", 0, "\r", 1, KEY_ENTER},
        SelectCase{"beyond the count starts on 1; Right keeps the bar", 9, "\x1b[B\x1b[C\x1b", 2,
                   KEY_ESC},
        SelectCase{"any other key ends it, upper-cased", 2, "q", 2, Key::character('Q')},
        SelectCase{"another extended key gives its scan code", 2, "\x1b[H", 2,
                   Key::scan(SCAN_HOME)}),
    testing::RowName());

TEST_F(BoxTest, SelectionBarColoursAndClicks) {
  terminal.after(40).bytes("\x1b[B");
  terminal.after(40).key('\r');
  kit.messages.set(1, "one");
  kit.messages.set(2, "two");
  kit.boxes.menuSelection = 1;
  // Must be on before the call: the box is gone when selectInBox returns, so its colours can be
  // seen only in the kept frames.
  terminal.keepFrames = true;
  kit.boxes.selectInBox(10, 5);
  // The frame shown while waiting for the first key has the bar on line 1.
  const terminal::CellBytes& first = terminal.frames.front();
  // With the box at column 10 and lines of three characters, the inside runs from column 11 to 15.
  // The bar fills all of it, margins included.
  EXPECT_EQ(cellAttribute(first, 11, 6), 0x70);
  EXPECT_EQ(cellAttribute(first, 15, 6), 0x70);
  EXPECT_EQ(cellAttribute(first, 11, 7), 0x2F);
  // Each click is two changes, the tone going on and then off.
  EXPECT_EQ(tone.changes.size(), 4U) << "two clicks";
}

TEST_F(BoxTest, AskTextPutsTheFieldBelowTheLines) {
  struct Case {
    std::vector<std::string> lines;
    std::string typed;
    int fieldRow;  // relative to the box's top
    std::string answer;
    Key key;
  };
  // The field comes one row below the last line: two lines put it on row 3. With no lines it is
  // still on row 2, as if there were one empty line, and takes a single character, so "xyz" gives
  // "x". Esc also leaves the typed text in answer, so only currentKey tells it from Enter.
  const Case cases[] = {
      {{"What are you looking for?", "(Esc to stop)"}, "abc\r", 3, "abc", KEY_ENTER},
      {{}, "xyz\r", 2, "x", KEY_ENTER},  // one character wide
      {{"Find:"}, "ab\x08z\x1b", 2, "az", KEY_ESC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    testing::ScriptedTerminal script{clock};
    Toolkit k{{script, clock, tone, true}};
    k.initToolkit();
    // Each delay counts from the event before it, so the keys come 40, 80 and 120 ms in, one at a
    // time.
    for (char key : c.typed) script.after(40).key(key);
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      k.messages.set(static_cast<int>(i + 1), c.lines[i]);
    }
    script.keepFrames = true;
    k.boxes.askText(-1, -1);
    EXPECT_EQ(k.input.answer.view(), c.answer);
    EXPECT_EQ(k.input.currentKey, c.key);
    // Takes the frame before the last one, where the typed text must still show. The field starts
    // two cells right of the box's edge, in line with the text above it.
    const terminal::CellBytes& last = script.frames[script.frames.size() - 2];
    EXPECT_EQ(cellChar(last, k.boxes.boxLeft + 2, k.boxes.boxTop + c.fieldRow), c.answer[0]);
  }
}

TEST_F(BoxTest, LineEditorRules) {
  struct Case {
    const char* name;
    std::string typed;
    std::int16_t maxLength;
    std::string text;
    Key key;
  };
  // A full field drops further characters but does not end the edit: only Enter or Esc does here,
  // even with maxLength 0. Bytes 0x7f and 0x08 both delete backwards, and do nothing when the text
  // is empty.
  const Case cases[] = {
      {"past maxLength", "abcdef\r", 3, "abc", KEY_ENTER},
      {"backspace on empty", "\x7f\x08z\r", 5, "z", KEY_ENTER},
      {"Esc keeps the text", "abc\x1b", 10, "abc", KEY_ESC},
      {"maxLength 0", "ab\r", 0, "", KEY_ENTER},
      {"tilde cannot be typed", "a~b\r", 10, "ab", KEY_ENTER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScriptedTerminal script{clock};
    Toolkit k{{script, clock, tone, true}};
    for (char key : c.typed) script.after(40).key(key);
    const base::BoundedString<255> text = k.editor.editLine(5, 5, c.maxLength);
    EXPECT_EQ(text.view(), c.text);
    EXPECT_EQ(k.input.currentKey, c.key);
    // The editor leaves the cursor hidden, whichever key ended it.
    EXPECT_FALSE(k.console.cursorVisible());
  }
  // Codes above 127 arrive typed as Unicode: U+2302 is 127, Ç is 128, ü is 129.
  testing::ScriptedTerminal script{clock};
  Toolkit k{{script, clock, tone, true}};
  for (const char* typed : {"\xe2\x8c\x82", "\xc3\x87", "\xc3\xbc", "\r"})
    script.after(40).bytes(typed);
  // 127 typed as a character is kept, unlike the raw byte 0x7f, which deletes. 128 is the highest
  // code taken: the 129 is missing although the field has room for ten.
  EXPECT_EQ(k.editor.editLine(1, 1, 10).view(), "\x7f\x80");
}

TEST_F(BoxTest, KeysTypedTogetherAreAllTypedUpToTheField) {
  // All four keys arrive in one read and must still be handled one by one; the d finds the field
  // of three full and is dropped.
  terminal.after(40).bytes("abcd");  // one burst, as a fast typist over ssh sends it
  terminal.after(40).key('\r');
  terminal.keepFrames = true;
  const base::BoundedString<255> text = kit.editor.editLine(5, 5, 3);
  EXPECT_EQ(text.view(), "abc");
}

}  // namespace
}  // namespace quire::toolkit
