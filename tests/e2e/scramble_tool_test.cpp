// The authors' tool ended by a signal in the middle of a large encode: the old output stays whole
// and nothing of the new one is left anywhere.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace quire::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Whether the process has a file open in the folder other than those named: the new output.
bool writesInto(pid_t pid, const fs::path& folder, const fs::path& except) {
  // With the error code passed in, a process already gone gives an empty walk, and so false,
  // instead of an exception.
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const fs::path open = fs::read_symlink(fd.path(), ec);
    // A descriptor can be closed between the listing and the reading of its link; it is passed
    // over.
    if (ec) continue;
    const std::string name = open.string();
    // The link holds a resolved path, so the folder must be canonical to match. The added slash
    // keeps /tmp/ab from counting as inside /tmp/a.
    if (name.starts_with(folder.string() + "/") && open != except) return true;
  }
  return false;
}

class ScrambleToolEndedBySignal : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    // Large enough that the encode takes a while: 256 MB of 78-character lines.
    folder_ = std::make_unique<TempDir>();
    std::ofstream out(folder_->path() / "plain.txt", std::ios::binary);
    // 13107 lines of 80 bytes, line ends included, make 1,048,560 bytes, just under 1 MiB; the
    // block is written 256 times.
    const std::string lines = [] {
      std::string block;
      for (int i = 0; i < 13107; ++i) block += std::string(78, 'a') + "\r\n";
      return block;
    }();
    for (int i = 0; i < 256; ++i) out << lines;
  }
  static void TearDownTestSuite() { folder_.reset(); }
  static std::unique_ptr<TempDir> folder_;
};
std::unique_ptr<TempDir> ScrambleToolEndedBySignal::folder_;

TEST_P(ScrambleToolEndedBySignal, LeavesTheOldOutputWholeAndNoTemporary) {
  const int sig = GetParam();
  const fs::path dir = fs::canonical(folder_->path());
  const fs::path plain = dir / "plain.txt";
  const fs::path out = dir / "out.txt";
  // Written afresh for each signal, since the cases share one folder.
  folder_->write("out.txt", "the old output");
  const pid_t child = ::fork();
  if (child == 0) {
    // SIGQUIT dumps core by default; a limit of zero prevents the file.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::execl(QUIRE_SCRAMBLE_BINARY, QUIRE_SCRAMBLE_BINARY, "encode", plain.c_str(), out.c_str(),
            static_cast<char*>(nullptr));
    // Reached only when exec fails; _exit skips the exit handlers and stream buffers copied from
    // the test process.
    _exit(127);
  }
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!writesInto(child, dir, plain) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(200us);
  }
  // Asked again because the loop also ends at its deadline.
  ASSERT_TRUE(writesInto(child, dir, plain)) << "the encode never began, or ended first";
  ::kill(child, sig);
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The tool must die of the signal itself: exiting with 130 after SIGINT would fail here.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "wait status " << status;
  EXPECT_EQ(slurp(out), "the old output");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // SIGKILL leaves no chance to clean up, so that case passes only if the unfinished output has no
  // name in the folder.
  EXPECT_EQ(names, (std::vector<std::string>{"out.txt", "plain.txt"}));
}

INSTANTIATE_TEST_SUITE_P(, ScrambleToolEndedBySignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL),
                         [](const auto& row) { return std::string(sigabbrev_np(row.param)); });

}  // namespace
}  // namespace quire::e2e
