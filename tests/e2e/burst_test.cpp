// Keys that reach quire in one write, as a terminal over ssh sends them, all count in order.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "e2e_support.h"

namespace quire::e2e {
namespace {

// Sends several keys to quire through one typeAtOnce call and checks that the outcome is that of
// every key taken in turn. The parameterised test opens a hundred-line chapter, waits until keys
// are accepted, sends the case's keys and compares the top row with the line the case names. A
// separate test does the same in the menu, where what Enter opens depends on the Down before it.
std::string hundredLines() {
  std::string text;
  for (int n = 1; n <= 100; ++n) {
    text += n == 60 ? std::string("ctrl-q is here") : "Line " + std::to_string(n);
    text += "\r\n";
  }
  return text;
}

void times(Session& s, int n, VTermKey key) {
  for (int i = 0; i < n; ++i) s.typeKey(key);
}
void text(Session& s, std::u32string_view typed) {
  for (const char32_t c : typed) s.typeChar(c);
}

struct BurstCase {
  const char* name;
  std::function<void(Session&)> keys;  // one write
  int topLine;                         // the page then starts at this line
  friend void PrintTo(const BurstCase& c, std::ostream* os) { *os << c.name; }
};

class Burst : public ::testing::TestWithParam<BurstCase> {};

TEST_P(Burst, EveryKeyCounts) {
  const TempDir dir;
  dir.write("chapter.txt", hundredLines());
  const auto s = startQuire(dir, "chapter.txt");
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();
  s->typeAtOnce(GetParam().keys);
  const std::string top = padded("Line " + std::to_string(GetParam().topLine));
  // Waits for quiet() as well as the row, so that a top line the page only passes through does not
  // count.
  ASSERT_TRUE(s->waitUntil([&](const Session& t) { return t.rowText(1) == top && t.quiet(); }))
      << s->dump();
  // Neither the Ctrl-C nor the Esc in the cases may end quire.
  EXPECT_FALSE(s->exited());
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, Burst,
    ::testing::Values(
        BurstCase{"TenDowns", [](Session& s) { times(s, 10, VTERM_KEY_DOWN); }, 11},
        BurstCase{"ThreePageDowns", [](Session& s) { times(s, 3, VTERM_KEY_PAGEDOWN); }, 70},
        BurstCase{"CtrlQCtrlCIsEnd",
                  [](Session& s) {
                    s.typeChar(U'q', VTERM_MOD_CTRL);
                    s.typeChar(U'c', VTERM_MOD_CTRL);
                  },
                  77},
        // The find key, its phrase, Enter, then Esc at the match: the page stays there.
        BurstCase{"FindWithItsPhrase",
                  [](Session& s) {
                    text(s, U"Sctrl-q\r");
                    s.typeKey(VTERM_KEY_ESCAPE);
                  },
                  50}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(Burst, DownEnterInTheMenuOpensTheEntryUnderTheBar) {
  const TempDir dir;
  dir.write("book.cfg",
            bookText("Burst book", {{"First chapter", "ONE.TXT"}, {"Second chapter", "TWO.TXT"}}));
  dir.write("ONE.TXT", chapter({"one line 1"}));
  dir.write("TWO.TXT", chapter({"two line 1"}));
  Session s(SessionOptions{.argv = {QUIRE_BINARY}, .workDir = dir.path()});
  ASSERT_TRUE(settlesOn(s, "Second chapter"));
  s.typeAtOnce([](Session& t) {
    t.typeKey(VTERM_KEY_DOWN);
    t.typeKey(VTERM_KEY_ENTER);
  });
  EXPECT_TRUE(settlesOn(s, "two line 1"));
}

}  // namespace
}  // namespace quire::e2e
