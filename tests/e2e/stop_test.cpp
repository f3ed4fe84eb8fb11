// Job control: a stop hands the shell its terminal as quire found it, and a continue takes the
// screen back whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e_support.h"

namespace quire::e2e {
namespace {

using namespace std::chrono_literals;

// The only child of a process, or -1.
pid_t childOf(pid_t parent) {
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                         "/children");
  pid_t child = -1;
  children >> child;
  return child;
}

// The state letter of /proc/PID/stat: T when stopped.
char stateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

TEST(JobControl, AStopGivesTheTerminalBackAndAContinueTakesTheScreenAgain) {
  const TempDir dir;
  dir.write("notes.txt", chapter({"first", "second"}));
  // A shell with job control, as a user's: it continues the stopped job a second later.
  const std::string command = "set -m; " + std::string(QUIRE_BINARY) + " notes.txt; sleep 1; fg";
  Session s(SessionOptions{.argv = {"/bin/bash", "-c", command}, .workDir = dir.path()});
  // The session's process is the shell: quire's own waits cannot be seen.
  ASSERT_TRUE(s.waitUntil(keyLineShown)) << s.dump();
  s.pumpFor(100ms);
  const pid_t quire = childOf(s.pid());
  ASSERT_GT(quire, 0);
  const int mouse = s.mouseMode();
  ASSERT_EQ(::kill(quire, SIGTSTP), 0);
  ASSERT_TRUE(s.waitUntil([&](const Session&) { return stateOf(quire) == 'T'; })) << s.dump();
  s.pumpFor(50ms);
  EXPECT_TRUE(terminalRestored(s)) << "while stopped";
  ASSERT_TRUE(s.waitUntil(
      [&](const Session& t) {
        return stateOf(quire) != 'T' && keyLineShown(t) && t.altScreen() &&
               t.rowText(1) == padded("first");
      },
      3s))
      << s.dump();
  EXPECT_EQ(s.mouseMode(), mouse);
  EXPECT_FALSE(s.cursorVisible());
  s.typeKey(VTERM_KEY_ESCAPE);
  const auto status = s.waitExit();
  ASSERT_TRUE(status.has_value()) << s.dump();
  ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(terminalRestored(s));
}

}  // namespace
}  // namespace quire::e2e
