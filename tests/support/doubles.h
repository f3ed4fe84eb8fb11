#pragma once
// Headless stand-ins for the platform: a virtual clock, a scripted terminal and a tone generator
// that records what it was told.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/unique_fd.h"
#include "devices/printer_port.h"
#include "devices/tone_generator.h"
#include "support/files.h"
#include "terminal/terminal.h"

namespace quire::testing {

class VirtualClock final : public base::Clock {
 public:
  [[nodiscard]] std::uint64_t nowMs() const override { return now_; }
  void sleepMs(unsigned ms) override { now_ += ms; }
  void advanceTo(std::uint64_t t) {
    if (t > now_) now_ = t;
  }

 private:
  std::uint64_t now_ = 1000;
};

// The program waited for input that the script does not hold.
struct ScriptRanDry : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ScriptedTerminal final : public terminal::Terminal {
 public:
  explicit ScriptedTerminal(VirtualClock& clock, bool mouse = true)
      : clock_(clock), mouse_(mouse) {}

  // What follows happens at this virtual time (never earlier than the previous event).
  ScriptedTerminal& at(std::uint64_t ms);
  // After this many milliseconds from the previous event.
  ScriptedTerminal& after(std::uint64_t ms);
  // Raw bytes as the terminal sends them.
  ScriptedTerminal& bytes(std::string_view raw);
  ScriptedTerminal& key(char c) { return bytes(std::string_view(&c, 1)); }
  // PC keys by their scan code (Home, PgDn, F1, ...), sent as xterm does.
  ScriptedTerminal& scan(std::uint8_t scanCode);
  // Mouse reports at 1-based cells, SGR encoded.
  ScriptedTerminal& mouseMove(int column, int row);
  ScriptedTerminal& mousePress(int button, int column, int row);
  ScriptedTerminal& mouseRelease(int button, int column, int row);
  ScriptedTerminal& wheel(bool up, int column, int row);
  ScriptedTerminal& breakWith(int signal);
  // A break that comes between reads of the terminal, during file work: the first time the
  // program asks for one while arrived() holds.
  void breakWhen(int signal, std::function<bool()> arrived) {
    lateSignal_ = signal;
    arrived_ = std::move(arrived);
  }

  // File work that takes time: each screen shown that busy() holds (a loading notice) is
  // followed by ms of work; the keys due meanwhile arrive at the program's next read.
  void slowWork(unsigned ms, std::function<bool(const terminal::CellBytes&)> busy) {
    workMs_ = ms;
    busy_ = std::move(busy);
  }

  // Bytes that a pipe of the terminal's own (standardInput()) brings at the script's time, and
  // the end of that pipe. They are written when the program's wait reaches their time, so that a
  // page shown meanwhile is always the same.
  ScriptedTerminal& input(std::string_view bytes);
  ScriptedTerminal& endInput();
  // The reading end of that pipe, made at the first call; the terminal keeps both ends.
  [[nodiscard]] int standardInput();

  [[nodiscard]] bool scriptEmpty() const { return events_.empty(); }

  void present(const terminal::CellBytes& cells, terminal::CursorPlace cursor, int spare) override;
  std::size_t read(std::span<std::uint8_t> buffer, int timeoutMs) override;
  // A source other than standardInput() (a pipe a thread fills) is given real time to become
  // readable before the script's time moves on: its writer is then never overtaken by keys.
  std::size_t readOrWake(std::span<std::uint8_t> buffer, int timeoutMs, int source) override;
  // Asked by reader threads too: the screen a breakWhen looks at is never read while it changes.
  [[nodiscard]] int breakSignal() const override {
    const std::lock_guard lock(screenLock_);
    if (breakSignal_ == 0 && arrived_ && arrived_()) breakSignal_ = lateSignal_;
    return breakSignal_;
  }
  [[nodiscard]] bool hasMouse() const override { return mouse_; }
  void setMouseReporting(bool on) override {
    if (mouse_) mouseReporting = on;
  }
  [[nodiscard]] int screenRowAt(int terminalRow) const override {
    return terminalRow >= 1 && terminalRow <= terminal::SCREEN_ROWS ? terminalRow : 0;
  }
  void bell() override { ++bells; }
  void release() override { ++releases; }
  void reclaim() override { ++reclaims; }
  void farewell(std::span<const std::string_view> lines) override {
    farewellLines.assign(lines.begin(), lines.end());
  }
  [[nodiscard]] terminal::PictureRoom pictureRoom() override { return room; }
  // The window never changes size: redraw is not needed.
  void showPicture(std::string_view drawing, const terminal::PictureDrawer& /*redraw*/) override {
    pictures.emplace_back(drawing);
    pictureShown = true;
  }
  void endPicture() override { pictureShown = false; }

  // What the user sees: the last presented screen.
  terminal::CellBytes screen{};
  terminal::CursorPlace cursor{};
  int spareRow = 0;  // as last presented
  int presents = 0;
  int bells = 0;
  int releases = 0;
  int reclaims = 0;
  bool mouseReporting = true;              // as last set
  std::vector<std::string> farewellLines;  // as last given to farewell()
  // What pictures are drawn for, and every drawing shown.
  terminal::PictureRoom room{};
  std::vector<std::string> pictures;
  bool pictureShown = false;
  // Every presented screen, when keepFrames is set.
  bool keepFrames = false;
  std::vector<terminal::CellBytes> frames;
  std::vector<int> spareRows;             // the spare row of each of frames
  std::vector<std::uint64_t> frameTimes;  // when each of frames was presented

 private:
  enum class Kind : std::uint8_t { Keys, Input, InputEnd };
  struct Event {
    std::uint64_t time;
    std::string raw;
    int signal;
    Kind kind = Kind::Keys;
  };
  // Writes the input events that are due.
  void feedInput();
  base::UniqueFd inputRead_;
  base::UniqueFd inputWrite_;
  VirtualClock& clock_;
  bool mouse_;
  std::uint64_t scriptTime_ = 0;
  std::deque<Event> events_;
  mutable std::atomic<int> breakSignal_ = 0;  // set when asked, for breakWhen
  mutable std::mutex screenLock_;
  int lateSignal_ = 0;
  std::function<bool()> arrived_;
  unsigned workMs_ = 0;
  std::function<bool(const terminal::CellBytes&)> busy_;
};

// The program polled the terminal again and again while no time passed.
struct BusyWait : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Hands every call to another terminal; a wrapper overrides only what it watches.
class ForwardingTerminal : public terminal::Terminal {
 public:
  explicit ForwardingTerminal(terminal::Terminal& inner) : inner_(inner) {}

  void present(const terminal::CellBytes& cells, terminal::CursorPlace cursor,
               int spareRow) override {
    inner_.present(cells, cursor, spareRow);
  }
  std::size_t read(std::span<std::uint8_t> buffer, int timeoutMs) override {
    return inner_.read(buffer, timeoutMs);
  }
  std::size_t readOrWake(std::span<std::uint8_t> buffer, int timeoutMs, int source) override {
    return inner_.readOrWake(buffer, timeoutMs, source);
  }
  [[nodiscard]] int breakSignal() const override { return inner_.breakSignal(); }
  [[nodiscard]] bool hasMouse() const override { return inner_.hasMouse(); }
  void setMouseReporting(bool on) override { inner_.setMouseReporting(on); }
  [[nodiscard]] int screenRowAt(int terminalRow) const override {
    return inner_.screenRowAt(terminalRow);
  }
  void bell() override { inner_.bell(); }
  void release() override { inner_.release(); }
  void reclaim() override { inner_.reclaim(); }
  void farewell(std::span<const std::string_view> lines) override { inner_.farewell(lines); }
  [[nodiscard]] terminal::PictureRoom pictureRoom() override { return inner_.pictureRoom(); }
  void showPicture(std::string_view drawing, const terminal::PictureDrawer& redraw) override {
    inner_.showPicture(drawing, redraw);
  }
  void endPicture() override { inner_.endPicture(); }

 private:
  terminal::Terminal& inner_;
};

// Fails a program that polls the terminal again and again while no time passes: a busy wait.
class SpinGuard final : public ForwardingTerminal {
 public:
  SpinGuard(ScriptedTerminal& inner, const VirtualClock& clock)
      : ForwardingTerminal(inner), clock_(clock) {}

  std::size_t read(std::span<std::uint8_t> buffer, int timeoutMs) override;
  std::size_t readOrWake(std::span<std::uint8_t> buffer, int timeoutMs, int source) override;

 private:
  std::size_t counted(std::size_t n);
  const VirtualClock& clock_;
  std::uint64_t idleSince_ = 0;
  int idleReads_ = 0;
};

class RecordingTone final : public devices::ToneGenerator {
 public:
  explicit RecordingTone(const VirtualClock& clock) : clock_(clock) {}
  struct Change {
    std::uint64_t time;
    unsigned hz;  // 0: off
  };
  bool ready() override {
    ++readyAsked;
    return present;
  }
  void toneOn(unsigned hz) override { changes.push_back({clock_.nowMs(), hz}); }
  void toneOff() override { changes.push_back({clock_.nowMs(), 0}); }
  std::vector<Change> changes;
  bool present = true;  // false: no device, as on a machine without sound
  int readyAsked = 0;

 private:
  const VirtualClock& clock_;
};

// A printer whose status a test sets, and which keeps what was printed.
class FakePrinter final : public devices::PrinterPort {
 public:
  std::uint8_t statusByte = devices::PRINTER_NOT_BUSY | devices::PRINTER_SELECTED;
  std::vector<std::string> printed;  // the lines of the finished jobs, in order
  int jobs = 0;
  int cancelled = 0;
  int failAfterLines = -1;  // a write fails once this many lines went into a job

  [[nodiscard]] std::uint8_t status(std::uint8_t /*printer*/) override { return statusByte; }
  std::unique_ptr<devices::PrintJob> startJob() override;
};

// Screen reading helpers: rows are 1-based.
[[nodiscard]] std::string rowText(const terminal::CellBytes& cells, int row);
[[nodiscard]] std::uint8_t cellChar(const terminal::CellBytes& cells, int column, int row);
[[nodiscard]] std::uint8_t cellAttribute(const terminal::CellBytes& cells, int column, int row);
// Whether any row of the screen holds the text.
[[nodiscard]] bool frameShows(const terminal::CellBytes& cells, std::string_view text);

}  // namespace quire::testing
