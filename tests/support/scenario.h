#pragma once
// A whole program run headless: fixtures in a private folder, a scripted terminal, a virtual
// clock and a recording tone generator.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "programs/posix_process_runner.h"
#include "shell/program.h"
#include "support/chapters.h"
#include "support/doubles.h"
#include "support/files.h"

namespace quire::testing {

// The viewer's key line, as row 25 shows it without its trailing blank.
inline constexpr std::string_view KEY_LINE =
    "     Use arrows & Page keys. Press [F1] for Help & Options. [Esc] to Quit.";

// The find command's prompt on row 25, and its end when nothing more matches.
inline constexpr std::string_view PROMPT =
    "        Press [Enter] to continue search. Press any other key to cancel.";
inline constexpr std::string_view NOTHING_FOUND =
    "     Nothing found.                               Press any key to continue.";

// The last screen the reader saw with the key line under it.
[[nodiscard]] const terminal::CellBytes& lastPage(const ScriptedTerminal& terminal);

// Runs real programs, with an environment of the test's own.
class TestRunner final : public programs::ProcessRunner {
 public:
  int run(const std::string& program, std::span<const std::string> arguments,
          const programs::RunOptions& options) override {
    ++runs;
    lastWorkingDirectory = options.workingDirectory;
    return real.run(program, arguments, options);
  }
  [[nodiscard]] std::string environment(std::string_view name) const override {
    if (name == "PATH") return path;
    const auto it = variables.find(std::string(name));
    return it == variables.end() ? "" : it->second;
  }
  std::string path;
  std::map<std::string, std::string> variables;  // the others the program may read
  int runs = 0;
  std::string lastWorkingDirectory;
  programs::PosixProcessRunner real;
};

class Scenario {
 public:
  explicit Scenario(bool mouse = true);

  // Runs the program with these arguments in the fixture folder (or its subfolder workDir).
  int run(std::vector<std::string> arguments);
  // A program ready for a test to drive its pieces directly, initialised as at start.
  shell::Program& build();
  // The chapter open in the program's viewer with its first page drawn, as the viewer loop has it
  // when a command key comes. The terminal's script must be empty: the loop takes what it holds.
  static void openAtFirstPage(shell::Program& program, const std::string& path);

  [[nodiscard]] std::string row(int r) const { return trimmed(rowText(terminal.screen, r)); }
  [[nodiscard]] std::uint8_t attribute(int column, int row) const {
    return cellAttribute(terminal.screen, column, row);
  }

  TempDir dir;
  std::string workDir;     // relative to dir; "" for dir itself
  std::string placesFile;  // where run() keeps places in read-only books; "": nowhere
  std::string decompressionLibrary = std::string(base::Decompressor::LIBRARY);
  VirtualClock clock;
  ScriptedTerminal terminal;
  RecordingTone tone;
  TestRunner runner;
  FakePrinter printer;
  std::unique_ptr<shell::Program> program;
};

}  // namespace quire::testing
