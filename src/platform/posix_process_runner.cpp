#include "platform/posix_process_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/unique_fd.h"

extern char** environ;  // NOLINT: the process's own environment, handed on unchanged

namespace quire::platform {

namespace {

// Keyboard interrupts go to the whole foreground group; while a child owns the terminal they are
// meant for it, as system(3) arranges.
class IgnoreInterrupts {
 public:
  IgnoreInterrupts() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &savedInt_);
    sigaction(SIGQUIT, &ignore, &savedQuit_);
  }
  ~IgnoreInterrupts() {
    sigaction(SIGINT, &savedInt_, nullptr);
    sigaction(SIGQUIT, &savedQuit_, nullptr);
  }
  IgnoreInterrupts(const IgnoreInterrupts&) = delete;
  IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;

 private:
  struct sigaction savedInt_ {};
  struct sigaction savedQuit_ {};
};

// posix_spawn's file actions, released however the spawn goes.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
};

// The log file, emptied; not valid when it cannot be opened as a regular file of its own.
UniqueFd openLog(const std::string& path) {
  if (path.empty()) return {};
  UniqueFd log(::open(path.c_str(),
                      O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600));
  struct stat st {};
  if (!log.valid() || ::fstat(log.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      ::ftruncate(log.get(), 0) != 0) {
    return {};
  }
  return log;
}

// Reads the child's output to its end, keeping the first limit bytes in the log.
void keepOutput(int from, int log, std::size_t limit) {
  std::array<char, 4096> buffer{};
  std::size_t kept = 0;
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    const std::size_t keep = std::min(static_cast<std::size_t>(got), limit - kept);
    if (log >= 0 && keep > 0 && ::write(log, buffer.data(), keep) != static_cast<ssize_t>(keep)) {
      log = -1;  // a full disk ends the log, not the program
    }
    kept += keep;
  }
}

}  // namespace

int PosixProcessRunner::run(const std::string& path, std::span<const std::string> arguments,
                            const RunOptions& options) {
  if (path.empty()) return ENOENT;
  const std::string& workingDirectory = options.workingDirectory;
  // The child changes folder before it starts the program: a relative path must not move with it.
  std::string program = path;
  FileActions actions;
  if (!workingDirectory.empty()) {
    std::error_code ec;
    program = std::filesystem::absolute(path, ec).string();
    if (ec) return ec.value();
    if (const int error =
            posix_spawn_file_actions_addchdir_np(actions.get(), workingDirectory.c_str());
        error != 0) {
      return error;
    }
  }
  UniqueFd outputRead;
  UniqueFd outputWrite;
  UniqueFd log;
  if (options.quiet) {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) return errno;
    outputRead.reset(ends[0]);
    outputWrite.reset(ends[1]);
    posix_spawn_file_actions_adddup2(actions.get(), outputWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), outputWrite.get(), STDERR_FILENO);
    log = openLog(options.log);
  }
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(program.data());
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all;
  sigfillset(&all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  IgnoreInterrupts quiet;
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), actions.get(), &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (error != 0) return error;
  if (options.quiet) {
    outputWrite.reset();  // the child's copy is the one left: its end is the output's end
    keepOutput(outputRead.get(), log.get(), options.logLimit);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return 0;
}

std::string PosixProcessRunner::environment(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  return value != nullptr ? value : "";
}

}  // namespace quire::platform
