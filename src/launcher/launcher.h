#pragma once
// Chapters that are programs, batch files or pictures are run instead of read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "book/book_config.h"
#include "programs/process_runner.h"
#include "toolkit/toolkit.h"

namespace quire::launcher {

inline constexpr std::string_view COMMAND_INTERPRETER = "command.com";
inline constexpr std::string_view PICTURE_VIEWER = "PCX.EXE";
// Runs the DOS programs and batch files that this system cannot.
inline constexpr std::string_view DOS_EMULATOR = "dosbox";
// What the emulator prints, kept from the screen: its first bytes of each run, in quire's state
// folder.
inline constexpr std::string_view DOS_EMULATOR_LOG = "dosbox.log";
inline constexpr std::size_t DOS_EMULATOR_LOG_LIMIT = std::size_t{64} * 1024;
// The temporary folder's name goes into the emulator's own commands; a longer one, or one with
// other characters than letters, digits and "/._-", gives way to /tmp.
inline constexpr std::size_t TEMPORARY_FOLDER_LIMIT = 100;
// Drive C: is looked over for symbolic links out of it, which the emulator would follow; one of
// more names than this is not run.
inline constexpr std::size_t DRIVE_C_NAME_LIMIT = 20000;
// Passed to the picture viewer after the picture's name.
inline constexpr std::string_view PICTURE_SWITCH = " show";
// The reasons the "cannot read" box gives for a chapter there but not shown or run.
inline constexpr std::string_view PICTURE_TOO_LARGE = "The picture is too large to show.";
inline constexpr std::string_view NOT_A_PICTURE = "It is not a picture quire can read.";
inline constexpr std::string_view NO_PICTURE_LIBRARY = "The picture library cannot be loaded.";
inline constexpr std::string_view NO_EMULATOR = "DOS programs need DOSBox installed.";
inline constexpr std::string_view NO_DISPLAY = "DOS programs need a display for DOSBox.";
inline constexpr std::string_view FOLDER_NOT_SAFE = "Its folder is not safe to give to DOSBox.";
inline constexpr std::string_view NAME_NOT_GIVEN = "Its name cannot be given to DOSBox.";
inline constexpr std::string_view EMULATOR_NOT_STARTED = "DOSBox could not be started.";
inline constexpr std::string_view NOT_RUNNABLE = "This system cannot run it.";
inline constexpr std::string_view MAY_NOT_RUN = "You may not run it.";
// What quire's screen says while a chapter runs in the emulator's window.
inline constexpr std::string_view EMULATOR_RUNNING = "DOSBox is running in its own window.";
inline constexpr std::string_view EMULATOR_RUNNING_2 = "This screen comes back when it ends.";
// What the emulator's log says when SDL found no display to open its window on.
inline constexpr std::string_view EMULATOR_NO_VIDEO = "Can't init SDL";
// What a PC's program loader passes on at most.
inline constexpr std::size_t MAX_COMMAND_LINE = 126;

// What a chapter's name makes of it: text for the viewer, or something run instead.
enum class ChapterKind : std::uint8_t { Text, Program, Batch, Picture };
[[nodiscard]] ChapterKind chapterKind(std::string_view fileName);
// A DOS program, which runs in the emulator: any .COM (com), or an EXE that starts with the MZ
// signature (a Linux program starts with its ELF one).
[[nodiscard]] bool isDosProgram(const std::string& path, bool com);

// The command interpreter a batch chapter would run through: a command.com in the book's folder
// ("" for the current one), in any letter case; else one installed along PATH, as findInstalled
// finds it. Only one of this system, an ELF program or a
// "#!" script, is native: DOS's own is left to the emulator, whose shell runs the batch file.
struct Interpreter {
  std::string path;  // "" when none is found
  bool native = false;
};
[[nodiscard]] Interpreter findInterpreter(std::string_view bookFolder, std::string_view path);

class Launcher {
 public:
  // The book tells where its chapters lie when they are not found from the current folder.
  Launcher(toolkit::Toolkit& toolkit, programs::ProcessRunner& runner, const book::BookConfig& book)
      : toolkit_(toolkit), runner_(runner), book_(book) {}

  // True when the name is that of a program, batch file or picture, which it has then run (or
  // reported, when it could not be started) if launch is set. A chapter found only in the book's
  // folder runs there, with the command line it would have had were quire started there.
  bool launchIfExternal(std::string_view fileName, bool launch);
  // In a book of files the reader named: whether the file is drawn as a picture (a .PCX name),
  // never by a program, and anything else read as text.
  [[nodiscard]] static bool isListedPicture(std::string_view fileName);
  // Draws such a picture, or shows the box naming it shownAs; false when it is no picture.
  bool drawListedPicture(std::string_view fileName, std::string_view shownAs);
  // Why the last launch could not start its program; empty when it started.
  [[nodiscard]] const std::string& startFailure() const { return startFailure_; }
  // The same in a few words, as its box says it.
  [[nodiscard]] const std::string& boxReason() const { return boxReason_; }

 private:
  // A launch begins: no failure or reason yet, the screen black, the rising sweep.
  void clearForLaunch();
  // Decodes and draws the picture full screen until any key, click or movement; false (with the
  // reasons in startFailure_ and boxReason_) when it cannot be read.
  bool showPicture(const std::string& path);
  // Runs a DOS program or batch file in the emulator, its folder as drive C: and nothing else of
  // this system within reach: the emulator reads only settings written here, in a private folder
  // that goes afterwards, and is in its secure mode (no MOUNT, IMGMOUNT, BOOT or CONFIG writing
  // files) before the chapter starts; a folder holding a link out of it is not given to it. 0
  // when it ran, else an errno value with the reasons in startFailure_, which begins with what,
  // and boxReason_. The terminal is quire's again while it runs, saying where to look.
  int runInEmulator(const std::string& file, std::string_view path, const std::string& what);
  // Sets both reasons and returns the error.
  int refuse(int error, std::string failure, std::string_view reason);

  toolkit::Toolkit& toolkit_;
  programs::ProcessRunner& runner_;
  const book::BookConfig& book_;
  std::string startFailure_;
  std::string boxReason_;
};

}  // namespace quire::launcher
