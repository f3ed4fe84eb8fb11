/*
 * Plays a scripted user against a virtual clock, so that waits in the program cost no real time
 * unless a foreign pipe is being waited for. The script methods queue events in order of time;
 * read and readOrWake take them from the front and move the clock to the next one or to the
 * timeout. Presented screens are kept for the test, and the helpers at the end read text out of
 * them. A guard around the terminal catches polling that never lets time pass, and a fake printer
 * keeps the lines of finished jobs.
 */
#include "support/doubles.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "terminal/key_codes.h"

namespace quire::testing {

ScriptedTerminal& ScriptedTerminal::at(std::uint64_t ms) {
  // Script time never goes back: at(500) following at(800) stays at 800. The readers look only at
  // the front of the queue, so it must stay sorted by time.
  scriptTime_ = std::max(scriptTime_, ms);
  return *this;
}

ScriptedTerminal& ScriptedTerminal::after(std::uint64_t ms) {
  // Counts from the clock if the program has already run past the script. With the script at 1200
  // and the clock at 1500, after(100) gives 1600.
  scriptTime_ = std::max(scriptTime_, clock_.nowMs()) + ms;
  return *this;
}

ScriptedTerminal& ScriptedTerminal::bytes(std::string_view raw) {
  events_.push_back({scriptTime_, std::string(raw), 0});
  return *this;
}

ScriptedTerminal& ScriptedTerminal::input(std::string_view bytes) {
  events_.push_back({scriptTime_, std::string(bytes), 0, Kind::Input});
  return *this;
}

ScriptedTerminal& ScriptedTerminal::endInput() {
  events_.push_back({scriptTime_, {}, 0, Kind::InputEnd});
  return *this;
}

int ScriptedTerminal::standardInput() {
  if (!inputRead_.valid()) {
    std::array<int, 2> ends{};
    // Non-blocking, so that a write into a full pipe fails at once in feedInput instead of hanging
    // the test.
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
    inputRead_.reset(ends[0]);
    inputWrite_.reset(ends[1]);
  }
  return inputRead_.get();
}

// Stops at the first key event, even a due one, so that input scripted after a key is not written
// before that key is read.
void ScriptedTerminal::feedInput() {
  while (!events_.empty() && events_.front().time <= clock_.nowMs() &&
         events_.front().kind != Kind::Keys) {
    const Event& e = events_.front();
    (void)standardInput();
    if (e.kind == Kind::InputEnd) {
      // With the writing end closed, the reader meets the end of the file once it has drained the
      // pipe.
      inputWrite_.reset();
    } else if (::write(inputWrite_.get(), e.raw.data(), e.raw.size()) !=
               static_cast<ssize_t>(e.raw.size())) {
      throw std::runtime_error("a scripted input larger than a pipe holds");
    }
    events_.pop_front();
  }
}

ScriptedTerminal& ScriptedTerminal::scan(std::uint8_t scanCode) {
  switch (scanCode) {
    case terminal::SCAN_F1:
      return bytes("\x1bOP");
    case terminal::SCAN_F2:
      return bytes("\x1bOQ");
    case terminal::SCAN_F3:
      return bytes("\x1bOR");
    case terminal::SCAN_F4:
      return bytes("\x1bOS");
    case terminal::SCAN_F5:
      return bytes("\x1b[15~");
    case terminal::SCAN_F6:
      return bytes("\x1b[17~");
    case terminal::SCAN_F7:
      return bytes("\x1b[18~");
    case terminal::SCAN_F8:
      return bytes("\x1b[19~");
    case terminal::SCAN_F9:
      return bytes("\x1b[20~");
    case terminal::SCAN_F10:
      return bytes("\x1b[21~");
    case terminal::SCAN_HOME:
      return bytes("\x1b[H");
    case terminal::SCAN_UP:
      return bytes("\x1b[A");
    case terminal::SCAN_PGUP:
      return bytes("\x1b[5~");
    case terminal::SCAN_LEFT:
      return bytes("\x1b[D");
    case terminal::SCAN_RIGHT:
      return bytes("\x1b[C");
    case terminal::SCAN_END:
      return bytes("\x1b[F");
    case terminal::SCAN_DOWN:
      return bytes("\x1b[B");
    case terminal::SCAN_PGDN:
      return bytes("\x1b[6~");
    case terminal::SCAN_INS:
      return bytes("\x1b[2~");
    case terminal::SCAN_DEL:
      return bytes("\x1b[3~");
    default:
      // A key without a sequence fails while the script is being built, rather than silently going
      // missing from it.
      throw std::invalid_argument("no terminal sequence for scan code " + std::to_string(scanCode));
  }
}

ScriptedTerminal& ScriptedTerminal::mouseMove(int column, int row) {
  return bytes("\x1b[<35;" + std::to_string(column) + ";" + std::to_string(row) + "M");
}

ScriptedTerminal& ScriptedTerminal::mousePress(int button, int column, int row) {
  return bytes("\x1b[<" + std::to_string(button) + ";" + std::to_string(column) + ";" +
               std::to_string(row) + "M");
}

ScriptedTerminal& ScriptedTerminal::mouseRelease(int button, int column, int row) {
  return bytes("\x1b[<" + std::to_string(button) + ";" + std::to_string(column) + ";" +
               std::to_string(row) + "m");
}

ScriptedTerminal& ScriptedTerminal::wheel(bool up, int column, int row) {
  // A wheel step is a single press report, with no release to follow.
  return mousePress(up ? 64 : 65, column, row);
}

ScriptedTerminal& ScriptedTerminal::breakWith(int signal) {
  // Queued as a key event with a signal, so it keeps its place among the typed bytes; read() tells
  // it apart by the nonzero signal.
  events_.push_back({scriptTime_, {}, signal});
  return *this;
}

void ScriptedTerminal::present(const terminal::CellBytes& cells, terminal::CursorPlace place,
                               int spare) {
  // Held to the end, since breakSignal() may run a test's condition on this screen from another
  // thread. The busy_ callback also runs under it and must not call breakSignal(): the mutex is
  // not recursive.
  const std::lock_guard lock(screenLock_);
  spareRow = spare;
  screen = cells;
  cursor = place;
  ++presents;
  // The work passes before the frame is stamped: a screen shown at 1000 with 300 ms of work has
  // frame time 1300.
  if (busy_ && busy_(cells)) clock_.sleepMs(workMs_);
  if (keepFrames) {
    frames.push_back(cells);
    spareRows.push_back(spare);
    frameTimes.push_back(clock_.nowMs());
  }
}

// Returns a count when keys were read, and 0 for a break, a readable source or a timeout; the
// caller must find out which. Each round tries what is ready now before it moves the clock.
std::size_t ScriptedTerminal::readOrWake(std::span<std::uint8_t> buffer, int timeoutMs,
                                         int source) {
  const std::uint64_t deadline = timeoutMs < 0 ? UINT64_MAX : clock_.nowMs() + timeoutMs;
  const auto readable = [source](int waitMs) {
    pollfd fd{source, POLLIN, 0};
    // A hang-up counts as well, so a closed pipe wakes the program to read its end.
    return ::poll(&fd, 1, waitMs) > 0;
  };
  for (;;) {
    if (breakSignal_ != 0) return 0;
    feedInput();
    // feedInput has removed the due pipe events, so a due event here is a key or a break. It goes
    // ahead of a source that is readable too.
    if (!events_.empty() && events_.front().time <= clock_.nowMs()) return read(buffer, 0);
    if (readable(0)) return 0;
    // A writer of its own: the bytes it is about to write come before the script's next event.
    constexpr int REAL_GRACE_MS = 2000;
    // The terminal's own pipe is filled on this thread by feedInput, so real waiting could bring
    // nothing there. For another source the wait is in real time and leaves the virtual clock
    // alone.
    if (source != inputRead_.get() && readable(REAL_GRACE_MS)) return 0;
    if (events_.empty() && timeoutMs < 0) {
      throw ScriptRanDry("the program waits for input the script does not hold");
    }
    const std::uint64_t next = events_.empty() ? UINT64_MAX : events_.front().time;
    // An event exactly at the deadline still counts. From 1000 with a timeout of 50, one at 1050
    // is delivered; one at 1051 leaves the clock at 1050 and returns 0.
    if (next > deadline) {
      clock_.advanceTo(deadline);
      return 0;
    }
    clock_.advanceTo(next);
  }
}

std::size_t ScriptedTerminal::read(std::span<std::uint8_t> buffer, int timeoutMs) {
  // A break stays set: from then on every read returns 0 at once and the rest of the script is
  // left unread.
  if (breakSignal_ != 0) return 0;
  feedInput();
  if (events_.empty()) {
    if (timeoutMs < 0) throw ScriptRanDry("the program waits for input the script does not hold");
    clock_.sleepMs(static_cast<unsigned>(timeoutMs));
    return 0;
  }
  const std::uint64_t now = clock_.nowMs();
  const std::uint64_t next = events_.front().time;
  if (next > now) {
    // As in readOrWake, an event due just as the timeout ends is delivered, not timed out.
    if (timeoutMs >= 0 && now + static_cast<std::uint64_t>(timeoutMs) < next) {
      clock_.sleepMs(static_cast<unsigned>(timeoutMs));
      return 0;
    }
    clock_.advanceTo(next);
  }
  // Everything due now arrives in one read, as a burst from a real terminal would.
  std::size_t n = 0;
  while (!events_.empty() && events_.front().time <= clock_.nowMs()) {
    Event& e = events_.front();
    if (e.kind != Kind::Keys) {  // the pipe is written meanwhile
      // The front event is due and is not a key, so feedInput removes at least this one and the
      // loop moves on.
      feedInput();
      continue;
    }
    if (e.signal != 0) {
      if (n > 0) break;  // the bytes first; the break at the next read
      breakSignal_ = e.signal;
      events_.pop_front();
      return 0;
    }
    const std::size_t take = std::min(e.raw.size(), buffer.size() - n);
    std::memcpy(buffer.data() + n, e.raw.data(), take);
    n += take;
    // What does not fit stays at the front with its old time. A 20-byte event read into 16 bytes
    // leaves 4, which the next read returns at once.
    if (take < e.raw.size()) {
      e.raw.erase(0, take);
      break;
    }
    events_.pop_front();
  }
  return n;
}

std::size_t SpinGuard::read(std::span<std::uint8_t> buffer, int timeoutMs) {
  return counted(ForwardingTerminal::read(buffer, timeoutMs));
}

std::size_t SpinGuard::readOrWake(std::span<std::uint8_t> buffer, int timeoutMs, int source) {
  return counted(ForwardingTerminal::readOrWake(buffer, timeoutMs, source));
}

// Bytes read or a moved clock start the count afresh. After that, 1000 empty reads at the same
// time are let through and the next one throws.
std::size_t SpinGuard::counted(std::size_t n) {
  if (n > 0 || clock_.nowMs() != idleSince_) {
    idleSince_ = clock_.nowMs();
    idleReads_ = 0;
  } else if (++idleReads_ > 1000) {
    throw BusyWait("busy wait: the terminal is polled with no time passing");
  }
  return n;
}

namespace {
// Holds its lines back until finish(), so an abandoned job prints nothing and is counted as
// cancelled on destruction. It refers to the printer, which must outlive it.
class FakeJob final : public devices::PrintJob {
 public:
  explicit FakeJob(FakePrinter& printer) : printer_(printer) {}
  ~FakeJob() override {
    if (!finished_) ++printer_.cancelled;
  }
  FakeJob(const FakeJob&) = delete;
  FakeJob& operator=(const FakeJob&) = delete;
  bool writeLine(std::span<const std::uint8_t> line) override {
    // Counted per job: with 2, two lines go in and the third is refused. 0 refuses the first line,
    // and a negative value turns the failure off.
    if (printer_.failAfterLines >= 0 &&
        static_cast<int>(lines_.size()) >= printer_.failAfterLines) {
      return false;
    }
    lines_.emplace_back(line.begin(), line.end());
    return true;
  }
  bool finish() override {
    finished_ = true;
    printer_.printed.insert(printer_.printed.end(), lines_.begin(), lines_.end());
    return true;
  }

 private:
  FakePrinter& printer_;
  std::vector<std::string> lines_;
  bool finished_ = false;
};
}  // namespace

std::unique_ptr<devices::PrintJob> FakePrinter::startJob() {
  // Counts started jobs, whether they finish or are cancelled.
  ++jobs;
  return std::make_unique<FakeJob>(*this);
}

// Trailing blanks are kept, so the character of column c is at index c - 1.
std::string rowText(const terminal::CellBytes& cells, int row) {
  std::string text;
  for (int column = 1; column <= terminal::SCREEN_COLUMNS; ++column) {
    text.push_back(static_cast<char>(cellChar(cells, column, row)));
  }
  return text;
}

namespace {
// Where a cell's character byte lies; its attribute byte follows.
std::size_t cellAt(int column, int row) {
  // Two bytes per cell, row after row, from 1-based places: column 3 of row 1 is at (0 + 3 - 1) *
  // 2 = 4. Nothing is checked against the screen's size.
  return static_cast<std::size_t>((row - 1) * terminal::SCREEN_COLUMNS + column - 1) * 2;
}
}  // namespace

std::uint8_t cellChar(const terminal::CellBytes& cells, int column, int row) {
  return cells[cellAt(column, row)];
}

std::uint8_t cellAttribute(const terminal::CellBytes& cells, int column, int row) {
  return cells[cellAt(column, row) + 1];
}

// Searches row by row, so a text that wraps onto the next row is not found.
bool frameShows(const terminal::CellBytes& cells, std::string_view text) {
  for (int r = 1; r <= terminal::SCREEN_ROWS; ++r) {
    if (rowText(cells, r).find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace quire::testing
