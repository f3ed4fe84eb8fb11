// Starting programs for real: a quiet one's output kept off the terminal, in a bounded log; one
// with no network.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "programs/posix_process_runner.h"
#include "support/files.h"
#include "support/rows.h"

namespace quire::testing {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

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
  programs::PosixProcessRunner runner;
  const std::vector<std::string> arguments = {"-c", row.script + "\ntouch ended"};
  const std::string screen = dir.file("screen");
  int error = 0;
  {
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

INSTANTIATE_TEST_SUITE_P(
    Runner, QuietPrograms,
    ::testing::Values(
        QuietRow{"both streams, into a new log made for the owner alone", "echo out; echo err >&2",
                 nothing, true,
                 [](const TempDir& dir) {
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
              std::filesystem::create_symlink(dir.file("made"), dir.file("log"));
            },
            true,
            [](const TempDir& dir) { EXPECT_FALSE(std::filesystem::exists(dir.file("made"))); }},
        QuietRow{
            "no log, all dropped", "echo out; echo err >&2", nothing, false,
            [](const TempDir& dir) { EXPECT_FALSE(std::filesystem::exists(dir.file("log"))); }}),
    RowName{});

// Who the program is started by: the test itself, or (when the test is root) an unprivileged
// user; and whether the system refuses to make namespaces, as a container's system call filter
// may, or makes a user namespace whose ids cannot be mapped.
enum class StartedBy { us, user, userWithNoMap, usWhereNamespacesAreRefused };
// Ids of no account, left behind nowhere; not the overflow id 65534 that unmapped ids show as.
constexpr uid_t USER = 54321;
constexpr gid_t GROUP = 54322;

// From now on, unshare fails with EPERM.
bool refuseNamespaces() {
  std::array<sock_filter, 4> program = {{
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_unshare, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  }};
  const sock_fprog filter{.len = program.size(), .filter = program.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// What start returns, run in a child process started as asked; 254 when it could not be.
int startedBy(StartedBy who, const std::function<int()>& start) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    bool ready = true;
    if (who == StartedBy::user || who == StartedBy::userWithNoMap) {
      ready = ::setgroups(0, nullptr) == 0 && ::setgid(GROUP) == 0 && ::setuid(USER) == 0;
    }
    // As after an exec; else a process that changed its ids is barred from its own /proc, maps
    // included.
    if (who == StartedBy::user) ready = ready && ::prctl(PR_SET_DUMPABLE, 1) == 0;
    if (who == StartedBy::usWhereNamespacesAreRefused) ready = refuseNamespaces();
    ::_exit(ready ? start() : 254);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// The interfaces that a /proc/net/dev lists.
std::set<std::string> interfaces(const std::string& dev) {
  std::set<std::string> names;
  std::istringstream lines(dev);
  std::string line;
  for (int header = 0; header < 2; ++header) std::getline(lines, line);
  while (std::getline(lines, line)) {
    const std::size_t first = line.find_first_not_of(' ');
    names.insert(line.substr(first, line.find(':') - first));
  }
  return names;
}

struct NetworkRow {
  const char* name;
  StartedBy who;
  bool cut;  // whether it runs with no network
};

class NoNetwork : public ::testing::TestWithParam<NetworkRow> {};

TEST_P(NoNetwork, LeavesOnlyALoopbackThatIsDown) {
  const NetworkRow& row = GetParam();
  const bool user = row.who == StartedBy::user || row.who == StartedBy::userWithNoMap;
  if (user && ::geteuid() != 0) GTEST_SKIP() << "only root changes user";
  const TempDir dir;
  const uid_t owner = user ? USER : ::geteuid();
  const gid_t group = user ? GROUP : ::getegid();
  ASSERT_EQ(::chown(dir.path().c_str(), owner, group), 0);
  // The interfaces it sees, the addresses they have (none when the loopback is down), and who it
  // is to itself.
  const std::vector<std::string> arguments = {
      "-c",
      "cat /proc/net/dev > dev && cat /proc/net/fib_trie > addresses && id -u -r > ids && "
      "id -g -r >> ids && stat -c '%u %g' ids >> ids"};
  const int error = startedBy(row.who, [&] {
    programs::PosixProcessRunner runner;
    return runner.run("/bin/sh", arguments,
                      {.workingDirectory = dir.path().string(),
                       .quiet = true,
                       .log = dir.file("log"),
                       .logLimit = LIMIT,
                       .noNetwork = true});
  });
  ASSERT_EQ(error, 0);
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("dev").c_str(), &st), 0) << "it ran";
  EXPECT_EQ(st.st_uid, owner) << "what it makes is its user's";
  const std::string ids = std::to_string(owner) + "\n" + std::to_string(group) + "\n";
  EXPECT_EQ(slurp(dir.file("ids")),
            ids + std::to_string(owner) + " " + std::to_string(group) + "\n");
  const std::string log = slurp(dir.file("log"));
  if (row.cut) {
    EXPECT_EQ(interfaces(slurp(dir.file("dev"))), std::set<std::string>{"lo"});
    EXPECT_EQ(slurp(dir.file("addresses")), "");
    EXPECT_EQ(log, "");
  } else {
    EXPECT_EQ(interfaces(slurp(dir.file("dev"))), interfaces(slurp("/proc/net/dev")));
    EXPECT_NE(slurp(dir.file("addresses")), "");
    EXPECT_NE(log.find("runs with the network"), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runner, NoNetwork,
    ::testing::Values(NetworkRow{"started by us", StartedBy::us, true},
                      NetworkRow{"started by an unprivileged user", StartedBy::user, true},
                      NetworkRow{"where no namespace is made, with the network and saying so",
                                 StartedBy::usWhereNamespacesAreRefused, false},
                      NetworkRow{"where its ids cannot be mapped, with the network and as itself",
                                 StartedBy::userWithNoMap, false}),
    RowName{});

// The variables set for it take the place of ours of those names; the rest are ours.
TEST(RunnerEnvironment, SetVariablesReplaceOursAndTheRestAreHandedOn) {
  const TempDir dir;
  ::setenv("QUIRE_TEST_KEPT", "ours", 1);
  ::setenv("QUIRE_TEST_SET", "ours", 1);
  ::setenv("QUIRE_TEST_SET_LONGER", "ours", 1);
  programs::PosixProcessRunner runner;
  const std::vector<std::string> arguments = {
      "-c", "env | grep ^QUIRE_TEST_ | sort > " + dir.file("seen")};
  EXPECT_EQ(runner.run("/bin/sh", arguments,
                       {.environment = {"QUIRE_TEST_SET=given", "QUIRE_TEST_NEW=given"}}),
            0);
  ::unsetenv("QUIRE_TEST_KEPT");
  ::unsetenv("QUIRE_TEST_SET");
  ::unsetenv("QUIRE_TEST_SET_LONGER");
  EXPECT_EQ(slurp(dir.file("seen")),
            "QUIRE_TEST_KEPT=ours\nQUIRE_TEST_NEW=given\nQUIRE_TEST_SET=given\n"
            "QUIRE_TEST_SET_LONGER=ours\n");
}

}  // namespace
}  // namespace quire::testing
