// Keys and the mouse as a real terminal encodes them reach the viewer and move its page.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace quire::e2e {
namespace {

std::string thirtyLines() {
  std::string text;
  for (int n = 1; n <= 30; ++n) text += "Line " + std::to_string(n) + "\r\n";
  return text;
}

// One input, then the chapter line the page's top row must come to show.
struct Step {
  std::function<void(Session&)> input;
  int topLine;
};

struct InputCase {
  const char* name;
  std::vector<Step> steps;
  friend void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }
};

constexpr auto PAUSE = 100ms;

void key(Session& s, VTermKey k) {
  s.typeKey(k);
}
void ctrl(Session& s, char32_t letter) {
  s.typeChar(letter, VTERM_MOD_CTRL);
}

const std::vector<InputCase>& inputCases() {
  static const std::vector<InputCase> cases = {
      {"DownArrow", {{[](Session& s) { key(s, VTERM_KEY_DOWN); }, 2}}},
      {"EndThenHome",
       {{[](Session& s) { key(s, VTERM_KEY_END); }, 7},
        {[](Session& s) { key(s, VTERM_KEY_HOME); }, 1}}},
      {"PageDownThenUpArrow",
       {{[](Session& s) { key(s, VTERM_KEY_PAGEDOWN); }, 7},
        {[](Session& s) { key(s, VTERM_KEY_UP); }, 6}}},
      // Ctrl-C and Ctrl-Z are keys here, not signals: Ctrl-Q Ctrl-C is the End command. Typed
      // as a person types, a pause between (burst_test sends them in one write).
      {"CtrlQCtrlCIsEnd",
       {{[](Session& s) {
           ctrl(s, 'q');
           s.pumpFor(PAUSE);
           ctrl(s, 'c');
         },
         7}}},
      {"CtrlZDoesNotSuspend",
       {{[](Session& s) {
           ctrl(s, 'z');
           s.pumpFor(PAUSE);
           key(s, VTERM_KEY_DOWN);
         },
         2}}},
      // The first report only fixes where the pointer is; three cells further is one step.
      {"MouseMovesDownAndUp",
       {{[](Session& s) {
           s.mouseMove(12, 40);
           s.mouseMove(15, 40);
         },
         2},
        {[](Session& s) { s.mouseMove(12, 40); }, 1}}},
      {"WheelDown", {{[](Session& s) { s.mouseButton(5, true); }, 2}}},
      {"LeftClickIsEnter",
       {{[](Session& s) {
           s.mouseButton(1, true);
           s.mouseButton(1, false);
         },
         2}}},
  };
  return cases;
}

class ViewerInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(ViewerInput, MovesThePage) {
  const TempDir dir;
  dir.write("chapter.txt", thirtyLines());
  const auto s = startQuire(dir, "chapter.txt");
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();

  for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
    const Step& step = GetParam().steps[i];
    step.input(*s);
    const std::string top = padded("Line " + std::to_string(step.topLine));
    const std::string bottom = padded("Line " + std::to_string(step.topLine + 23));
    ASSERT_TRUE(s->waitUntil([&](const Session& t) {
      return t.rowText(1) == top && t.rowText(24) == bottom && t.quiet();
    })) << "step "
        << i + 1 << "\n"
        << s->dump();
  }
  // A move to either end flashes the loading notice; the key line comes back after it.
  EXPECT_TRUE(keyLineShown(*s)) << s->dump();
  EXPECT_FALSE(s->exited());
}

INSTANTIATE_TEST_SUITE_P(Inputs, ViewerInput, ::testing::ValuesIn(inputCases()),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace quire::e2e
