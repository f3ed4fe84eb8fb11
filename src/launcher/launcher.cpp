#include "launcher/launcher.h"

#include <cstring>
#include <string>
#include <vector>

#include "toolkit/bounded_string.h"

namespace quire::launcher {

namespace {

// A PC runtime hands a program its command line as one string; a C program sees it split at
// blanks.
std::vector<std::string> splitAtBlanks(std::string_view commandLine) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  while (i < commandLine.size()) {
    while (i < commandLine.size() && commandLine[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < commandLine.size() && commandLine[i] != ' ') ++i;
    if (i > start) arguments.emplace_back(commandLine.substr(start, i - start));
  }
  return arguments;
}

}  // namespace

bool Launcher::launchIfExternal(std::string_view fileName, bool launch) {
  toolkit_.input.currentKey = toolkit::KEY_NONE;
  const toolkit::BoundedString<255> name(fileName);
  if (name.size() <= 4) return false;
  std::string extension(name.view().substr(name.size() - 4));
  for (char& c : extension)
    c = static_cast<char>(toolkit::upperCased(static_cast<std::uint8_t>(c)));
  const bool batch = extension == ".BAT";
  const bool picture = extension == ".PCX";
  if (!batch && !picture && extension != ".EXE" && extension != ".COM") return false;
  if (!launch) return true;
  startFailure_.clear();

  toolkit::Console& console = toolkit_.console;
  console.setBackground(0);
  console.clearWindow();
  toolkit_.sound.risingSweep();

  const std::string path = runner_.environment("PATH");
  const std::string_view folder = book_.folder;
  std::string program;
  std::string commandLine;
  // A batch file or picture takes its folder from the file the interpreter or viewer is given.
  bool besideBook = false;
  if (batch || picture) {
    besideBook = platform::resolveChapterName(name.view(), folder).besideBook;
    program =
        platform::findProgram(batch ? COMMAND_INTERPRETER : PICTURE_VIEWER, folder, path).path;
    commandLine = batch ? "/c" + name.str() : name.str() + std::string(PICTURE_SWITCH);
  } else {
    platform::FoundName found = platform::findProgram(name.view(), folder, path);
    program = std::move(found.path);
    besideBook = found.besideBook;
  }
  if (commandLine.size() > MAX_COMMAND_LINE) commandLine.resize(MAX_COMMAND_LINE);
  const std::string workingDirectory = besideBook ? std::string(folder) : std::string();

  int error = 0;
  console.releaseTerminal();
  try {
    error =
        program.empty() ? 2 : runner_.run(program, splitAtBlanks(commandLine), workingDirectory);
  } catch (...) {
    console.reclaimTerminal();
    throw;
  }
  console.reclaimTerminal();

  if (error != 0) {
    // The chapter itself may be there: say which program was not found.
    startFailure_ = program.empty() && (batch || picture)
                        ? std::string(batch ? COMMAND_INTERPRETER : PICTURE_VIEWER) + " not found"
                        : std::strerror(error);
    toolkit_.boxes.showCannotReadFile(name.view());
  } else {
    toolkit_.sound.fallingSweep();
  }
  toolkit_.input.flushInput();
  return true;
}

}  // namespace quire::launcher
