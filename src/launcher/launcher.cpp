#include "launcher/launcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/bounded_string.h"
#include "base/file_check.h"
#include "base/unique_fd.h"
#include "base/user_folders.h"
#include "picture/picture.h"
#include "programs/dos_names.h"
#include "programs/dos_programs.h"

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

// Where the emulator's private folder is made: TMPDIR when its name is short and plain, else /tmp.
std::string temporaryFolder(std::string_view tmpdir) {
  const bool plain = tmpdir.starts_with('/') && tmpdir.size() <= TEMPORARY_FOLDER_LIMIT &&
                     std::all_of(tmpdir.begin(), tmpdir.end(), [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') || c == '/' || c == '.' || c == '_' ||
                              c == '-';
                     });
  return plain ? std::string(tmpdir) : "/tmp";
}

// A file name as a line of the emulator's start-up batch carries it: a percent sign doubled, or ""
// when it holds a byte that would end or split the line.
std::string batchWord(std::string_view name) {
  std::string word;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return {};
    if (c == '%') word += '%';
    word += c;
  }
  return word;
}

// Whether the emulator's DOS finds a file by this name: up to 8 characters, a dot and up to 3, of
// those DOS names may hold. It would show a longer one, or one with a blank, only as a made-up
// short name ("LONGNA~1.BAT"), and its shell says "Illegal command" to the name as written.
bool isDosName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  const auto allowed = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
    });
  };
  return !base.empty() && base.size() <= 8 && extension.size() <= 3 && allowed(base) &&
         allowed(extension);
}

// Why the emulator may not have the folder as drive C:: a symbolic link in its tree that leads
// out of it (a dangling one too: writing through it makes its target), or more names than can be
// looked over. "" when it may.
std::string linkOutOf(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code failed;
  const fs::path root = fs::canonical(folder, failed);
  if (failed) return "cannot be read: " + failed.message();
  const std::string inside = root.string() == "/" ? "/" : root.string() + "/";
  std::size_t names = 0;
  for (fs::recursive_directory_iterator
           it(root, fs::directory_options::skip_permission_denied, failed),
       end;
       !failed && it != end; it.increment(failed)) {
    if (++names > DRIVE_C_NAME_LIMIT) {
      return "holds more than " + std::to_string(DRIVE_C_NAME_LIMIT) + " names to look over";
    }
    if (!it->is_symlink(failed)) continue;
    // Where the link itself points, resolved as far as that exists.
    const fs::path target = fs::weakly_canonical(
        it->path().parent_path() / fs::read_symlink(it->path(), failed), failed);
    if (failed || (target != root && !target.string().starts_with(inside))) {
      return "holds a link out of it, " + it->path().lexically_relative(root).string();
    }
  }
  return failed ? "cannot be read: " + failed.message() : "";
}

// The box's reason for a program that did not start, by what stopped it: the chapter's file
// itself, or what running it gave.
std::string notStartedReason(const std::string& program, std::string_view name,
                             std::string_view folder, int error) {
  if (program.empty()) {
    return toolkit::cannotReadReason(
        base::whyUnreadable(programs::resolveChapterName(name, folder).path));
  }
  switch (error) {
    case EACCES:
    case EPERM:
      return std::string(MAY_NOT_RUN);
    case ENOEXEC:
      return std::string(NOT_RUNNABLE);
    default:
      return toolkit::cannotReadReason(base::FileError::ofErrno(error));
  }
}

// Whether the emulator's log tells that it found no display: its first bytes only, never
// through a link.
bool saysNoDisplay(const std::string& log) {
  const base::UniqueFd in(::open(log.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!in.valid()) return false;
  std::string text(DOS_EMULATOR_LOG_LIMIT, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(in.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return text.find(EMULATOR_NO_VIDEO) != std::string::npos;
}

}  // namespace

bool isDosProgram(const std::string& path, bool com) {
  if (com) return true;
  std::ifstream in(path, std::ios::binary);
  std::array<char, 2> magic{};
  return in.read(magic.data(), magic.size()) && magic[0] == 'M' && magic[1] == 'Z';
}

Interpreter findInterpreter(std::string_view bookFolder, std::string_view path) {
  std::string found =
      programs::resolveDosName(programs::inBookFolder(COMMAND_INTERPRETER, bookFolder));
  std::error_code unreadable;
  // Never one that only the current folder or a relative PATH entry brings: that may be another
  // book's, written for another interpreter.
  if (!std::filesystem::is_regular_file(found, unreadable)) {
    found = programs::findInstalled(COMMAND_INTERPRETER, path);
  }
  if (found.empty()) return {};
  const bool native = programs::programFormat(found) == programs::ProgramFormat::Linux;
  return {std::move(found), native};
}

ChapterKind chapterKind(std::string_view fileName) {
  const base::BoundedString<255> name(fileName);
  const std::string extension = extensionOf(name.view());
  if (extension == ".BAT") return ChapterKind::Batch;
  if (extension == ".PCX") return ChapterKind::Picture;
  if (extension == ".EXE" || extension == ".COM") return ChapterKind::Program;
  return ChapterKind::Text;
}

bool Launcher::launchIfExternal(std::string_view fileName, bool launch) {
  toolkit_.input.currentKey = toolkit::KEY_NONE;
  // Nothing a reader named is ever run, whatever its name.
  if (book_.listed()) {
    return isListedPicture(fileName) && (!launch || drawListedPicture(fileName, fileName));
  }
  const base::BoundedString<255> name(fileName);
  const ChapterKind kind = chapterKind(name.view());
  if (kind == ChapterKind::Text) return false;
  const bool batch = kind == ChapterKind::Batch;
  const bool picture = kind == ChapterKind::Picture;
  if (!launch) return true;
  clearForLaunch();
  toolkit::Console& console = toolkit_.console;

  const std::string path = runner_.environment("PATH");
  const std::string_view folder = book_.folder;
  std::string program;
  bool nativeInterpreter = false;
  std::string commandLine;
  // A batch file or picture takes its folder from the file the interpreter or viewer is given.
  bool besideBook = false;
  if (batch || picture) {
    const programs::FoundName chapter = programs::resolveChapterName(name.view(), folder);
    besideBook = chapter.besideBook;
    if (batch) {
      // A file named on the command line is a book of its own, in its own folder.
      Interpreter interpreter = findInterpreter(
          book_.configLoaded ? std::string(folder) : base::folderOf(chapter.path), path);
      program = std::move(interpreter.path);
      nativeInterpreter = interpreter.native;
    } else {
      program = programs::findProgram(PICTURE_VIEWER, folder, path).path;
    }
    if (picture && program.empty()) {
      // No viewer program on this system: the picture is drawn here instead.
      if (showPicture(chapter.path)) {
        toolkit_.sound.fallingSweep();
      } else {
        toolkit_.boxes.showCannotReadFile(name.view(), boxReason_, book_.configLoaded);
      }
      toolkit_.input.flushInput();
      return true;
    }
    commandLine = batch ? "/c" + name.str() : name.str() + std::string(PICTURE_SWITCH);
  } else {
    programs::FoundName found = programs::findProgram(name.view(), folder, path);
    program = std::move(found.path);
    besideBook = found.besideBook;
  }
  if (commandLine.size() > MAX_COMMAND_LINE) commandLine.resize(MAX_COMMAND_LINE);
  const std::string workingDirectory = besideBook ? std::string(folder) : std::string();

  // A batch file of a book made for DOS is a DOS batch file, whatever a shell would make of it.
  const bool emulated = batch && !nativeInterpreter;
  int error = 0;
  console.releaseTerminal();
  try {
    error = program.empty() || emulated ? ENOENT
                                        : runner_.run(program, splitAtBlanks(commandLine),
                                                      {.workingDirectory = workingDirectory});
    // What this system cannot run may be the DOS program that the book was made with.
    if (error != 0 && !batch && !picture && !program.empty() &&
        isDosProgram(program, extensionOf(name.view()) == ".COM")) {
      error = runInEmulator(program, path, "a DOS program");
    } else if (emulated) {
      const std::string batchFile = programs::resolveChapterName(name.view(), folder).path;
      std::error_code unreadable;  // a link loop is no batch file, not the end of quire
      if (std::filesystem::is_regular_file(batchFile, unreadable)) {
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
      if (program.empty() && (batch || picture)) {
        startFailure_ = std::string(batch ? COMMAND_INTERPRETER : PICTURE_VIEWER) + " not found";
      } else if (nativeInterpreter) {
        startFailure_ = program + ": " + std::strerror(error);
      } else {
        startFailure_ = std::strerror(error);
      }
    }
    if (boxReason_.empty()) boxReason_ = notStartedReason(program, name.view(), folder, error);
    toolkit_.boxes.showCannotReadFile(name.view(), boxReason_, book_.configLoaded);
  } else {
    toolkit_.sound.fallingSweep();
  }
  toolkit_.input.flushInput();
  return true;
}

void Launcher::clearForLaunch() {
  startFailure_.clear();
  boxReason_.clear();
  toolkit_.console.setBackground(0);
  toolkit_.console.clearWindow();
  toolkit_.sound.risingSweep();
}

bool Launcher::isListedPicture(std::string_view fileName) {
  return extensionOf(fileName) == ".PCX";
}

bool Launcher::drawListedPicture(std::string_view fileName, std::string_view shownAs) {
  toolkit_.input.currentKey = toolkit::KEY_NONE;
  if (!isListedPicture(fileName)) return false;
  clearForLaunch();
  if (showPicture(std::string(fileName))) {
    toolkit_.sound.fallingSweep();
  } else {
    toolkit_.boxes.showCannotReadFile(shownAs, boxReason_, true);
  }
  toolkit_.input.flushInput();
  return true;
}

int Launcher::refuse(int error, std::string failure, std::string_view reason) {
  startFailure_ = std::move(failure);
  boxReason_ = reason;
  return error;
}

int Launcher::runInEmulator(const std::string& file, std::string_view path,
                            const std::string& what) {
  const std::string name(DOS_EMULATOR);
  // Never one that a book or the current folder brings.
  const std::string emulator = programs::findInstalled(DOS_EMULATOR, path);
  if (emulator.empty())
    return refuse(ENOENT, what + ", and " + name + " is not installed", NO_EMULATOR);
  const std::string noDisplay = what + ", and " + name + " has no display to run on";
  // Its window needs a display, or SDL told to do without one. Told which, SDL fails at once
  // where that display cannot be reached, instead of drawing out of sight in the log's text.
  std::vector<std::string> environment;
  if (runner_.environment("SDL_VIDEODRIVER").empty()) {
    if (!runner_.environment("DISPLAY").empty()) {
      environment.emplace_back("SDL_VIDEODRIVER=x11");
    } else if (!runner_.environment("WAYLAND_DISPLAY").empty()) {
      environment.emplace_back("SDL_VIDEODRIVER=wayland");
    } else {
      return refuse(ENXIO, noDisplay, NO_DISPLAY);
    }
  }
  std::error_code failed;
  const std::filesystem::path full = std::filesystem::absolute(file, failed);
  std::string start = batchWord(full.filename().string());
  if (start.empty()) {
    return refuse(EINVAL, what + ", and its name cannot be given to " + name, NAME_NOT_GIVEN);
  }
  if (!isDosName(full.filename().string())) {
    return refuse(EINVAL,
                  what + ", and its name is no DOS name (8 characters, a dot and 3) for " + name,
                  NAME_NOT_GIVEN);
  }
  // A batch file started bare would end the emulator's own list of commands: CALL returns.
  if (extensionOf(start) == ".BAT") start = "CALL " + start;
  if (const std::string why = linkOutOf(full.parent_path()); !why.empty()) {
    return refuse(EPERM, what + ", and its folder " + why, FOLDER_NOT_SAFE);
  }

  // All the emulator reads or writes besides drive C: is here, and goes with it.
  const base::PrivateFolder room(temporaryFolder(runner_.environment("TMPDIR")), "quire-dos.");
  if (room.path().empty()) {
    return refuse(room.error(), name + ": no temporary folder: " + std::strerror(room.error()),
                  EMULATOR_NOT_STARTED);
  }
  // Drive C: through a link of a plain name: whatever the folder's name holds, the emulator gets
  // it whole and unquoted, and short enough for its buffers.
  const std::string driveC = room.path() + "/c";
  std::filesystem::create_directory_symlink(full.parent_path(), driveC, failed);
  const std::string settings = room.path() + "/quire.conf";
  {
    std::ofstream out(settings, std::ios::binary);
    out << "[autoexec]\r\n@mount c " << driveC << "\r\n@c:\r\n@config -securemode\r\n"
        << start << "\r\nexit\r\n";
    if (failed || !out.flush()) {
      return refuse(failed ? failed.value() : EIO,
                    name + ": cannot write its settings in " + room.path(), EMULATOR_NOT_STARTED);
    }
  }
  // Its own lines go to a log of a bounded size, in the state folder, or else in the private
  // folder for this run only: it tells whether a window was opened.
  std::string log = room.path() + "/" + std::string(DOS_EMULATOR_LOG);
  const std::string state = base::baseFolder(runner_.environment("XDG_STATE_HOME"),
                                             runner_.environment("HOME"), ".local/state");
  if (!state.empty() && base::createFolders(state + "/quire") == 0) {
    log = state + "/quire/" + std::string(DOS_EMULATOR_LOG);
  }
  // The reader looks at the emulator's window meanwhile: quire's screen says so.
  toolkit::Console& console = toolkit_.console;
  console.reclaimTerminal();
  toolkit_.messages.clearMessages();
  toolkit_.messages.set(1, EMULATOR_RUNNING);
  toolkit_.messages.set(2, EMULATOR_RUNNING_2);
  toolkit_.boxes.openMessageBox(-1, -1);
  console.present();
  const std::vector<std::string> arguments = {"-conf", settings};
  const int error = runner_.run(emulator, arguments,
                                {.workingDirectory = room.path(),
                                 .quiet = true,
                                 .log = log,
                                 .logLimit = DOS_EMULATOR_LOG_LIMIT,
                                 .noNetwork = true,
                                 .environment = std::move(environment)});
  toolkit_.screens.popScreen();
  if (error != 0) return refuse(error, name + ": " + std::strerror(error), EMULATOR_NOT_STARTED);
  if (saysNoDisplay(log)) return refuse(ENXIO, noDisplay, NO_DISPLAY);
  return 0;
}

bool Launcher::showPicture(const std::string& path) {
  picture::Image image;
  if (!picture::decodePicture(path, image, startFailure_)) {
    if (const base::FileError unreadable = base::whyUnreadable(path); unreadable.failed()) {
      boxReason_ = toolkit::cannotReadReason(unreadable);
    } else if (startFailure_ == picture::TOO_LARGE) {
      boxReason_ = PICTURE_TOO_LARGE;
    } else if (startFailure_ == picture::NO_DECODER) {
      boxReason_ = NO_PICTURE_LIBRARY;
    } else {
      boxReason_ = NOT_A_PICTURE;
    }
    return false;
  }
  toolkit::Console& console = toolkit_.console;
  // Kept while the picture is looked at: a window that changes size gets it fitted afresh.
  const terminal::PictureDrawer draw = [&image](const terminal::PictureRoom& room) {
    return picture::drawPicture(image, picture::fitPicture(image.width, image.height, room), room);
  };
  const std::string drawing = draw(console.pictureRoom());
  if (drawing.empty()) {
    startFailure_ = "the picture library (chafa) cannot be loaded";
    boxReason_ = NO_PICTURE_LIBRARY;
    return false;
  }
  toolkit_.input.flushInput();
  console.showPicture(drawing, draw);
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
