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
  // Any normal return is a failure here, even Viewed, since the chapter would no longer be open.
  throw std::runtime_error(opened == viewer::Opened::Viewed
                               ? "the viewer left " + path + " before it waited for a key"
                               : "the viewer did not open " + path);
}

// The clock is declared before the terminal and the tone, which both keep a reference to it.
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
    code = program->run(arguments,
                        {.placesFile = placesFile, .decompressionLibrary = decompressionLibrary});
  } catch (...) {
    std::filesystem::current_path(before);
    throw;
  }
  std::filesystem::current_path(before);
  return code;
}

}  // namespace quire::testing
