// A real binary in a pty, seen through libvterm: what the user's terminal would show and keep.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quire::e2e {

using namespace std::chrono_literals;

// A file descriptor that closes itself.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// A private directory for fixtures, removed with everything in it.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }
  // Writes the bytes exactly as given: chapters carry CR LF, control codes and Ctrl-Z.
  std::filesystem::path write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// One screen cell, colours already turned back into DOS colour numbers.
struct Cell {
  std::string text;       // UTF-8, a blank for an empty cell
  std::optional<int> fg;  // 0-15, or none for the terminal's default or a direct colour
  std::optional<int> bg;  // 0-15 likewise
  bool blink = false;
  bool bold = false;
  bool reverse = false;
};

// An indexed terminal colour as a DOS colour: ANSI order has red and blue swapped.
std::optional<int> dosColour(const VTermColor& colour);

// DEC private modes as the child's output left them, read from its own bytes.
class PrivateModes {
 public:
  // A mode the child never touched has its power-on value: 25 (cursor shown) on, the rest off.
  bool on(int mode) const;
  bool touched(int mode) const { return modes_.contains(mode); }
  void scan(std::string_view output);

 private:
  std::map<int, bool> modes_;
  std::map<int, std::optional<bool>> saved_;
};

struct SessionOptions {
  std::vector<std::string> argv = {};  // argv[0] is the program's path
  std::filesystem::path workDir = "/";
  int rows = 25;
  int cols = 80;
  std::vector<std::pair<std::string, std::string>> extraEnv = {};
  // Standard input from a pipe holding these bytes (at most a pipe's 64 KiB) instead of the pty,
  // which stays the controlling terminal and takes stdout and stderr.
  std::optional<std::string> stdinBytes = std::nullopt;
  // The pipe is left open after the bytes, silent, until the session ends.
  bool stdinStaysOpen = false;
  // Queries answered as the terminal played would, {query, reply}: each time the child writes the
  // query, the reply goes back. What the emulator itself answers to the same write is dropped (it
  // answers the device attributes without sixels), so a test that fakes one answer fakes them all.
  std::vector<std::pair<std::string, std::string>> answers = {};
};

class Session {
 public:
  // Starts the command; throws std::runtime_error when the pty or the fork fails.
  explicit Session(SessionOptions options);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();  // a child still running is killed

  pid_t pid() const { return pid_; }
  // The child's main thread is asleep waiting for input (poll, select or read). A program that
  // drops keys typed ahead while it works must be seen here before the next key is sent.
  bool waitingForInput() const;
  // Waiting for input with everything it wrote before read: the screen is what the user would see.
  bool quiet() const;
  // When the child's bytes last arrived.
  std::chrono::steady_clock::time_point lastOutputAt() const { return lastOutput_; }

  // Pumps the pty until `done` holds or `timeout` passes; false on timeout or when the child ended
  // without `done` ever holding.
  bool waitUntil(const std::function<bool(const Session&)>& done,
                 std::chrono::milliseconds timeout = 3s);
  bool waitForText(int row, std::string_view text, std::chrono::milliseconds timeout = 3s);
  // Keeps the pty drained for the whole span (what the child writes meanwhile is still seen).
  void pumpFor(std::chrono::milliseconds span);

  // Rows and columns count from 1, as the screen's own coordinates do.
  int rows() const;
  int cols() const;
  Cell cell(int row, int col) const;
  std::string rowText(int row) const;  // every column, trailing blanks kept
  std::string dump() const;            // all rows, for failure messages

  void typeChar(char32_t c, VTermModifier mod = VTERM_MOD_NONE);
  void typeKey(VTermKey key, VTermModifier mod = VTERM_MOD_NONE);
  // What keys() types reaches the child in one write, as a burst over ssh does.
  void typeAtOnce(const std::function<void(Session&)>& keys);
  // Pastes the text as a terminal does: between the bracketed-paste markers when the program
  // turned them on, bare otherwise.
  void paste(std::u32string_view text);
  void mouseMove(int row, int col);
  void mouseButton(int button, bool pressed);
  void resize(int rows, int cols);

  // The wait status once the child has ended, pumping meanwhile; none on timeout.
  std::optional<int> waitExit(std::chrono::milliseconds timeout = 3s);
  bool exited() const { return status_.has_value(); }
  // Closes our end of the pty, as a closed terminal window would.
  void hangUp();

  // The line discipline's settings now and as they were before the child started.
  std::optional<termios> termiosNow() const;
  const termios& termiosBefore() const { return before_; }

  PrivateModes privateModes() const;
  std::string_view transcript() const { return transcript_; }
  // What vterm itself was told through its property callbacks.
  bool altScreen() const { return altScreen_; }
  bool cursorVisible() const { return cursorVisible_; }
  // The emulator's cursor, 1-based {row, col}.
  std::pair<int, int> cursorPlace() const;
  int mouseMode() const { return mouseMode_; }
  bool reverseVideo() const { return reverseVideo_; }
  // Whether the emulator would tell the child of a focus change now (it tells nobody).
  bool reportsFocus();
  // Bytes reaching the emulator from whatever writes to it once the child has ended: the shell's
  // prompt, the next command's output.
  void afterwards(std::string_view bytes);
  const std::vector<std::string>& titles() const { return titles_; }

 private:
  struct VTermDeleter {
    void operator()(VTerm* vt) const { vterm_free(vt); }
  };

  static int onTermProp(VTermProp prop, VTermValue* value, void* self);
  static void onOutput(const char* bytes, std::size_t length, void* self);

  void pumpOnce(std::chrono::milliseconds timeout);
  void drainMaster();
  void reap(bool block);
  void writeToChild(std::string_view bytes);

  std::unique_ptr<VTerm, VTermDeleter> vt_;
  VTermScreen* screen_ = nullptr;
  Fd master_;
  Fd pidFd_;
  Fd stdinWrite_;
  bool hungUp_ = false;
  pid_t pid_ = -1;
  std::optional<int> status_;
  termios before_{};
  std::string transcript_;
  // When bytes last came from the child. A pty hands written bytes to its master side a moment
  // later, from a kernel worker: a child can be asleep in poll before its last bytes can be read.
  std::chrono::steady_clock::time_point lastOutput_{};
  bool altScreen_ = false;
  bool cursorVisible_ = true;
  int mouseMode_ = VTERM_PROP_MOUSE_NONE;
  bool reverseVideo_ = false;
  std::string* heldOutput_ = nullptr;  // takes the emulator's answers instead of the child
  struct FakeAnswer {
    std::string query;
    std::string reply;
    std::size_t searchFrom = 0;  // in transcript_: where the query may still begin
  };
  std::vector<FakeAnswer> answers_;
  // The replies to the queries that the transcript's new bytes complete, in the queries' order;
  // none when they complete no query.
  std::optional<std::string> fakeReplies();
  std::vector<std::string> titles_;
};

// A run without a terminal around it, or with one on only some of the standard streams.
enum class Stream { Null, Pipe, Tty };
struct PlainRun {
  std::optional<int> status;  // none when it did not end in time (it is killed then)
  std::string out;            // what reached stdout, pipe or pty alike
  std::string err;            // stderr, always a pipe
};
PlainRun runPlain(std::span<const std::string> argv, Stream in, Stream out,
                  std::chrono::milliseconds timeout = 3s);

// CPU time the process has used so far, over all its threads.
std::optional<std::chrono::nanoseconds> cpuTime(pid_t pid);

}  // namespace quire::e2e
