#include "support/scenario.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "text/codec.h"

namespace quire::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quire-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(std::string_view name, std::string_view contents) const {
  const std::filesystem::path file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  return file.string();
}

std::size_t TempDir::entries() const {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path_),
                                                std::filesystem::directory_iterator()));
}

CapturedOutput::CapturedOutput(const std::string& file) {
  std::fflush(stdout);
  std::fflush(stderr);
  savedOut_ = ::dup(STDOUT_FILENO);
  savedErr_ = ::dup(STDERR_FILENO);
  const int to = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (savedOut_ < 0 || savedErr_ < 0 || to < 0) throw std::runtime_error("cannot capture output");
  ::dup2(to, STDOUT_FILENO);
  ::dup2(to, STDERR_FILENO);
  ::close(to);
}

CapturedOutput::~CapturedOutput() {
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(savedOut_, STDOUT_FILENO);
  ::dup2(savedErr_, STDERR_FILENO);
  ::close(savedOut_);
  ::close(savedErr_);
}

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

std::string numberedLines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

std::string scrambledLines(const std::vector<std::string>& lines) {
  std::string text = std::string(text::SCRAMBLE_MARKER) + "\r\n";
  for (std::string line : lines) {
    auto bytes = std::span(reinterpret_cast<std::uint8_t*>(line.data()), line.size());
    if (text::encodeLine(bytes)) throw std::invalid_argument("not encodable: " + line);
    text += line + "\r\n";
  }
  return text;
}

const terminal::CellBytes& lastPage(const ScriptedTerminal& terminal) {
  for (auto it = terminal.frames.rbegin(); it != terminal.frames.rend(); ++it) {
    if (trimmed(rowText(*it, 25)) == KEY_LINE) return *it;
  }
  throw std::runtime_error("no page was shown");
}

void Scenario::openAtFirstPage(shell::Program& program, const std::string& path) {
  // The viewer's own way in, stopped where its loop first waits for a key: the script runs dry
  // there, with the chapter still open.
  viewer::Opened opened{};
  try {
    opened = program.viewer.openChapter(path);
  } catch (const ScriptRanDry&) {
    return;
  }
  throw std::runtime_error(opened == viewer::Opened::Viewed
                               ? "the viewer left " + path + " before it waited for a key"
                               : "the viewer did not open " + path);
}

Scenario::Scenario(bool mouse) : terminal(clock, mouse), tone(clock) {}

shell::Program& Scenario::build() {
  program = std::make_unique<shell::Program>(
      shell::Platform{terminal, clock, tone, runner, printer, true});
  program->toolkit.initToolkit();
  return *program;
}

int Scenario::run(std::vector<std::string> arguments) {
  // The program resolves names against the working folder, as a user's shell would give them.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path() / workDir);
  program = std::make_unique<shell::Program>(
      shell::Platform{terminal, clock, tone, runner, printer, true});
  int code = 0;
  try {
    code = program->run(arguments, {.placesFile = placesFile});
  } catch (...) {
    std::filesystem::current_path(before);
    throw;
  }
  std::filesystem::current_path(before);
  return code;
}

}  // namespace quire::testing
