/*
 * Runs a program inside a pseudo-terminal, feeds what it prints to libvterm, and lets a test read
 * the resulting screen, modes and titles and send keys back. Output takes one path: pumpOnce
 * polls, drainMaster appends the bytes to transcript_ and then hands them to the emulator, whose
 * callbacks update the session's fields. Keys, pastes and mouse events go the other way: the
 * emulator encodes them, and onOutput either writes them to the child or collects them in
 * heldOutput_. Nothing is read in the background, so the screen and the exit status advance only
 * while a waiting or pumping method runs. runPlain is a separate, simpler runner that collects raw
 * stdout and stderr without an emulator.
 */
#include "vterm_harness.h"

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace quire::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Reads errno itself, so it must come straight after the failing call, before anything else can
// overwrite it.
[[noreturn]] void fail(std::string_view what) {
  throw std::system_error(errno, std::generic_category(), std::string(what));
}

// Encodes one code point by its size. U+2588, for instance, takes the three-byte branch: 0xE0|2,
// 0x80|0x16 and 0x80|0x08 give E2 96 88.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Never negative, and rounded down: with less than a millisecond left it already returns 0ms,
// which the loops here take as time up.
std::chrono::milliseconds remaining(Clock::time_point deadline) {
  return std::max(0ms,
                  std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

// poll takes an int and reads a negative value as "wait forever", hence the lower bound. The cap
// of one minute costs nothing, since the callers poll in loops and simply go round again.
int pollTimeout(std::chrono::milliseconds timeout) {
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, 60'000));
}

// argv and envp for execve, built before fork: the child may only make async-signal-safe calls.
struct ExecStrings {
  // argv and envp point into these strings, so nothing may be added or changed here once the
  // pointers are taken.
  std::vector<std::string> storage;
  std::vector<char*> argv;
  std::vector<char*> envp;

  ExecStrings(std::span<const std::string> args, std::vector<std::string> env) {
    storage.assign(args.begin(), args.end());
    const std::size_t argc = storage.size();
    storage.insert(storage.end(), env.begin(), env.end());
    // A second pass, after the last insert: growing the vector moves the strings, and a short
    // string's characters move with it, which would leave earlier pointers dangling.
    for (std::size_t i = 0; i < storage.size(); ++i) {
      (i < argc ? argv : envp).push_back(storage[i].data());
    }
    // execve finds the end of both arrays by a null pointer.
    argv.push_back(nullptr);
    envp.push_back(nullptr);
  }
};

// The child gets a fixed environment, so that results don't depend on who runs the tests. Only
// PATH is taken over from the test process.
std::vector<std::string> cleanEnvironment(
    const std::filesystem::path& home,
    const std::vector<std::pair<std::string, std::string>>& extra) {
  const char* path = std::getenv("PATH");
  std::vector<std::string> env = {
      "TERM=xterm-256color",
      "LANG=C.UTF-8",
      "HOME=" + home.string(),
      std::string("PATH=") + (path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin"),
  };
  for (const auto& [name, value] : extra) {
    const std::string prefix = name + "=";
    // The prefix includes the "=", so setting TERM replaces "TERM=..." but leaves a "TERMINFO=..."
    // alone. When extra names a variable twice, the last value wins.
    std::erase_if(env, [&prefix](const std::string& e) { return e.starts_with(prefix); });
    env.push_back(prefix + value);
  }
  return env;
}

// The child's side between fork and exec: default signals, no core files, then the program.
[[noreturn]] void execChild(const ExecStrings& exec, const char* dir) {
  // The signal mask and ignored signals both survive exec, so without these resets the program
  // would inherit whatever the test runner had blocked or ignored.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  // The exit codes tell setup failures apart: 125 when a caller could not wire up the descriptors,
  // 126 for the directory, 127 when execve failed. _exit skips the atexit handlers and stdio
  // buffers copied from the parent.
  if (dir != nullptr && chdir(dir) != 0) _exit(126);
  execve(exec.argv[0], exec.argv.data(), exec.envp.data());
  _exit(127);
}

// Returns a descriptor that polls readable once the process ends, or -1 where headers or kernel
// lack the call. Callers then fall back to short waits and waitpid.
int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  // The exchange empties other before the old descriptor is closed, so exactly one object owns the
  // moved one.
  if (this != &other) reset(std::exchange(other.fd_, -1));
  return *this;
}

// Closes what is held, then takes ownership of fd. The new descriptor must not be the one already
// held, which would be closed and then kept.
void Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quire-e2e-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(std::string_view name, std::string_view bytes) const {
  std::filesystem::path file = path_ / name;
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

std::optional<int> dosColour(const VTermColor& colour) {
  // Tested before the index, because a default colour can carry an indexed or direct value as
  // well.
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return std::nullopt;
  if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) return std::nullopt;
  const int ansi = colour.indexed.idx;
  // Bits 1 and 3 (green and bright) stay, bits 0 and 2 trade places. ANSI 1 (red) becomes 4; ANSI
  // 12 (bright blue) becomes 8|1 = 9.
  return (ansi & 0b1010) | ((ansi & 1) << 2) | ((ansi & 4) >> 2);
}

bool PrivateModes::on(int mode) const {
  const auto it = modes_.find(mode);
  if (it != modes_.end()) return it->second;
  return mode == 25;
}

// Finds sequences of the form ESC [ ? numbers final-byte and applies them in order, so the last
// one wins. "ESC[?1000;1006h" sets both modes. Other bytes are stepped over one at a time.
void PrivateModes::scan(std::string_view output) {
  for (std::size_t at = 0; at < output.size(); ++at) {
    // The literal is split because a hex escape takes every hex digit that follows, and "c" is
    // one.
    if (output.substr(at, 2) ==
        "\x1b"
        "c") {  // a full reset forgets every mode
      modes_.clear();
      continue;
    }
    if (output.substr(at, 3) != "\x1b[?") continue;
    std::size_t end = at + 3;
    while (end < output.size() &&
           (std::isdigit(static_cast<unsigned char>(output[end])) != 0 || output[end] == ';')) {
      ++end;
    }
    // A sequence cut off by the end of the output has no final byte yet and changes nothing.
    if (end >= output.size()) break;
    const char final = output[end];
    std::istringstream params(std::string(output.substr(at + 3, end - at - 3)));
    for (std::string param; std::getline(params, param, ';');) {
      if (param.empty()) continue;
      const int mode = std::stoi(param);
      switch (final) {
        case 'h':
        case 'l':
          modes_[mode] = final == 'h';
          break;
        case 's':
          // touched() is asked first because modes_[mode] would insert the mode. The empty
          // optional records "saved while untouched", so that a restore can make it untouched
          // again.
          saved_[mode] = touched(mode) ? std::optional<bool>(modes_[mode]) : std::nullopt;
          break;
        case 'r':
          // Restoring a mode that was never saved leaves it as it is.
          if (const auto it = saved_.find(mode); it != saved_.end()) {
            if (it->second) {
              modes_[mode] = *it->second;
            } else {
              modes_.erase(mode);
            }
          }
          break;
        default:
          break;
      }
    }
    // Continues at the final byte; the loop's own step then moves past it.
    at = end;
  }
}

// Sets up the pty and the optional stdin pipe, forks, then builds the emulator. The child may
// write before the emulator exists: its bytes wait in the pty until the first pump.
Session::Session(SessionOptions options) {
  if (options.argv.empty()) throw std::invalid_argument("no command");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.cols);
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) fail("openpty");
  master_.reset(master);
  Fd slaveFd(slave);
  // Keeps the master out of programs started later by the same test process; a copy held there
  // would stop hangUp() from really closing the terminal.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  // Taken before the fork, while no child can have changed the settings yet.
  if (tcgetattr(slave, &before_) != 0) fail("tcgetattr");

  Fd stdinRead;
  if (options.stdinBytes) {
    constexpr std::size_t PIPE_BYTES = 65536;
    // Both pipe ends are still in this process, so a write beyond the pipe's capacity would block
    // with nobody to read it.
    if (options.stdinBytes->size() > PIPE_BYTES) throw std::invalid_argument("stdin too long");
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) fail("pipe");
    stdinRead.reset(ends[0]);
    stdinWrite_.reset(ends[1]);
    // Written before the child starts: it all fits, so nothing here waits for the reader.
    std::string_view rest = *options.stdinBytes;
    while (!rest.empty()) {
      const ssize_t n = ::write(stdinWrite_.get(), rest.data(), rest.size());
      if (n <= 0) fail("write to the stdin pipe");
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Closing the write end gives the child end of file after the bytes. Otherwise it stays in the
    // session and the child's read waits.
    if (!options.stdinStaysOpen) stdinWrite_.reset();
  }

  const ExecStrings exec(options.argv, cleanEnvironment(options.workDir, options.extraEnv));
  // Made before the fork, as the child must not allocate memory.
  const std::string dir = options.workDir.string();
  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    ::close(master);
    // Starts a new session with the slave as controlling terminal and as descriptors 0, 1 and 2.
    if (login_tty(slave) != 0) _exit(125);
    // Has to follow login_tty, which would put the slave over descriptor 0 again. The copy made by
    // dup2 is not close-on-exec, so it survives into the program.
    if (stdinRead && dup2(stdinRead.get(), 0) < 0) _exit(125);
    execChild(exec, dir.c_str());
  }
  // While the parent holds a slave descriptor, the master never reports that the other side has
  // closed, and hungUp_ would not be set.
  slaveFd.reset();
  stdinRead.reset();
  pidFd_.reset(openPidFd(pid_));
  // drainMaster reads until EAGAIN, so a blocking master would hang it once the output ran out.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

  for (auto& [query, reply] : options.answers) {
    answers_.push_back({std::move(query), std::move(reply)});
  }
  vt_.reset(vterm_new(options.rows, options.cols));
  vterm_set_utf8(vt_.get(), 1);
  vterm_output_set_callback(vt_.get(), &Session::onOutput, this);
  screen_ = vterm_obtain_screen(vt_.get());
  // Static because libvterm keeps the pointer and uses it for as long as the screen lives.
  static const VTermScreenCallbacks callbacks = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = &Session::onTermProp,
      .bell = nullptr,
      .resize = nullptr,
      .sb_pushline = nullptr,
      .sb_popline = nullptr,
  };
  // Callbacks and alternate screen come before the reset, so the properties it sets already reach
  // onTermProp. They hold this pointer, so a Session must stay at its address.
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

Session::~Session() {
  // A child already reaped is left alone, as its pid may belong to another process by now.
  // Otherwise the blocking reap after the kill leaves no zombie.
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
}

// Mirrors the emulator's properties into the session's fields. Returning 1 tells libvterm that the
// property was accepted.
int Session::onTermProp(VTermProp prop, VTermValue* value, void* self) {
  auto& session = *static_cast<Session*>(self);
  switch (prop) {
    case VTERM_PROP_ALTSCREEN:
      session.altScreen_ = value->boolean != 0;
      break;
    case VTERM_PROP_CURSORVISIBLE:
      session.cursorVisible_ = value->boolean != 0;
      break;
    case VTERM_PROP_MOUSE:
      session.mouseMode_ = value->number;
      break;
    case VTERM_PROP_REVERSE:
      session.reverseVideo_ = value->boolean != 0;
      break;
    case VTERM_PROP_TITLE:
    case VTERM_PROP_ICONNAME:
      // Window titles and icon names share one list in order of arrival, so a sequence that sets
      // both adds two entries.
      session.titles_.emplace_back(value->string != nullptr ? value->string : "");
      break;
    default:
      break;
  }
  return 1;
}

// Receives all that the emulator sends towards the program: encoded keys and mouse events as well
// as its answers to queries. While heldOutput_ is set, they are collected there instead.
void Session::onOutput(const char* bytes, std::size_t length, void* self) {
  auto& session = *static_cast<Session*>(self);
  if (session.heldOutput_ != nullptr) {
    session.heldOutput_->append(bytes, length);
    return;
  }
  session.writeToChild({bytes, length});
}

// The master is non-blocking, so a write may be partial or refused. The rest is sent in further
// rounds, after waiting for room. After a hang-up the bytes are dropped.
void Session::writeToChild(std::string_view bytes) {
  while (!bytes.empty() && !hungUp_) {
    const ssize_t n = ::write(master_.get(), bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{master_.get(), POLLOUT, 0};
      ::poll(&out, 1, 100);
    } else if (n < 0 && errno != EINTR) {
      return;  // the child is gone; what it was sent no longer matters
    }
  }
}

void Session::drainMaster() {
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t n = ::read(master_.get(), buffer.data(), buffer.size());
    if (n > 0) {
      const auto length = static_cast<std::size_t>(n);
      // Must come before fakeReplies, which searches the transcript for queries that this chunk
      // completes.
      transcript_.append(buffer.data(), length);
      lastOutput_ = Clock::now();
      const std::optional<std::string> replies = fakeReplies();
      std::string dropped;
      // Set only for the one write to the emulator, so its own answers to this chunk are thrown
      // away and the configured ones go out instead.
      if (replies) heldOutput_ = &dropped;
      vterm_input_write(vt_.get(), buffer.data(), length);
      // dropped dies at the end of this round, so the pointer must not outlive it.
      heldOutput_ = nullptr;
      if (replies) writeToChild(*replies);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    hungUp_ = true;  // EIO: every slave side is closed
    return;
  }
}

std::optional<std::string> Session::fakeReplies() {
  std::vector<std::pair<std::size_t, const std::string*>> found;
  for (FakeAnswer& answer : answers_) {
    for (std::size_t at = transcript_.find(answer.query, answer.searchFrom);
         at != std::string::npos; at = transcript_.find(answer.query, answer.searchFrom)) {
      found.emplace_back(at, &answer.reply);
      // Moving past the match keeps an occurrence from being answered twice. This relies on the
      // query not being empty.
      answer.searchFrom = at + answer.query.size();
    }
    // A query cut by the end of what came so far is found when the rest comes.
    answer.searchFrom =
        std::max(answer.searchFrom,
                 transcript_.size() - std::min(transcript_.size(), answer.query.size() - 1));
  }
  if (found.empty()) return std::nullopt;
  // Matches were gathered query by query; sorting by position restores the order in which the
  // child asked.
  std::sort(found.begin(), found.end());
  std::string replies;
  for (const auto& [at, reply] : found) replies += *reply;
  return replies;
}

// Once status_ is set the pid is never waited for again. With WNOHANG a running child yields 0,
// which leaves status_ empty.
void Session::reap(bool block) {
  if (status_ || pid_ <= 0) return;
  int status = 0;
  pid_t got = 0;
  do {
    got = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == pid_) status_ = status;
}

// One round: wait for output or for the child's end, read what is there, then check whether the
// child has ended.
void Session::pumpOnce(std::chrono::milliseconds timeout) {
  std::array<pollfd, 2> fds{};
  nfds_t count = 0;
  // The master always takes slot 0 when it is watched. The test after poll repeats this condition,
  // so it cannot mistake the pidfd's slot for the master's.
  if (!hungUp_ && master_) fds[count++] = {master_.get(), POLLIN, 0};
  if (!status_ && pidFd_) fds[count++] = {pidFd_.get(), POLLIN, 0};
  if (count == 0) return;
  // Without a pidfd an ended child is noticed on the next round.
  const auto wait = pidFd_ || status_ ? timeout : std::min(timeout, 10ms);
  const int ready = ::poll(fds.data(), count, pollTimeout(wait));
  if (ready > 0 && !hungUp_ && master_ && fds[0].revents != 0) drainMaster();
  reap(false);
}

bool Session::waitUntil(const std::function<bool(const Session&)>& done,
                        std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Tested before the deadline, so a condition that already holds succeeds even with a zero
    // timeout, and one met by the last pump still counts.
    if (done(*this)) return true;
    // With the child reaped and the pty finished, no further output can make the predicate true.
    if (status_ && (hungUp_ || !master_)) return false;
    const auto left = remaining(deadline);
    if (left == 0ms) return false;
    // Short slices: a predicate may come true without the child writing anything.
    pumpOnce(std::min(left, 10ms));
  }
}

bool Session::waitForText(int row, std::string_view text, std::chrono::milliseconds timeout) {
  return waitUntil([&](const Session& s) { return s.rowText(row).find(text) != std::string::npos; },
                   timeout);
}

void Session::pumpFor(std::chrono::milliseconds span) {
  const auto deadline = Clock::now() + span;
  while (remaining(deadline) > 0ms) {
    // Nothing more can arrive, so the rest of the span is not waited out.
    if (status_ && (hungUp_ || !master_)) return;
    pumpOnce(remaining(deadline));
  }
}

namespace {

// The calls a process waits for input in, numbered as /proc/PID/syscall numbers them: by the
// machine of the program the kernel runs for it. Under qemu-user that program is the emulator,
// whose calls are the host's, not those of the machine these tests were built for.
std::span<const long> inputWaits(const std::filesystem::path& proc) {
  // Newer architectures (aarch64 among them) have only the calls that take a signal mask.
  static constexpr auto OWN = std::to_array<long>({
#ifdef SYS_poll
      SYS_poll,
#endif
#ifdef SYS_select
      SYS_select,
#endif
#ifdef SYS_epoll_wait
      SYS_epoll_wait,
#endif
      SYS_ppoll, SYS_pselect6, SYS_epoll_pwait, SYS_read});
  // The same calls in each machine's own numbers, which its kernel never changes.
  static constexpr auto X86_64 = std::to_array<long>({7, 23, 232, 271, 270, 281, 0});
  static constexpr auto AARCH64 = std::to_array<long>({73, 72, 22, 63});
  std::ifstream exe(proc / "exe", std::ios::binary);
  std::array<char, EI_NIDENT + 4> header{};
  // An unreadable or big-endian executable falls back to the numbers this harness was built with.
  if (!exe.read(header.data(), header.size()) || header[EI_DATA] != ELFDATA2LSB) return OWN;
  // The machine type is the second 16-bit field after the identification bytes, low byte first: B7
  // 00 gives 183, which is EM_AARCH64.
  const auto machine =
      static_cast<unsigned>(static_cast<unsigned char>(header[EI_NIDENT + 2]) |
                            static_cast<unsigned char>(header[EI_NIDENT + 3]) << 8);
  if (machine == EM_X86_64) return X86_64;
  if (machine == EM_AARCH64) return AARCH64;
  return OWN;
}

}  // namespace

bool Session::waitingForInput() const {
  if (status_ || pid_ <= 0) return false;
  const auto proc = std::filesystem::path("/proc") / std::to_string(pid_);
  std::ifstream stat(proc / "stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return false;
  // The program's name stands in parentheses and may hold ")" or blanks itself, so the search is
  // for the last one. Two further on, past the blank, is the state letter.
  const std::size_t state = line.rfind(')') + 2;
  // Only an interruptible sleep counts; a process that is running, stopped or ended is not waiting
  // for input.
  if (state >= line.size() || line[state] != 'S') return false;
  std::ifstream syscallFile(proc / "syscall");
  long number = -1;
  if (!(syscallFile >> number)) return true;  // no syscall view: asleep is the best we know
  const auto waits = inputWaits(proc);
  return std::find(waits.begin(), waits.end(), number) != waits.end();
}

bool Session::quiet() const {
  // Asleep first, then nothing pending and nothing for a while: what it wrote before falling
  // asleep has all been read, including what the pty was still passing on.
  constexpr auto SETTLE = 20ms;
  if (!waitingForInput() || Clock::now() - lastOutput_ < SETTLE) return false;
  int pending = 0;
  // Without a usable master there is nothing left to read, so a failed ioctl or a hang-up counts
  // as nothing pending.
  return hungUp_ || !master_ || ::ioctl(master_.get(), FIONREAD, &pending) != 0 || pending == 0;
}

int Session::rows() const {
  int rows = 0;
  int cols = 0;
  vterm_get_size(vt_.get(), &rows, &cols);
  return rows;
}

int Session::cols() const {
  int rows = 0;
  int cols = 0;
  vterm_get_size(vt_.get(), &rows, &cols);
  return cols;
}

Cell Session::cell(int row, int col) const {
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &raw);
  Cell cell;
  // A cell holds a base character and any combining ones, ended by a zero unless the array is
  // full.
  for (const uint32_t c : raw.chars) {
    if (c == 0) break;
    cell.text += utf8(c);
  }
  if (cell.text.empty()) cell.text = " ";
  cell.fg = dosColour(raw.fg);
  cell.bg = dosColour(raw.bg);
  cell.blink = raw.attrs.blink != 0;
  cell.bold = raw.attrs.bold != 0;
  cell.reverse = raw.attrs.reverse != 0;
  return cell;
}

std::pair<int, int> Session::cursorPlace() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
  return {pos.row + 1, pos.col + 1};
}

std::string Session::rowText(int row) const {
  std::string text;
  const int width = cols();
  for (int col = 1; col <= width; ++col) {
    VTermScreenCell raw{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &raw);
    if (raw.chars[0] == 0) {
      text += ' ';
      continue;
    }
    for (const uint32_t c : raw.chars) {
      if (c == 0) break;
      text += utf8(c);
    }
    // A wide character covers the next column too: at column 10 with width 2, col becomes 11 and
    // the loop goes on at 12. The text can therefore have fewer characters than the row has
    // columns.
    if (raw.width > 1) col += raw.width - 1;
  }
  return text;
}

std::string Session::dump() const {
  std::string out = "screen:\n";
  for (int row = 1; row <= rows(); ++row) {
    out += (row < 10 ? " " : "") + std::to_string(row) + "|" + rowText(row) + "|\n";
  }
  // quiet() implies waitingForInput(), so it has to be asked first or its line would never be
  // chosen.
  out += status_             ? "child: ended\n"
         : quiet()           ? "child: waiting for input\n"
         : waitingForInput() ? "child: waiting for input, output unread\n"
                             : "child: busy, not waiting for input\n";
  return out;
}

// The emulator encodes the key by the modes the program has set, and the bytes pass through
// onOutput at once. Output the child sent but nobody pumped has not changed those modes yet.
void Session::typeChar(char32_t c, VTermModifier mod) {
  vterm_keyboard_unichar(vt_.get(), c, mod);
}

void Session::typeKey(VTermKey key, VTermModifier mod) {
  vterm_keyboard_key(vt_.get(), key, mod);
}

// keys() should only type. Pumping inside it can run drainMaster, which clears heldOutput_, and
// later keys would then go out one by one.
void Session::typeAtOnce(const std::function<void(Session&)>& keys) {
  std::string burst;
  heldOutput_ = &burst;
  keys(*this);
  heldOutput_ = nullptr;
  writeToChild(burst);
}

void Session::paste(std::u32string_view text) {
  vterm_keyboard_start_paste(vt_.get());
  for (const char32_t c : text) vterm_keyboard_unichar(vt_.get(), c, VTERM_MOD_NONE);
  vterm_keyboard_end_paste(vt_.get());
}

void Session::mouseMove(int row, int col) {
  vterm_mouse_move(vt_.get(), row - 1, col - 1, VTERM_MOD_NONE);
}

// A button event carries no position of its own; it is reported where the last mouseMove put the
// pointer.
void Session::mouseButton(int button, bool pressed) {
  vterm_mouse_button(vt_.get(), button, pressed, VTERM_MOD_NONE);
}

void Session::resize(int rows, int cols) {
  // The emulator changes size first, because the ioctl signals the child, whose redraw must meet a
  // screen of the new size.
  vterm_set_size(vt_.get(), rows, cols);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  if (master_) ::ioctl(master_.get(), TIOCSWINSZ, &size);
}

std::optional<int> Session::waitExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!status_ && remaining(deadline) > 0ms) pumpOnce(remaining(deadline));
  // What it wrote last (the terminal's reset) may still sit in the pty.
  if (status_ && !hungUp_ && master_) drainMaster();
  return status_;
}

// The child loses its controlling terminal and gets SIGHUP. hungUp_ keeps later pumps and writes
// off the closed descriptor.
void Session::hangUp() {
  master_.reset();
  hungUp_ = true;
}

std::optional<termios> Session::termiosNow() const {
  termios now{};
  if (!master_ || tcgetattr(master_.get(), &now) != 0) return std::nullopt;
  return now;
}

// Provokes both focus events and looks for any bytes the emulator produced. Focus-in comes last,
// so the emulator ends up focused.
bool Session::reportsFocus() {
  std::string report;
  heldOutput_ = &report;
  VTermState* state = vterm_obtain_state(vt_.get());
  vterm_state_focus_out(state);
  vterm_state_focus_in(state);
  heldOutput_ = nullptr;
  return !report.empty();
}

// Goes round transcript_, so privateModes() still tells only what the child wrote, while the
// screen and the properties do change.
void Session::afterwards(std::string_view bytes) {
  vterm_input_write(vt_.get(), bytes.data(), bytes.size());
}

// Scans the whole transcript anew each time, so a sequence split over two reads is seen in one
// piece.
PrivateModes Session::privateModes() const {
  PrivateModes modes;
  modes.scan(transcript_);
  return modes;
}

// Connects the chosen streams, forks, collects output until both streams close or time runs out,
// then reaps the child or kills it.
PlainRun runPlain(std::span<const std::string> argv, Stream in, Stream out,
                  std::chrono::milliseconds timeout) {
  Fd ptyMaster;
  Fd ptySlave;
  if (in == Stream::Tty || out == Stream::Tty) {
    int master = -1;
    int slave = -1;
    winsize size{25, 80, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) fail("openpty");
    ptyMaster.reset(master);
    ptySlave.reset(slave);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    // The slave is marked as well: the child keeps only the copies that dup2 makes on 0, 1 and 2.
    fcntl(slave, F_SETFD, FD_CLOEXEC);
  }
  auto makePipe = [](Fd& readEnd, Fd& writeEnd) {
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) fail("pipe");
    readEnd.reset(ends[0]);
    writeEnd.reset(ends[1]);
  };
  Fd inRead, inWrite, outRead, outWrite, errRead, errWrite;
  if (in == Stream::Pipe) makePipe(inRead, inWrite);
  if (out == Stream::Pipe) makePipe(outRead, outWrite);
  makePipe(errRead, errWrite);
  Fd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
  auto pick = [&](Stream kind, const Fd& pipeEnd) {
    return kind == Stream::Null  ? devNull.get()
           : kind == Stream::Tty ? ptySlave.get()
                                 : pipeEnd.get();
  };
  const int stdinFd = pick(in, inRead);
  const int stdoutFd = pick(out, outWrite);
  const ExecStrings exec(argv, cleanEnvironment("/", {}));

  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    // A session of its own has no controlling terminal, so the program cannot reach the test
    // runner's terminal through /dev/tty.
    setsid();
    if (dup2(stdinFd, 0) < 0 || dup2(stdoutFd, 1) < 0 || dup2(errWrite.get(), 2) < 0) _exit(125);
    execChild(exec, nullptr);
  }
  inWrite.reset();  // an empty stdin pipe reads as end of file
  // The parent's copies of the write ends must go, or the reads below would never see end of file.
  outWrite.reset();
  errWrite.reset();
  ptySlave.reset();
  if (ptyMaster) fcntl(ptyMaster.get(), F_SETFL, fcntl(ptyMaster.get(), F_GETFL) | O_NONBLOCK);

  PlainRun run;
  const int outFd = out == Stream::Tty ? ptyMaster.get() : outRead.get();
  // With stdout on /dev/null, outRead is empty and outFd is -1, so only stderr is collected.
  bool outOpen = outFd >= 0;
  bool errOpen = true;
  const auto deadline = Clock::now() + timeout;
  std::array<char, 4096> buffer{};
  while ((outOpen || errOpen) && remaining(deadline) > 0ms) {
    // poll skips negative descriptors and leaves their revents at 0, so a closed stream keeps its
    // slot without waking the loop.
    std::array<pollfd, 2> fds{pollfd{outOpen ? outFd : -1, POLLIN, 0},
                              pollfd{errOpen ? errRead.get() : -1, POLLIN, 0}};
    if (::poll(fds.data(), fds.size(), pollTimeout(std::min(remaining(deadline), 50ms))) < 0 &&
        errno != EINTR) {
      break;
    }
    // Reads at most one buffer per call. End of file on a pipe or EIO on a pty closes the stream;
    // EAGAIN leaves it open.
    auto take = [&](const pollfd& p, std::string& into, bool& open) {
      if (p.fd < 0 || p.revents == 0) return;
      const ssize_t n = ::read(p.fd, buffer.data(), buffer.size());
      if (n > 0) {
        into.append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EAGAIN) {
        open = false;
      }
    };
    take(fds[0], run.out, outOpen);
    take(fds[1], run.err, errOpen);
    // A pty master only says EIO once every slave is closed; the child's end is enough.
    int status = 0;
    if (!run.status && ::waitpid(pid, &status, WNOHANG) == pid) run.status = status;
    if (run.status && out == Stream::Tty) {
      // The revents are filled in by hand to get a read without a poll; the master is
      // non-blocking, so an empty one returns at once.
      take(pollfd{outFd, POLLIN, POLLIN}, run.out, outOpen);
      outOpen = false;
    }
  }
  // Both streams closed: the child is ending, or it outlived the deadline and is killed.
  const Fd pidFd(openPidFd(pid));
  while (!run.status) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      run.status = status;
    } else if (remaining(deadline) == 0ms) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      // run.status stays empty here, which is how the caller tells a killed run from one that
      // ended.
      break;
    } else {
      // Without a pidfd the count is 0 and poll is just a sleep of at most 10 ms before the next
      // waitpid.
      pollfd ended{pidFd.get(), POLLIN, 0};
      ::poll(&ended, pidFd ? 1 : 0, pollTimeout(std::min(remaining(deadline), 10ms)));
    }
  }
  return run;
}

std::optional<std::chrono::nanoseconds> cpuTime(pid_t pid) {
  // schedstat counts nanoseconds; stat's ticks (10 ms) are too coarse for a 1 % bound over 1 s.
  std::error_code error;
  std::chrono::nanoseconds total{0};
  bool any = false;
  const auto tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
  // If the process is gone the iterator reports through error and the loop body never runs; the
  // stat file is tried next.
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream in(task.path() / "schedstat");
    long long ns = 0;
    if (in >> ns) {
      total += std::chrono::nanoseconds(ns);
      any = true;
    }
  }
  if (any) return total;
  std::ifstream stat(std::filesystem::path("/proc") / std::to_string(pid) / "stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // Fields after the parenthesised name, which may itself hold blanks.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long long utime = 0;
  long long stime = 0;
  // Counting starts at 3 because the pid and the name, fields 1 and 2, were cut off above.
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stoll(field);
    if (index == 15) {
      stime = std::stoll(field);
      break;
    }
  }
  const long ticks = sysconf(_SC_CLK_TCK);
  // At 100 ticks a second, 12 user and 3 system ticks give 15 * 10^9 / 100 = 150,000,000 ns.
  // Multiplying first keeps the fraction of a second.
  return std::chrono::nanoseconds((utime + stime) * 1'000'000'000LL / ticks);
}

}  // namespace quire::e2e
