// The help screen's line for Linux text: the colours bold and underline show in, named for the
// chapter's colours as they are when the help opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/rows.h"
#include "viewer/help.h"

namespace quire::viewer {
namespace {

struct HelpLineCase {
  const char* name;
  int textFg;
  int textBg;
  std::string line;
};

std::vector<HelpLineCase> helpLineCases() {
  return {
      {"white on blue, the reader's own", 15, 1,
       "Linux text: bold shows yellow, underline light cyan"},
      {"light grey on black", 7, 0, "Linux text: bold shows white, underline light cyan"},
      {"cyan, whose bold is light cyan", 3, 0,
       "Linux text: bold shows light cyan, underline light green"},
      {"light cyan", 11, 1, "Linux text: bold shows white, underline light green"},
  };
}

struct HelpLine : ::testing::TestWithParam<HelpLineCase> {};

TEST_P(HelpLine, NamesTheColours) {
  const HelpLineCase& c = GetParam();
  EXPECT_EQ(linuxTextHelpLine(c.textFg, c.textBg), c.line);
}

INSTANTIATE_TEST_SUITE_P(Rows, HelpLine, ::testing::ValuesIn(helpLineCases()), testing::RowName());

// The help box is as wide as its frame line (75 characters) on any chapter colours.
TEST(HelpLine, FitsTheBoxOnEveryChapterColour) {
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      EXPECT_LE(linuxTextHelpLine(fg, bg).size(), 75U) << fg << " on " << bg;
    }
  }
}

}  // namespace
}  // namespace quire::viewer
