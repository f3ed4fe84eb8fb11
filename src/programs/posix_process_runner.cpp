#include "programs/posix_process_runner.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/unique_fd.h"

extern char** environ;  // NOLINT: the process's own environment, handed on

namespace quire::programs {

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

// The log file, emptied; not valid when it cannot be opened as a regular file of its own.
base::UniqueFd openLog(const std::string& path) {
  if (path.empty()) return {};
  base::UniqueFd log(::open(
      path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600));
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

// All that the child needs, made before fork: between fork and exec it makes only
// async-signal-safe calls (another thread may have held a lock), so no allocation.
struct Start {
  const char* program = nullptr;
  char* const* argv = nullptr;
  const char* directory = nullptr;  // nullptr: ours
  char* const* environment = nullptr;
  int output = -1;  // its standard output and error; -1: ours
  bool noNetwork = false;
  bool saysItHasNetwork = false;  // a line on its standard error, for when it could not be cut
  std::string uidMap;             // a user namespace's ids mapped onto our own
  std::string gidMap;
};

// Reported by a child that could not leave the network: not an errno.
constexpr int NO_NAMESPACE = -1;

bool writeFile(const char* path, std::string_view text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && written;
}

// A network namespace of its own, as root; otherwise inside a user namespace of its own where
// its ids are ours, so that it sees itself and its files as the user's (unmapped, all would show
// as the overflow id 65534). A user namespace whose ids cannot be mapped is a failure too.
bool leaveNetwork(const Start& start) {
  if (::unshare(CLONE_NEWNET) == 0) return true;
  return ::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 &&
         writeFile("/proc/self/setgroups", "deny") &&
         writeFile("/proc/self/uid_map", start.uidMap) &&
         writeFile("/proc/self/gid_map", start.gidMap);
}

// The child's side: the program, or on report why not (an errno, or NO_NAMESPACE) and an end.
[[noreturn]] void startChild(const Start& start, int report) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &byDefault, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  const bool placed = (start.output < 0 || (::dup2(start.output, STDOUT_FILENO) >= 0 &&
                                            ::dup2(start.output, STDERR_FILENO) >= 0)) &&
                      (start.directory == nullptr || ::chdir(start.directory) == 0);
  int error = 0;
  if (!placed) {
    error = errno;
  } else if (start.noNetwork && !leaveNetwork(start)) {
    error = NO_NAMESPACE;
  } else {
    if (start.saysItHasNetwork) {
      constexpr std::string_view SAID =
          "quire: this system makes no network namespace: the program runs with the network\n";
      (void)!::write(STDERR_FILENO, SAID.data(), SAID.size());
    }
    ::execve(start.program, start.argv, start.environment);
    error = errno;
  }
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

// Every signal held off while the child is made, so that none of our handlers runs in it.
class BlockSignals {
 public:
  BlockSignals() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &saved_);
  }
  ~BlockSignals() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  BlockSignals(const BlockSignals&) = delete;
  BlockSignals& operator=(const BlockSignals&) = delete;

 private:
  sigset_t saved_{};
};

// Starts the child; 0, or why it did not start.
int startProgram(const Start& start, pid_t& pid) {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) return errno;
  base::UniqueFd reportRead(ends[0]);
  base::UniqueFd reportWrite(ends[1]);
  {
    const BlockSignals blocked;
    pid = ::fork();
    if (pid < 0) return errno;
    if (pid == 0) startChild(start, reportWrite.get());
  }
  reportWrite.reset();  // the child's copy closes as its program starts
  int error = 0;
  ssize_t got = 0;
  while ((got = ::read(reportRead.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (got != static_cast<ssize_t>(sizeof error)) return 0;
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return error;
}

}  // namespace

int PosixProcessRunner::run(const std::string& path, std::span<const std::string> arguments,
                            const RunOptions& options) {
  if (path.empty()) return ENOENT;
  // The child changes folder before it starts the program: a relative path must not move with it.
  std::string program = path;
  if (!options.workingDirectory.empty()) {
    std::error_code ec;
    program = std::filesystem::absolute(path, ec).string();
    if (ec) return ec.value();
  }
  base::UniqueFd outputRead;
  base::UniqueFd outputWrite;
  base::UniqueFd log;
  if (options.quiet) {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) return errno;
    outputRead.reset(ends[0]);
    outputWrite.reset(ends[1]);
    log = openLog(options.log);
  }
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(program.data());
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Ours, but for the names set.
  std::vector<std::string> variables = options.environment;
  for (char** v = environ; *v != nullptr; ++v) {
    const std::string_view variable(*v);
    const std::string_view name = variable.substr(0, variable.find('=') + 1);
    if (std::none_of(options.environment.begin(), options.environment.end(),
                     [&](const std::string& set) { return set.starts_with(name); })) {
      variables.emplace_back(variable);
    }
  }
  std::vector<char*> envp;
  envp.reserve(variables.size() + 1);
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  const std::string uid = std::to_string(::geteuid());
  const std::string gid = std::to_string(::getegid());
  Start start{
      .program = program.c_str(),
      .argv = argv.data(),
      .directory = options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str(),
      .environment = envp.data(),
      .output = outputWrite.valid() ? outputWrite.get() : -1,
      .noNetwork = options.noNetwork,
      .uidMap = uid + ' ' + uid + " 1",
      .gidMap = gid + ' ' + gid + " 1"};

  IgnoreInterrupts quiet;
  pid_t pid = 0;
  int error = startProgram(start, pid);
  if (error == NO_NAMESPACE) {  // nothing ran: started again, the way it can be
    start.noNetwork = false;
    start.saysItHasNetwork = true;
    error = startProgram(start, pid);
  }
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

}  // namespace quire::programs
