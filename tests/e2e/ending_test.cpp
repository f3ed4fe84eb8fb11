// Every way the reader ends gives the terminal back; an idle reader costs nothing; no tty, no
// start.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace quire::e2e {
namespace {

std::string shortChapter() {
  std::string text;
  for (int n = 1; n <= 30; ++n) text += "Line " + std::to_string(n) + "\r\n";
  return text;
}

// Up with its key line, and the terminal taken over the way it must be given back later.
void expectRunning(const Session& s) {
  ASSERT_TRUE(keyLineShown(s)) << s.dump();
  EXPECT_TRUE(s.altScreen());
  EXPECT_EQ(s.mouseMode(), VTERM_PROP_MOUSE_MOVE);
  const auto now = s.termiosNow();
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(now->c_lflag & (ICANON | ECHO), 0u) << "the reader should have the terminal raw";
}

struct KeyCase {
  const char* name;
  bool special;
  VTermKey key;
  char32_t ch;
  friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class EndByKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(EndByKey, ExitsZeroWithTheTerminalRestored) {
  const TempDir dir;
  dir.write("chapter.txt", shortChapter());
  const auto s = startQuire(dir, "chapter.txt");
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();
  expectRunning(*s);

  if (GetParam().special) {
    s->typeKey(GetParam().key);
  } else {
    s->typeChar(GetParam().ch);
  }
  const auto status = s->waitExit();
  ASSERT_TRUE(status.has_value()) << "still running after the key\n" << s->dump();
  ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(terminalRestored(*s));
}

INSTANTIATE_TEST_SUITE_P(Keys, EndByKey,
                         ::testing::Values(KeyCase{"Esc", true, VTERM_KEY_ESCAPE, 0},
                                           KeyCase{"q", false, VTERM_KEY_NONE, U'q'}),
                         [](const auto& tc) { return std::string(tc.param.name); });

class EndBySignal : public ::testing::TestWithParam<int> {};

// The break signals end it at once and it dies of the same signal, as a shell expects.
TEST_P(EndBySignal, DiesOfItWithTheTerminalRestored) {
  const TempDir dir;
  dir.write("chapter.txt", shortChapter());
  const auto s = startQuire(dir, "chapter.txt");
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();
  expectRunning(*s);

  ASSERT_EQ(::kill(s->pid(), GetParam()), 0);
  const auto status = s->waitExit();
  ASSERT_TRUE(status.has_value()) << "still running after the signal\n" << s->dump();
  ASSERT_TRUE(WIFSIGNALED(*status)) << "wait status " << *status;
  EXPECT_EQ(WTERMSIG(*status), GetParam());
  EXPECT_TRUE(terminalRestored(*s));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndBySignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const auto& tc) { return std::string(sigabbrev_np(tc.param)); });

// The time from a signal to the reader's end, seen from outside.
std::chrono::milliseconds endAfterSignal(Session& s, int signal, std::optional<int>& status) {
  const auto sent = std::chrono::steady_clock::now();
  if (::kill(s.pid(), signal) != 0) return {};
  status = s.waitExit(60s);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               sent);
}

// A break during End on a chapter of 20 GB ends the reader within 100 ms, not once the file is
// read: a thousand lines, then one line of zeros, sparse, to the end. The same end from an idle
// reader, measured alongside, is what leaving costs by itself.
TEST(EndBySignal, DuringEndOnATwentyGigabyteChapterWithin100Ms) {
  const TempDir dir;
  std::string lines;
  for (int n = 1; n <= 1000; ++n) lines += "Line " + std::to_string(n) + "\r\n";
  const auto path = dir.write("huge.txt", lines);
  std::filesystem::resize_file(path, std::uintmax_t{20} << 30);

  std::optional<int> idleStatus;
  std::chrono::milliseconds idle{};
  {
    const auto s = startQuire(dir, "huge.txt");
    ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();
    idle = endAfterSignal(*s, SIGTERM, idleStatus);
  }

  const auto s = startQuire(dir, "huge.txt");
  ASSERT_TRUE(s->waitUntil(readyForKeys)) << s->dump();
  s->typeKey(VTERM_KEY_END);
  ASSERT_TRUE(s->waitUntil([](const Session& t) {
    return t.rowText(25).find("Loading file") != std::string::npos;
  })) << s->dump();
  s->pumpFor(200ms);  // well into the long line
  ASSERT_FALSE(s->exited()) << "End finished: the chapter is not long enough to measure with";
  std::optional<int> status;
  const std::chrono::milliseconds duringEnd = endAfterSignal(*s, SIGTERM, status);
  ASSERT_TRUE(status.has_value()) << "still running a minute after the signal";
  std::cout << "SIGTERM ends quire: idle " << idle.count() << " ms, during End on 20 GB "
            << duringEnd.count() << " ms\n";
  EXPECT_LT(duringEnd, 100ms);
  ASSERT_TRUE(WIFSIGNALED(*status)) << "wait status " << *status;
  EXPECT_EQ(WTERMSIG(*status), SIGTERM);
  EXPECT_TRUE(terminalRestored(*s));
}

// A closed terminal window: the reader must notice and go, not spin on a dead tty.
TEST(EndByHangUp, ClosingTheTerminalEndsIt) {
  const TempDir dir;
  dir.write("chapter.txt", shortChapter());
  const auto s = startQuire(dir, "chapter.txt");
  ASSERT_TRUE(s->waitUntil(keyLineShown)) << s->dump();

  s->hangUp();
  const auto status = s->waitExit();
  ASSERT_TRUE(status.has_value()) << "still running after the hang-up";
  EXPECT_TRUE(WIFEXITED(*status) || WIFSIGNALED(*status));
}

TEST(Idle, UsesNoCpuWhileWaitingForAKey) {
  const TempDir dir;
  dir.write("chapter.txt", shortChapter());
  const auto s = startQuire(dir, "chapter.txt");
  ASSERT_TRUE(s->waitUntil(keyLineShown)) << s->dump();
  // Start-up work may still be finishing; a reader that never settles fails on the share below.
  s->waitUntil([](const Session& t) { return t.quiet(); }, 1s);
  const auto before = cpuTime(s->pid());
  const auto start = std::chrono::steady_clock::now();
  s->pumpFor(1s);
  const auto after = cpuTime(s->pid());
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(before && after);
  ASSERT_FALSE(s->exited());
  const double share =
      std::chrono::duration<double>(*after - *before) / std::chrono::duration<double>(elapsed);
  EXPECT_LT(share, 0.01) << "CPU share while idle: " << share * 100 << " %";
}

// The notice a book asks for stands on the shell's screen, above the prompt, once quire is gone.
TEST(ExitNotice, IsLeftOnTheShellsScreen) {
  const TempDir dir;
  std::string book = bookText("Noticed", {{"One", "ONE.TXT"}});
  book[0] = 'Y';
  dir.write("book.cfg", book);
  dir.write("ONE.TXT", shortChapter());
  Session s(SessionOptions{.argv = {QUIRE_BINARY}, .workDir = dir.path()});
  ASSERT_TRUE(settlesOn(s, "Header one"));
  s.typeKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(settlesOn(s, "Quit? (y/n)"));
  s.typeChar(U'y');
  const auto status = s.waitExit();
  ASSERT_TRUE(status.has_value()) << s.dump();
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(terminalRestored(s));
  EXPECT_FALSE(s.altScreen());
  EXPECT_TRUE(shows(s, "Thank you for reading with quire")) << s.dump();
  EXPECT_TRUE(shows(s, "quire is free software under the MIT licence")) << s.dump();
}

struct NoTtyCase {
  const char* name;
  Stream in;
  Stream out;
  friend void PrintTo(const NoTtyCase& c, std::ostream* os) { *os << c.name; }
};

class WithoutATerminal : public ::testing::TestWithParam<NoTtyCase> {};

TEST_P(WithoutATerminal, RefusesWithOneLineOnStderr) {
  const TempDir dir;
  const auto file = dir.write("chapter.txt", shortChapter());
  const std::vector<std::string> argv = {QUIRE_BINARY, file.string()};
  const PlainRun run = runPlain(argv, GetParam().in, GetParam().out);

  ASSERT_TRUE(run.status.has_value()) << "did not end";
  ASSERT_TRUE(WIFEXITED(*run.status)) << "wait status " << *run.status;
  EXPECT_EQ(WEXITSTATUS(*run.status), 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(run.err.ends_with('\n')) << run.err;
  EXPECT_GT(run.err.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Streams, WithoutATerminal,
                         ::testing::Values(NoTtyCase{"NullInPipeOut", Stream::Null, Stream::Pipe},
                                           NoTtyCase{"TtyInPipeOut", Stream::Tty, Stream::Pipe},
                                           NoTtyCase{"NullInTtyOut", Stream::Null, Stream::Tty}),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace quire::e2e
