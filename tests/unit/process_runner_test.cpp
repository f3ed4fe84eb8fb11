// Starting programs for real: a quiet one's output kept off the terminal, in a bounded log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix_process_runner.h"
#include "support/rows.h"
#include "support/scenario.h"

namespace quire::testing {
namespace {

// Runs real shell scripts through the POSIX runner in quiet mode and checks where their output
// went. Each row prepares what lies at the log's name, runs its script in a fresh folder while the
// test's own output is captured to a file, then inspects the log. Whatever the row, the run must
// succeed, the script must reach its end and nothing may show on the captured screen.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Small enough that a script passes it easily, and below the 5000 bytes of the old log.
constexpr std::size_t LIMIT = 1000;

struct QuietRow {
  const char* name;
  std::string script;                            // run by sh, in the fixture folder
  std::function<void(const TempDir&)> before;    // what lies at the log's name beforehand
  bool logged;                                   // a log is named
  std::function<void(const TempDir&)> expected;  // checks the log afterwards
};

class QuietPrograms : public ::testing::TestWithParam<QuietRow> {};

TEST_P(QuietPrograms, KeepTheirOutputOffTheTerminal) {
  const QuietRow& row = GetParam();
  const TempDir dir;
  row.before(dir);
  platform::PosixProcessRunner runner;
  // The marker is made on a line of its own, so it appears whatever the script's last command
  // returned, but not if the shell is stuck writing to a pipe nobody reads.
  const std::vector<std::string> arguments = {"-c", row.script + "\ntouch ended"};
  const std::string screen = dir.file("screen");
  int error = 0;
  {
    // Lives only for the run, so the checks after the block report to the real output.
    const CapturedOutput onScreen(screen);
    error = runner.run("/bin/sh", arguments,
                       {.workingDirectory = dir.path().string(),
                        .quiet = true,
                        .log = row.logged ? dir.file("log") : "",
                        .logLimit = LIMIT});
  }
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "ended")) << "it ran to its end";
  EXPECT_EQ(slurp(screen), "");
  row.expected(dir);
}

const auto nothing = [](const TempDir&) {};

// 300000 bytes on each stream are more than a pipe usually holds, so the runner must go on reading
// after the log is full. The log keeps the first 1000, all x from standard output.
INSTANTIATE_TEST_SUITE_P(
    Runner, QuietPrograms,
    ::testing::Values(
        QuietRow{"both streams, into a new log made for the owner alone", "echo out; echo err >&2",
                 nothing, true,
                 [](const TempDir& dir) {
                   // The order is the script's own, so both streams have to share one way into the
                   // log.
                   EXPECT_EQ(slurp(dir.file("log")), "out\nerr\n");
                   struct stat st {};
                   ASSERT_EQ(::stat(dir.file("log").c_str(), &st), 0);
                   EXPECT_EQ(st.st_mode & 0777, 0600U);
                 }},
        QuietRow{
            "past the bound, read to its end and dropped",
            "head -c 300000 /dev/zero | tr '\\0' x; head -c 300000 /dev/zero >&2", nothing, true,
            [](const TempDir& dir) { EXPECT_EQ(slurp(dir.file("log")), std::string(LIMIT, 'x')); }},
        QuietRow{"a longer log of an earlier run, emptied first", "echo new",
                 [](const TempDir& dir) { dir.write("log", std::string(5000, 'o')); }, true,
                 [](const TempDir& dir) { EXPECT_EQ(slurp(dir.file("log")), "new\n"); }},
        QuietRow{"a symbolic link at the log's name, not written through", "echo new",
                 [](const TempDir& dir) {
                   // The content shows whether the run wrote through the link or emptied its
                   // target.
                   dir.write("precious", "kept");
                   std::filesystem::create_symlink(dir.file("precious"), dir.file("log"));
                 },
                 true,
                 [](const TempDir& dir) {
                   EXPECT_EQ(slurp(dir.file("precious")), "kept");
                   EXPECT_TRUE(std::filesystem::is_symlink(dir.file("log")));
                 }},
        QuietRow{
            "a dangling link at the log's name, no file made through it", "echo new",
            [](const TempDir& dir) {
              // The target does not exist: an open that follows links and may create files would
              // make it.
              std::filesystem::create_symlink(dir.file("made"), dir.file("log"));
            },
            true,
            [](const TempDir& dir) { EXPECT_FALSE(std::filesystem::exists(dir.file("made"))); }},
        QuietRow{
            "no log, all dropped", "echo out; echo err >&2", nothing, false,
            [](const TempDir& dir) { EXPECT_FALSE(std::filesystem::exists(dir.file("log"))); }}),
    RowName{});

}  // namespace
}  // namespace quire::testing
