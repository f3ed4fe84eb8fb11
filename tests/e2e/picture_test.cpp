// A picture chapter with no viewer program, drawn by the real binary on a real terminal emulator:
// the pattern's colours cell by cell, then the menu painted again.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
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
