// A phrase matched against a line of any length, as Linux text's wrapped lines are.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "support/rows.h"
#include "viewer/find.h"

namespace quire::testing {
namespace {

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct LineCase {
  const char* name;
  std::string phrase;  // as the question leaves it: upper-cased
  std::string line;
  bool matches;
};

class WholeLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(WholeLine, Matches) {
  const LineCase& c = GetParam();
  EXPECT_EQ(viewer::PhraseMatcher(bytesOf(c.phrase)).matchesLine(bytesOf(c.line)), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WholeLine,
    ::testing::ValuesIn(std::vector<LineCase>{
        {"at the start", "NEEDLE", "needle and hay", true},
        {"at the very end of a long line", "NEEDLE", std::string(626, '.') + "needle", true},
        {"cut short by the line's end", "NEEDLE", std::string(626, '.') + "needl", false},
        {"letters fold, other codes do not", "CAF\x82", "un Caf\x82", true},
        {"a code above 127 matches only itself", "CAF\x82", "un caf\x90", false},
        {"an empty phrase on an empty line", "", "", false},
        {"an empty phrase on a line", "", " ", true},
        {"a phrase longer than the line", "NEEDLES", "needle", false},
    }),
    RowName());

}  // namespace
}  // namespace quire::testing
