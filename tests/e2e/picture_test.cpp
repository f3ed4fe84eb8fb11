// A picture chapter with no viewer program, drawn by the real binary on a real terminal emulator:
// the pattern's colours cell by cell, then the menu painted again; fitted to what the terminal
// answers and to the window as it changes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "e2e_support.h"
#include "support/pictures.h"

namespace quire::e2e {
namespace {

constexpr int RED = 4;  // DOS colour numbers, as the harness gives them
constexpr int BLUE_DOS = 1;

// The colour a cell shows over most of it: a full block its foreground, a blank its background.
std::optional<int> shownColour(const Cell& cell) {
  if (cell.text == "\u2588") return cell.reverse ? cell.bg : cell.fg;
  if (cell.text == " ") return cell.reverse ? cell.fg : cell.bg;
  return std::nullopt;
}

TEST(Picture, AChapterIsDrawnInSymbolsAndTheMenuComesBack) {
  TempDir dir;
  dir.write("book.cfg", bookText("Pictures", {{"A picture", "pic.pcx"}}));
  // 64x40 shown at 1.6: the whole 80x25 window of 1:2 cells.
  dir.write("PIC.PCX", testing::pcxPattern(testing::PcxForm::Palette8, 64, 40, 1.6));
  // Eight colours, so that the cells carry colour numbers; the emulator answers the
  // device-attributes query itself, without sixels.
  Session s({.argv = {QUIRE_BINARY}, .workDir = dir.path(), .extraEnv = {{"TERM", "xterm"}}});
  ASSERT_TRUE(settlesOn(s, "A picture"));
  s.typeKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return t.quiet() && shownColour(t.cell(3, 3)) == RED;
  })) << s.dump();
  EXPECT_EQ(shownColour(s.cell(3, 3)), RED);
  EXPECT_EQ(shownColour(s.cell(23, 78)), BLUE_DOS);
  EXPECT_EQ(shownColour(s.cell(13, 40)), 7);  // white, as eight colours have it
  EXPECT_FALSE(shows(s, "A picture")) << "the menu is not seen over the picture";

  s.typeChar(U'x');
  ASSERT_TRUE(settlesOn(s, "A picture")) << "the menu is painted again";
  EXPECT_TRUE(shows(s, "Header one"));
  EXPECT_NE(shownColour(s.cell(3, 3)), RED);
  s.typeKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(settlesOn(s, "Quit?"));
  s.typeChar(U'y');
  EXPECT_TRUE(s.waitExit().has_value());
  EXPECT_TRUE(terminalRestored(s));
}

// The chapter book around one picture, the 4:3 pattern of 640x480.
void writePictureBook(const TempDir& dir) {
  dir.write("book.cfg", bookText("Pictures", {{"A picture", "pic.pcx"}}));
  dir.write("PIC.PCX", testing::pcxPattern(testing::PcxForm::Palette8, 640, 480, 4.0 / 3));
}

// The size a sixel image says it is (its raster attributes), and the cell it is put at.
struct SixelImage {
  int width = 0;
  int height = 0;
  std::string placedAt;  // the cursor move before it
};
std::optional<SixelImage> sixelImage(std::string_view transcript) {
  const std::size_t begin = transcript.rfind("\x1bP");
  if (begin == std::string_view::npos) return std::nullopt;
  const std::size_t raster = transcript.find("q\"1;1;", begin);
  if (raster == std::string_view::npos) return std::nullopt;
  SixelImage image;
  const std::string numbers(transcript.substr(raster + 6, 12));
  if (std::sscanf(numbers.c_str(), "%d;%d", &image.width, &image.height) != 2) return std::nullopt;
  const std::size_t move = transcript.rfind("\x1b[", begin);
  if (move != std::string_view::npos) image.placedAt = transcript.substr(move, begin - move);
  return image;
}

// The picture shown, the screen black; then any key brings the menu back.
bool pictureShown(const Session& s) {
  return s.quiet() && !shows(s, "A picture");
}

// A terminal with sixels answers how large an image it draws: the picture stays within it, else
// xterm would draw nothing. The cells are 10x20 pixels where the terminal does not say.
TEST(Picture, SixelsStayWithinTheLargestImageTheTerminalDraws) {
  struct Case {
    const char* name;
    const char* limitReply;
    int width, height;
    const char* placedAt;
  };
  const Case cases[] = {
      {"a limit of 400x300: 40x15 cells", "\x1b[?2;0;400;300S", 400, 300, "\x1b[6;21H"},
      {"a limit beyond the window", "\x1b[?2;0;4096;4096S", 670, 498, "\x1b[1;7H"},
      {"a failed read", "\x1b[?2;3;0S", 670, 498, "\x1b[1;7H"},
      {"a malformed answer", "\x1b[?2;0;400S", 670, 498, "\x1b[1;7H"},
      {"no answer", "", 670, 498, "\x1b[1;7H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writePictureBook(dir);
    Session s({.argv = {QUIRE_BINARY},
               .workDir = dir.path(),
               .extraEnv = {{"TERM", "xterm-256color"}},
               .answers = {{"\x1b[?2;1;0S", c.limitReply}, {"\x1b[c", "\x1b[?62;4c"}}});
    ASSERT_TRUE(settlesOn(s, "A picture"));
    s.typeKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(s.waitUntil([](const Session& t) {
      return pictureShown(t) && sixelImage(t.transcript()).has_value();
    })) << s.dump();
    const std::optional<SixelImage> image = sixelImage(s.transcript());
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(image->placedAt, c.placedAt);
    s.typeChar(U'x');
    ASSERT_TRUE(settlesOn(s, "A picture")) << "the menu is painted again";
  }
}

// A terminal that answers none of the queries holds the picture up for a moment only.
TEST(Picture, ATerminalThatAnswersNothingIsWaitedForAMomentOnly) {
  TempDir dir;
  writePictureBook(dir);
  Session s({.argv = {QUIRE_BINARY},
             .workDir = dir.path(),
             .extraEnv = {{"TERM", "xterm"}},
             .answers = {{"\x1b[c", ""}}});
  ASSERT_TRUE(settlesOn(s, "A picture"));
  const auto start = std::chrono::steady_clock::now();
  s.typeKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return t.quiet() && shownColour(t.cell(13, 8)) == RED;
  })) << s.dump();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  s.typeChar(U'x');
  ASSERT_TRUE(settlesOn(s, "A picture")) << "the key after the picture is not lost";
}

// Block symbols keep 4:3 in the cell's own pixels, as the terminal tells them: cells of 8x17
// take 71 columns for 25 rows (columns 5-75), where 1:2 cells would take 67 (7-73).
TEST(Picture, SymbolsKeepTheShapeInTheTerminalsOwnCells) {
  TempDir dir;
  writePictureBook(dir);
  Session s({.argv = {QUIRE_BINARY},
             .workDir = dir.path(),
             .extraEnv = {{"TERM", "xterm"}},
             .answers = {{"\x1b[16t", "\x1b[6;17;8t"}, {"\x1b[c", "\x1b[?1;2c"}}});
  ASSERT_TRUE(settlesOn(s, "A picture"));
  s.typeKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return pictureShown(t) && shownColour(t.cell(13, 5)) == RED;
  })) << s.dump();
  EXPECT_EQ(shownColour(s.cell(13, 75)), BLUE_DOS);
  EXPECT_EQ(shownColour(s.cell(13, 4)), BLACK);
  EXPECT_EQ(shownColour(s.cell(13, 76)), BLACK);
}

// The window changes size while the picture is looked at: it is drawn again, fitted to the new
// window (120x30: 80 columns from column 21), and the key that ends it still does.
TEST(Picture, IsDrawnAgainWhenTheWindowChangesSize) {
  TempDir dir;
  writePictureBook(dir);
  Session s({.argv = {QUIRE_BINARY}, .workDir = dir.path(), .extraEnv = {{"TERM", "xterm"}}});
  ASSERT_TRUE(settlesOn(s, "A picture"));
  s.typeKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return pictureShown(t) && shownColour(t.cell(13, 8)) == RED;
  })) << s.dump();
  s.resize(30, 120);
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return t.quiet() && shownColour(t.cell(29, 99)) == BLUE_DOS;
  })) << s.dump();
  EXPECT_EQ(shownColour(s.cell(15, 21)), RED);
  EXPECT_EQ(shownColour(s.cell(15, 100)), BLUE_DOS);
  EXPECT_EQ(shownColour(s.cell(15, 20)), BLACK);
  EXPECT_EQ(shownColour(s.cell(15, 101)), BLACK);
  EXPECT_EQ(shownColour(s.cell(15, 60)), 7) << "the circle in the middle";

  s.resize(25, 80);
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return t.quiet() && shownColour(t.cell(13, 7)) == RED && shownColour(t.cell(13, 6)) == BLACK;
  })) << s.dump();
  s.typeChar(U'x');
  ASSERT_TRUE(settlesOn(s, "A picture")) << "the menu is painted again";
  EXPECT_TRUE(shows(s, "Header one"));
}

// The most the whole process has taken so far, in kB.
long peakKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

// 8192x8192 pictures of a few kilobytes once took up to 930 MB to show: now each is shown (a JPEG
// decoded at a quarter of its size) or refused as too large, within 256 MB for the whole process.
TEST(Picture, EveryPictureIsShownOrRefusedWithin256MB) {
  using testing::Bomb;
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> write;
    std::optional<int> colour;  // what the middle cell shows; none where the picture is refused
  };
  const Case cases[] = {
      {"a 640x480 PCX",
       [](const std::string& path) {
         std::ofstream(path, std::ios::binary)
             << testing::pcxPattern(testing::PcxForm::Palette8, 640, 480, 4.0 / 3);
         return true;
       },
       7},
      {"an 8192x8192 GIF", [](const std::string& p) { return writeBomb(Bomb::Gif, p); }, {}},
      {"an 8192x8192 PNG", [](const std::string& p) { return writeBomb(Bomb::Png, p); }, {}},
      {"an 8192x8192 8-bit PCX", [](const std::string& p) { return writeBomb(Bomb::Pcx, p); }, {}},
      {"an 8192x8192 JPEG", [](const std::string& p) { return writeBomb(Bomb::Jpeg, p); }, RED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(c.write((dir.path() / "PIC.PCX").string()));
    Session s({.argv = {QUIRE_BINARY, "PIC.PCX"},
               .workDir = dir.path(),
               .extraEnv = {{"TERM", "xterm"}}});
    // Drawn, or the box: the screen is black in between.
    const auto settled = [](const Session& t) {
      return t.quiet() && (shows(t, "CANNOT READ FILE") || shownColour(t.cell(13, 40)) != BLACK);
    };
    ASSERT_TRUE(s.waitUntil(settled, std::chrono::seconds(30))) << s.dump();
    EXPECT_LT(peakKb(s.pid()), 256 << 10);
    if (c.colour) {
      EXPECT_EQ(shownColour(s.cell(13, 40)), c.colour) << s.dump();
    } else {
      EXPECT_TRUE(shows(s, "The picture is too large to show.")) << s.dump();
    }
    s.typeChar(U'x');
    const std::optional<int> status = s.waitExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(WEXITSTATUS(*status), c.colour ? 0 : 1);
  }
}

}  // namespace
}  // namespace quire::e2e
