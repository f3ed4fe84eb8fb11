// What reaches the terminal for a change of screen: the whole frame in one write, so that a
// terminal (or a link to one) takes it in one piece rather than row by row.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "e2e_support.h"
#include "support/rows.h"

namespace quire::e2e {
namespace {

// The write calls the process has made so far.
long writeCalls(const Session& s) {
  std::ifstream in("/proc/" + std::to_string(s.pid()) + "/io");
  std::string field;
  long value = -1;
  while (in >> field >> value) {
    if (field == "syscw:") return value;
  }
  return -1;
}

struct FrameCase {
  const char* name;
  VTermKey key;
  int topLine;  // the line on row 1 afterwards
};

class OneWritePerFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(OneWritePerFrame, AfterAKey) {
  const FrameCase& c = GetParam();
  const TempDir dir;
  std::string text;
  for (int n = 1; n <= 200; ++n) text += "line " + std::to_string(n) + " of the chapter\r\n";
  dir.write("chapter.txt", text);
  const auto s = startQuire(dir, "chapter.txt");
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();
  const long before = writeCalls(*s);
  ASSERT_GT(before, 0) << "no write count for the process";
  s->typeKey(c.key);
  const std::string top = padded("line " + std::to_string(c.topLine) + " of the chapter");
  ASSERT_TRUE(s->waitUntil([&](const Session& t) {
    return readyForKeys(t) && t.rowText(1) == top;
  })) << s->dump();
  // The frame, and at most the cursor hidden before it and shown after it.
  EXPECT_LE(writeCalls(*s) - before, 3);
}

INSTANTIATE_TEST_SUITE_P(Rows, OneWritePerFrame,
                         ::testing::Values(FrameCase{"PgDn", VTERM_KEY_PAGEDOWN, 24},
                                           FrameCase{"End", VTERM_KEY_END, 177}),
                         quire::testing::RowName());

}  // namespace
}  // namespace quire::e2e
