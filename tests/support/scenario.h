#pragma once
// A whole program run headless: fixtures in a private folder, a scripted terminal, a virtual
// clock and a recording tone generator.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix_process_runner.h"
#include "shell/program.h"
#include "support/doubles.h"

namespace quire::testing {

// A temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Writes a file (bytes exactly as given) and returns its full path.
  std::string write(std::string_view name, std::string_view contents) const;

 private:
  std::filesystem::path path_;
};

// Lines joined with CR LF after each.
[[nodiscard]] std::string crlfLines(const std::vector<std::string>& lines);
// n lines "line 1" ... "line n", each CR LF ended.
[[nodiscard]] std::string numberedLines(int n);

// Runs real programs, with an environment of the test's own.
class TestRunner final : public platform::ProcessRunner {
 public:
  int run(const std::string& program, std::span<const std::string> arguments) override {
    ++runs;
    return real.run(program, arguments);
  }
  [[nodiscard]] std::string environment(std::string_view name) const override {
    return name == "PATH" ? path : "";
  }
  std::string path;
  int runs = 0;
  platform::PosixProcessRunner real;
};

class Scenario {
 public:
  explicit Scenario(bool mouse = true);

  // Runs the program with these arguments in the fixture folder.
  int run(std::vector<std::string> arguments);
  // A program ready for a test to drive its pieces directly, initialised as at start.
  shell::Program& build();

  [[nodiscard]] std::string row(int r) const { return trimmed(rowText(terminal.screen, r)); }
  [[nodiscard]] std::uint8_t attribute(int column, int row) const {
    return cellAttribute(terminal.screen, column, row);
  }

  TempDir dir;
  VirtualClock clock;
  ScriptedTerminal terminal;
  RecordingTone tone;
  TestRunner runner;
  FakePrinter printer;
  std::unique_ptr<shell::Program> program;
};

}  // namespace quire::testing
