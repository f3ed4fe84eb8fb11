#pragma once
// Shared pieces of the benchmarks: a terminal that shows nothing and types a fixed script, timing
// with the minimum and median of several runs, and a child process timed as a whole.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "devices/tone_generator.h"
#include "terminal/terminal.h"

namespace quire::bench {

// A terminal that shows nothing and is never typed at: the base of the benchmarks' terminals.
class QuietTerminal : public terminal::Terminal {
 public:
  void present(const terminal::CellBytes&, terminal::CursorPlace, int) override {}
  std::size_t read(std::span<std::uint8_t>, int) override { return 0; }
  // No pipe is shown: a wait on one is a wait for keys.
  std::size_t readOrWake(std::span<std::uint8_t> buffer, int timeoutMs, int /*source*/) override {
    return read(buffer, timeoutMs);
  }
  [[nodiscard]] int breakSignal() const override { return 0; }
  [[nodiscard]] bool hasMouse() const override { return false; }
  void setMouseReporting(bool /*on*/) override {}
  [[nodiscard]] int screenRowAt(int terminalRow) const override { return terminalRow; }
  void bell() override {}
  void release() override {}
  void reclaim() override {}
  void farewell(std::span<const std::string_view> /*lines*/) override {}
  [[nodiscard]] terminal::PictureRoom pictureRoom() override { return {}; }
  void showPicture(std::string_view /*drawing*/,
                   const terminal::PictureDrawer& /*redraw*/) override {}
  void endPicture() override {}
};

class ScriptTerminal final : public QuietTerminal {
 public:
  explicit ScriptTerminal(std::vector<std::string> keys) : keys_(std::move(keys)) {}
  std::size_t read(std::span<std::uint8_t> buffer, int timeoutMs) override {
    // Typed only when the program waits for a key, so file work is never interrupted; once the
    // script is done, Q leaves the viewer.
    if (timeoutMs == 0) return 0;
    static const std::string leave = "q";
    deliveredMs.push_back(std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
    const std::string& k = next_ < keys_.size() ? keys_[next_++] : leave;
    std::memcpy(buffer.data(), k.data(), std::min(k.size(), buffer.size()));
    return std::min(k.size(), buffer.size());
  }
  [[nodiscard]] bool allTaken() const { return next_ == keys_.size(); }

  // When each key was handed over: the time between two is what the program did with the first.
  std::vector<double> deliveredMs;

 private:
  std::vector<std::string> keys_;
  std::size_t next_ = 0;
};

class SteadyClock final : public base::Clock {
 public:
  [[nodiscard]] std::uint64_t nowMs() const override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
  void sleepMs(unsigned) override {}
};

class SilentTone final : public devices::ToneGenerator {
 public:
  bool ready() override { return false; }
  void toneOn(unsigned) override {}
  void toneOff() override {}
};

struct Timing {
  double minMs = 0;
  double medianMs = 0;
};

inline Timing timeRuns(int runs, const std::function<void()>& body) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    body();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms.front(), ms[ms.size() / 2]};
}

// Two bodies timed in turns, a then b in each run, so that a machine that slows or speeds up
// during the runs moves both alike and their ratio stays.
inline std::pair<Timing, Timing> timeRunsInTurn(int runs, const std::function<void()>& a,
                                                const std::function<void()>& b) {
  std::vector<double> first;
  std::vector<double> second;
  const auto once = [](const std::function<void()>& body, std::vector<double>& ms) {
    const auto start = std::chrono::steady_clock::now();
    body();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  };
  for (int i = 0; i < runs; ++i) {
    once(a, first);
    once(b, second);
  }
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  return {{first.front(), first[first.size() / 2]}, {second.front(), second[second.size() / 2]}};
}

// Runs a command (no shell), its output thrown away, and waits for it.
inline void runQuietly(const std::vector<std::string>& argv) {
  std::fflush(stdout);  // the child must not print our buffered output a second time
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace quire::bench
