#include "launcher/launcher.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "platform/dos_names.h"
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

// The last four characters of a name, upper-cased: ".EXE" and the like.
std::string extensionOf(std::string_view name) {
  std::string extension(name.size() > 4 ? name.substr(name.size() - 4) : std::string_view{});
  for (char& c : extension)
    c = static_cast<char>(toolkit::upperCased(static_cast<std::uint8_t>(c)));
  return extension;
}

}  // namespace

bool isDosProgram(const std::string& path, bool com) {
  if (com) return true;
  std::ifstream in(path, std::ios::binary);
  std::array<char, 2> magic{};
  return in.read(magic.data(), magic.size()) && magic[0] == 'M' && magic[1] == 'Z';
}

ChapterKind chapterKind(std::string_view fileName) {
  const toolkit::BoundedString<255> name(fileName);
  const std::string extension = extensionOf(name.view());
  if (extension == ".BAT") return ChapterKind::Batch;
  if (extension == ".PCX") return ChapterKind::Picture;
  if (extension == ".EXE" || extension == ".COM") return ChapterKind::Program;
  return ChapterKind::Text;
}

bool Launcher::launchIfExternal(std::string_view fileName, bool launch) {
  toolkit_.input.currentKey = toolkit::KEY_NONE;
  const toolkit::BoundedString<255> name(fileName);
  const ChapterKind kind = chapterKind(name.view());
  if (kind == ChapterKind::Text) return false;
  const bool batch = kind == ChapterKind::Batch;
  const bool picture = kind == ChapterKind::Picture;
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
    const platform::FoundName chapter = platform::resolveChapterName(name.view(), folder);
    besideBook = chapter.besideBook;
    program =
        platform::findProgram(batch ? COMMAND_INTERPRETER : PICTURE_VIEWER, folder, path).path;
    if (picture && program.empty()) {
      // No viewer program on this system: the picture is drawn here instead.
      if (showPicture(chapter.path)) {
        toolkit_.sound.fallingSweep();
      } else if (startFailure_ == picture::TOO_LARGE) {
        toolkit_.boxes.showCannotReadFile(name.view(), PICTURE_TOO_LARGE);
      } else {
        toolkit_.boxes.showCannotReadFile(name.view());
      }
      toolkit_.input.flushInput();
      return true;
    }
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
    error = program.empty() ? ENOENT
                            : runner_.run(program, splitAtBlanks(commandLine), workingDirectory);
    // What this system cannot run may be the DOS program, or the DOS command.com, that the book
    // was made with.
    const bool dosInterpreter =
        batch && error != 0 && !program.empty() && isDosProgram(program, true);
    if (error != 0 && !batch && !picture && !program.empty() &&
        isDosProgram(program, extensionOf(name.view()) == ".COM")) {
      error = runInEmulator(program, path, "a DOS program");
    } else if (batch && (program.empty() || dosInterpreter)) {
      const std::string batchFile = platform::resolveChapterName(name.view(), folder).path;
      if (std::filesystem::is_regular_file(batchFile)) {
        error = runInEmulator(batchFile, path,
                              std::string(COMMAND_INTERPRETER) +
                                  (program.empty() ? " not found" : " is a DOS program"));
      }
    }
  } catch (...) {
    console.reclaimTerminal();
    throw;
  }
  console.reclaimTerminal();

  if (error != 0) {
    // The chapter itself may be there: say which program was not found.
    if (startFailure_.empty()) {
      startFailure_ = program.empty() && (batch || picture)
                          ? std::string(batch ? COMMAND_INTERPRETER : PICTURE_VIEWER) + " not found"
                          : std::strerror(error);
    }
    toolkit_.boxes.showCannotReadFile(name.view());
  } else {
    toolkit_.sound.fallingSweep();
  }
  toolkit_.input.flushInput();
  return true;
}

int Launcher::runInEmulator(const std::string& file, std::string_view path,
                            const std::string& what) {
  const std::string emulator = platform::searchPath(DOS_EMULATOR, path);
  if (emulator.empty()) {
    startFailure_ = what + ", and " + std::string(DOS_EMULATOR) + " is not installed";
    return ENOENT;
  }
  // Its window needs a display, or SDL told to do without one.
  if (runner_.environment("DISPLAY").empty() && runner_.environment("WAYLAND_DISPLAY").empty() &&
      runner_.environment("SDL_VIDEODRIVER").empty()) {
    startFailure_ = what + ", and " + std::string(DOS_EMULATOR) + " has no display to run on";
    return ENXIO;
  }
  std::error_code failed;
  const std::filesystem::path full = std::filesystem::absolute(file, failed);
  // A batch file started bare would end the emulator's own list of commands: CALL returns.
  std::string start = full.filename().string();
  if (start.size() > 4) {
    std::string extension = start.substr(start.size() - 4);
    for (char& c : extension)
      c = static_cast<char>(toolkit::upperCased(static_cast<std::uint8_t>(c)));
    if (extension == ".BAT") start = "CALL " + start;
  }
  const std::vector<std::string> arguments = {
      "-c",  "mount c \"" + full.parent_path().string() + "\"", "-c", "c:", "-c", start, "-c",
      "exit"};
  const int error = runner_.run(emulator, arguments, {});
  if (error != 0) startFailure_ = std::string(DOS_EMULATOR) + ": " + std::strerror(error);
  return error;
}

bool Launcher::showPicture(const std::string& path) {
  picture::Image image;
  if (!picture::decodePicture(path, image, startFailure_)) {
    return false;
  }
  toolkit::Console& console = toolkit_.console;
  const platform::PictureRoom room = console.pictureRoom();
  const std::string drawing =
      picture::drawPicture(image, picture::fitPicture(image.width, image.height, room), room);
  if (drawing.empty()) {
    startFailure_ = "the picture library (chafa) cannot be loaded";
    return false;
  }
  image = {};  // the pixels are not needed while the picture is looked at
  toolkit_.input.flushInput();
  console.showPicture(drawing);
  try {
    static_cast<void>(toolkit_.input.readGesture());
  } catch (...) {
    console.endPicture();
    throw;
  }
  console.endPicture();
  return true;
}

}  // namespace quire::launcher
