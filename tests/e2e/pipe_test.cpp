// Standard input from a writer that takes its time, as a shell user meets it: a slow command, a
// log followed with tail -f. The test is the writer, through a named pipe, so that it knows when
// each line was written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "e2e_support.h"

namespace quire::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view FOLLOWING = "                       Following the input; any key stops";

std::string linesFrom(int a, int b) {
  std::string text;
  for (int i = a; i <= b; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// quire reading a named pipe that the test writes, and holds open until it is done.
class SlowWriter {
 public:
  SlowWriter() {
    const std::string fifo = (dir_.path() / "input").string();
    if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    const std::string command = "exec " + std::string(QUIRE_BINARY) + " < " + fifo;
    session_ = std::make_unique<Session>(SessionOptions{.argv = {"/bin/bash", "-c", command}});
    // Opened without blocking only once quire's shell has opened it to read.
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while ((fd_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no reader");
      session_->pumpFor(5ms);
    }
  }
  SlowWriter(const SlowWriter&) = delete;
  SlowWriter& operator=(const SlowWriter&) = delete;
  ~SlowWriter() { ::close(fd_); }

  Session& session() { return *session_; }
  // When the bytes were written.
  std::chrono::steady_clock::time_point write(std::string_view bytes) const {
    if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("write to the named pipe");
    }
    return std::chrono::steady_clock::now();
  }

 private:
  TempDir dir_;
  std::unique_ptr<Session> session_;
  int fd_ = -1;
};

bool rowIs(const Session& s, int row, std::string_view text) {
  return s.rowText(row) == padded(text);
}

TEST(SlowPipe, TheFirstPageShowsAtOnceAndEscLeavesWhileTheWriterSleeps) {
  SlowWriter writer;
  Session& s = writer.session();
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return t.rowText(25).find("Loading file, please wait one moment") != std::string::npos;
  })) << s.dump();
  const auto written = writer.write("first line\n");
  ASSERT_TRUE(s.waitUntil([](const Session& t) { return rowIs(t, 1, "first line"); })) << s.dump();
  const auto shownAfter = std::chrono::steady_clock::now() - written;
  EXPECT_LT(shownAfter, 200ms)
      << "the first page came after "
      << std::chrono::duration_cast<std::chrono::milliseconds>(shownAfter).count() << " ms";
  ASSERT_TRUE(s.waitUntil(readyForKeys)) << s.dump();
  // Every key works meanwhile: the help screen, and back.
  s.typeKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)));
  ASSERT_TRUE(s.waitUntil([](const Session& t) { return !rowIs(t, 1, "first line"); })) << s.dump();
  s.typeKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return readyForKeys(t) && rowIs(t, 1, "first line");
  })) << s.dump();
  s.typeKey(VTERM_KEY_ESCAPE);
  const auto status = s.waitExit(1s);
  ASSERT_TRUE(status.has_value()) << "still running while its writer sleeps\n" << s.dump();
  ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(terminalRestored(s));
}

TEST(SlowPipe, EndFollowsWhatIsAddedUntilAKey) {
  SlowWriter writer;
  Session& s = writer.session();
  (void)writer.write(linesFrom(1, 30));
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return readyForKeys(t) && rowIs(t, 24, "line 24");
  })) << s.dump();
  s.typeKey(VTERM_KEY_END);
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return rowIs(t, 24, "line 30") && rowIs(t, 25, FOLLOWING);
  })) << s.dump();
  const auto written = writer.write(linesFrom(31, 35));
  ASSERT_TRUE(s.waitUntil([](const Session& t) { return rowIs(t, 24, "line 35"); })) << s.dump();
  EXPECT_LT(std::chrono::steady_clock::now() - written, 200ms);
  EXPECT_TRUE(rowIs(s, 1, "line 12"));
  EXPECT_TRUE(rowIs(s, 25, FOLLOWING));
  s.typeChar('x');
  ASSERT_TRUE(s.waitUntil(readyForKeys)) << s.dump();
  (void)writer.write(linesFrom(36, 40));
  s.pumpFor(300ms);
  EXPECT_TRUE(rowIs(s, 24, "line 35")) << "still following\n" << s.dump();
  // The page moves on by the keys as ever, through what came meanwhile.
  s.typeKey(VTERM_KEY_DOWN);
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return readyForKeys(t) && rowIs(t, 24, "line 36");
  })) << s.dump();
  s.typeKey(VTERM_KEY_ESCAPE);
  const auto status = s.waitExit(1s);
  ASSERT_TRUE(status.has_value()) << s.dump();
  ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(terminalRestored(s));
}

TEST(SlowPipe, ABreakEndsItOnAPageOfASilentPipe) {
  SlowWriter writer;
  Session& s = writer.session();
  (void)writer.write("first line\n");
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return readyForKeys(t) && rowIs(t, 1, "first line");
  })) << s.dump();
  ASSERT_EQ(::kill(s.pid(), SIGINT), 0);
  const auto status = s.waitExit(1s);
  ASSERT_TRUE(status.has_value()) << "still running after the break";
  ASSERT_TRUE(WIFSIGNALED(*status)) << "wait status " << *status;
  EXPECT_EQ(WTERMSIG(*status), SIGINT);
  EXPECT_TRUE(terminalRestored(s));
}

}  // namespace
}  // namespace quire::e2e
