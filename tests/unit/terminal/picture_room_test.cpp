// How the terminal's variables and its device-attributes answer choose the picture protocol.
#include "terminal/picture_room.h"

#include <gtest/gtest.h>

#include "support/rows.h"

namespace quire::testing {
namespace {

using terminal::PictureProtocol;

// The flag open tells a guess that the terminal's answer may still change from a final one.
// Symbols appears with both values, so the protocol alone can't show the difference.
struct GuessRow {
  const char* name;
  // Rows name just the variables they need; the others keep their defaults, as if not set.
  terminal::TerminalNames names;
  PictureProtocol protocol;
  bool open;
};

class Guesses : public ::testing::TestWithParam<GuessRow> {};

TEST_P(Guesses, ChooseTheProtocol) {
  const terminal::ProtocolGuess guess = terminal::guessProtocol(GetParam().names);
  EXPECT_EQ(guess.protocol, GetParam().protocol);
  EXPECT_EQ(guess.open, GetParam().open);
}

// The rows also fix which variable wins. A kitty window or an iTerm2 name overrides a plain
// xterm-256color, but tmux beats the kitty window and closes the guess. The foot-extra row shows
// that TERM need not be exactly "foot".
INSTANTIATE_TEST_SUITE_P(
    PictureRoom, Guesses,
    ::testing::Values(
        GuessRow{"xterm is asked", {.term = "xterm-256color"}, PictureProtocol::Symbols, true},
        GuessRow{"kitty by TERM", {.term = "xterm-kitty"}, PictureProtocol::Kitty, false},
        GuessRow{"kitty by its window variable",
                 {.term = "xterm-256color", .kittyWindow = true},
                 PictureProtocol::Kitty,
                 false},
        GuessRow{"iTerm2 by TERM_PROGRAM",
                 {.term = "xterm-256color", .termProgram = "iTerm.app"},
                 PictureProtocol::Iterm2,
                 false},
        GuessRow{"iTerm2 through ssh",
                 {.term = "xterm-256color", .lcTerminal = "iTerm2"},
                 PictureProtocol::Iterm2,
                 false},
        GuessRow{"mlterm has sixels", {.term = "mlterm"}, PictureProtocol::Sixels, false},
        GuessRow{"foot has sixels", {.term = "foot-extra"}, PictureProtocol::Sixels, false},
        GuessRow{"inside tmux symbols, even in kitty",
                 {.term = "tmux-256color", .tmux = true, .kittyWindow = true},
                 PictureProtocol::Symbols,
                 false},
        GuessRow{"inside screen symbols", {.term = "screen"}, PictureProtocol::Symbols, false},
        GuessRow{
            "the Linux console is not asked", {.term = "linux"}, PictureProtocol::Symbols, false}),
    RowName{});

struct AnswerRow {
  const char* name;
  const char* bytes;
  // Start counts the bytes before the escape, and length runs from the escape through the final
  // letter. A missing answer gives 0 and 0, and since 0 is also a valid start, only the length
  // tells the two apart.
  std::size_t start, length;
  bool sixels;
};

class Answers : public ::testing::TestWithParam<AnswerRow> {};

TEST_P(Answers, AreFoundAndRead) {
  const AnswerRow& row = GetParam();
  // The same bytes go to both functions, so answerHasSixels has to cope with typed keys before the
  // answer and with one cut short.
  const terminal::AnswerPlace place = terminal::findAnswer(row.bytes, terminal::Answer::Attributes);
  EXPECT_EQ(place.start, row.start);
  EXPECT_EQ(place.length, row.length);
  EXPECT_EQ(terminal::answerHasSixels(row.bytes), row.sixels);
}

// The first number is the terminal's class and only the later ones are attributes, so "?4;6c" has
// no sixels while "?62;4c" does. In "x\x1b[?62;4c" the typed x puts the start at 1, and the answer
// is 8 bytes long. The arrow key's three bytes are skipped because they lack the question mark,
// which puts the next start at 3.
INSTANTIATE_TEST_SUITE_P(
    PictureRoom, Answers,
    ::testing::Values(AnswerRow{"a VT340 with sixels", "\x1b[?63;1;2;4;6;9;15;22c", 0, 22, true},
                      AnswerRow{"xterm without", "\x1b[?64;1;2;6;9;15;18;21;22c", 0, 26, false},
                      AnswerRow{"class 4 is not attribute 4", "\x1b[?4;6c", 0, 7, false},
                      AnswerRow{"after a typed key", "x\x1b[?62;4c", 1, 8, true},
                      AnswerRow{"an arrow key is no answer", "\x1b[A\x1b[?1;2c", 3, 7, false},
                      AnswerRow{"not yet whole", "\x1b[?63;4", 0, 0, false},
                      AnswerRow{"nothing", "", 0, 0, false}),
    RowName{});

// Shared by GraphicLimits and CellSizes; nullopt means that no usable size was found, whatever the
// cause.
struct SizeRow {
  const char* name;
  const char* bytes;
  std::optional<terminal::PixelSize> size;
};

class GraphicLimits : public ::testing::TestWithParam<SizeRow> {};

TEST_P(GraphicLimits, AreReadOnlyFromAWellFormedSuccess) {
  EXPECT_EQ(terminal::answerGraphicLimit(GetParam().bytes), GetParam().size);
}

// A good answer reads item 2, status 0, width, height and a closing S. Item 1 or status 3 is
// refused before any size counts, and so are too few or too many fields. The row ending in
// "1000;10" matters when bytes arrive in pieces: without the S, the 10 may be the start of a
// longer height. The 99999999999 row needs parsing that notices overflow instead of wrapping to a
// believable number.
INSTANTIATE_TEST_SUITE_P(
    PictureRoom, GraphicLimits,
    ::testing::Values(
        SizeRow{"xterm's default", "\x1b[?2;0;1000;1000S", terminal::PixelSize{1000, 1000}},
        SizeRow{"after keys and before the attributes", "ab\x1b[?2;0;1920;1080S\x1b[?62;4c",
                terminal::PixelSize{1920, 1080}},
        SizeRow{"a failed read", "\x1b[?2;3;0S", std::nullopt},
        SizeRow{"an item unknown", "\x1b[?2;1;0S", std::nullopt},
        SizeRow{"the colour registers, not the geometry", "\x1b[?1;0;256S", std::nullopt},
        SizeRow{"a size of nothing", "\x1b[?2;0;0;0S", std::nullopt},
        SizeRow{"a height missing", "\x1b[?2;0;1000S", std::nullopt},
        SizeRow{"an empty width", "\x1b[?2;0;;1000S", std::nullopt},
        SizeRow{"a number too large for an int", "\x1b[?2;0;99999999999;1000S", std::nullopt},
        SizeRow{"larger than any screen", "\x1b[?2;0;70000;1000S", std::nullopt},
        SizeRow{"a field too many", "\x1b[?2;0;1000;1000;5S", std::nullopt},
        SizeRow{"not yet whole", "\x1b[?2;0;1000;10", std::nullopt},
        SizeRow{"F4 is no answer", "\x1b[1;2S", std::nullopt},
        SizeRow{"nothing", "", std::nullopt}),
    RowName{});

class CellSizes : public ::testing::TestWithParam<SizeRow> {};

// The terminal sends height first while PixelSize takes width first, so "6;17;8t" must become 8 by
// 17. Unequal sides in the rows make a swap show up.
TEST_P(CellSizes, AreReadWidthAfterHeight) {
  EXPECT_EQ(terminal::answerCellSize(GetParam().bytes), GetParam().size);
}

// The leading 6 marks a cell size; 4 marks the window's and is passed over. In the mixed row the
// answer sits between two others, so neither the S before it nor the c after it may end the
// search. A height of 5000 is refused even though the width of 8 is fine.
INSTANTIATE_TEST_SUITE_P(
    PictureRoom, CellSizes,
    ::testing::Values(SizeRow{"eight by seventeen", "\x1b[6;17;8t", terminal::PixelSize{8, 17}},
                      SizeRow{"among other answers", "\x1b[?2;0;1000;1000S\x1b[6;20;10t\x1b[?1;2c",
                              terminal::PixelSize{10, 20}},
                      SizeRow{"the window's size, not the cell's", "\x1b[4;500;800t", std::nullopt},
                      SizeRow{"a zero width", "\x1b[6;17;0t", std::nullopt},
                      SizeRow{"a width missing", "\x1b[6;17t", std::nullopt},
                      SizeRow{"an absurd cell", "\x1b[6;5000;8t", std::nullopt},
                      SizeRow{"nothing", "", std::nullopt}),
    RowName{});

// COLORTERM is tried first, so "truecolor" gives Direct even with a count of 8. Without it the
// count decides: 0x1000000 is 16777216, one for each 24-bit colour. A count of -1, which terminfo
// gives for a missing number, falls to the smallest palette.
TEST(PictureRoom, ColoursByColortermThenTerminfo) {
  EXPECT_EQ(terminal::colourDepth({.colorTerm = "truecolor"}, 8), terminal::PictureColours::Direct);
  EXPECT_EQ(terminal::colourDepth({.colorTerm = "24bit"}, 256), terminal::PictureColours::Direct);
  EXPECT_EQ(terminal::colourDepth({}, 0x1000000), terminal::PictureColours::Direct);
  EXPECT_EQ(terminal::colourDepth({}, 256), terminal::PictureColours::Indexed256);
  EXPECT_EQ(terminal::colourDepth({}, 16), terminal::PictureColours::Indexed16);
  EXPECT_EQ(terminal::colourDepth({}, 8), terminal::PictureColours::Indexed8);
  EXPECT_EQ(terminal::colourDepth({}, -1), terminal::PictureColours::Indexed8);
}

}  // namespace
}  // namespace quire::testing
