// The "cannot read" box of the real binary says why in a few words, the old words only for a file
// that is not there, and with no menu behind that the key leaves; a DOS program that runs in
// DOSBox's window leaves quire's screen saying so until it ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/compressed.h"

namespace quire::e2e {
namespace {

// DOSBox as quire finds it: along PATH, which the sessions inherit.
bool emulatorInstalled() {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "";
  while (!folders.empty()) {
    const std::string_view folder = folders.substr(0, folders.find(':'));
    folders.remove_prefix(std::min(folders.size(), folder.size() + 1));
    const std::string program = std::string(folder) + "/dosbox";
    if (folder.starts_with('/') && ::access(program.c_str(), X_OK) == 0) return true;
  }
  return false;
}
constexpr const char* SETPRIV = "/usr/bin/setpriv";
// Anyone but root, whose powers would read any file.
constexpr const char* NOBODY = "65534";

// A .COM that writes "HELLO FROM DOS" to OUT.TXT and ends.
std::string helloCom() {
  const std::string code = {'\xB4', '\x3C', '\x31', '\xC9', '\xBA', '\x1E', '\x01', '\xCD',
                            '\x21', '\x89', '\xC3', '\xB4', '\x40', '\xB9', '\x10', '\x00',
                            '\xBA', '\x26', '\x01', '\xCD', '\x21', '\xB4', '\x3E', '\xCD',
                            '\x21', '\xB8', '\x00', '\x4C', '\xCD', '\x21'};
  return code + std::string("OUT.TXT\0", 8) + "HELLO FROM DOS\r\n";
}

// A .COM that waits two seconds (the BIOS's wait, CX:DX microseconds) and ends.
std::string waitingCom() {
  return {'\xB4', '\x86', '\xB9', '\x1E', '\x00', '\xBA', '\x80', '\x84',
          '\xCD', '\x15', '\xB8', '\x00', '\x4C', '\xCD', '\x21'};
}

// A batch file as DOS runs it, which leaves OUT.TXT in its folder; no shell knows its lines.
constexpr const char* DOS_BATCH = "@echo off\r\ncls\r\necho HELLO FROM DOS> OUT.TXT\r\n";
// A command.com of this system, which runs batch files as shell scripts: the current folder's.
constexpr const char* SHELL_INTERPRETER = "#!/bin/sh\ntr -d '\\r' < \"${1#/?}\" | sh\n";

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The line from the last "quire: " to its end.
std::string lastLine(std::string_view out) {
  const std::size_t at = out.rfind("quire: ");
  if (at == std::string_view::npos) return {};
  std::string_view line = out.substr(at);
  line = line.substr(0, line.find('\r'));
  return std::string(line);
}

struct ReasonCase {
  const char* name;
  const char* file;  // named on the command line
  std::function<void(const TempDir&)> setup;
  const char* reason;  // the box's second line
  const char* said;    // the start of the line on standard error
  std::vector<std::pair<std::string, std::string>> environment = {};
  bool asNobody = false;  // run as another user than root
  bool needsEmulator = false;
  friend void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }
};

class BoxReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(BoxReason, SaysWhyAndThatTheKeyLeaves) {
  const ReasonCase& c = GetParam();
  if (c.needsEmulator && !emulatorInstalled()) GTEST_SKIP() << "no DOSBox here";
  const TempDir dir;
  c.setup(dir);
  SessionOptions options{.argv = {QUIRE_BINARY, c.file}, .workDir = dir.path()};
  options.extraEnv = c.environment;
  if (c.asNobody && ::geteuid() == 0) {
    // Root reads any file: the file is read as another user, as a reader would.
    const std::string check = std::string(SETPRIV) + " --reuid=" + NOBODY + " --regid=" + NOBODY +
                              " --clear-groups test -x " + QUIRE_BINARY;
    if (!std::filesystem::exists(SETPRIV) || std::system(check.c_str()) != 0) {
      GTEST_SKIP() << "root, and no way to run the binary as another user";
    }
    ::chmod(dir.path().c_str(), 0755);
    options.argv = {SETPRIV,
                    std::string("--reuid=") + NOBODY,
                    std::string("--regid=") + NOBODY,
                    "--clear-groups",
                    QUIRE_BINARY,
                    c.file};
  }
  Session s(options);
  ASSERT_TRUE(settlesOn(s, std::string("CANNOT READ FILE: ") + c.file));
  EXPECT_TRUE(shows(s, c.reason)) << s.dump();
  EXPECT_TRUE(shows(s, "Press any key to leave.")) << s.dump();
  EXPECT_FALSE(shows(s, "return to menu")) << s.dump();
  s.typeChar(U'x');
  const auto status = s.waitExit();
  ASSERT_TRUE(status.has_value()) << s.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  const std::string line = lastLine(s.transcript());
  EXPECT_TRUE(line.starts_with(c.said)) << line;
  EXPECT_TRUE(terminalRestored(s));
}

const auto nothing = [](const TempDir&) {};

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxReason,
    ::testing::Values(
        ReasonCase{"Missing", "none.txt", nothing, "Perhaps it is missing or misplaced.",
                   "quire: cannot read none.txt: No such file or directory"},
        ReasonCase{"DamagedGzip", "notes.gz",
                   [](const TempDir& d) {
                     const std::string text(100000, 'x');
                     d.write("notes.gz",
                             testing::compressed(testing::Compressor::Gzip, text).substr(0, 20));
                   },
                   "Its gzip data is damaged (truncated gzip input).",
                   "quire: cannot read notes.gz: damaged gzip data: truncated gzip input"},
        ReasonCase{"XzOverTheMemoryBound", "big.xz",
                   [](const TempDir& d) {
                     d.write("big.xz", testing::xzWithDictionary("text\n", 128U << 20U));
                   },
                   "Its xz data is damaged (it needs more memory than quire allows (65 MiB)).",
                   "quire: cannot read big.xz: damaged xz data: it needs more memory than quire "
                   "allows (65 MiB)"},
        ReasonCase{"Unreadable",
                   "secret.txt",
                   [](const TempDir& d) {
                     ::chmod(d.write("secret.txt", "hidden\r\n").c_str(), 0600);
                     if (::geteuid() != 0) ::chmod((d.path() / "secret.txt").c_str(), 0);
                   },
                   "You may not read it.",
                   "quire: cannot read secret.txt: Permission denied",
                   {},
                   true},
        ReasonCase{"DamagedPicture", "PIC.PCX",
                   [](const TempDir& d) { d.write("PIC.PCX", "not a picture at all\r\n"); },
                   "It is not a picture quire can read.", "quire: cannot start PIC.PCX: "},
        ReasonCase{"DosProgramWithNoDisplay",
                   "HELLO.COM",
                   [](const TempDir& d) { d.write("HELLO.COM", helloCom()); },
                   "DOS programs need a display for DOSBox.",
                   "quire: cannot start HELLO.COM: a DOS program, and dosbox has no display",
                   {},
                   false,
                   true},
        ReasonCase{"DosProgramWithADisplayNotThere",
                   "HELLO.COM",
                   [](const TempDir& d) { d.write("HELLO.COM", helloCom()); },
                   "DOS programs need a display for DOSBox.",
                   "quire: cannot start HELLO.COM: a DOS program, and dosbox has no display",
                   {{"DISPLAY", ":99"}, {"SDL_AUDIODRIVER", "dummy"}},
                   false,
                   true},
        ReasonCase{"BatchFileWithNoDosBox",
                   "MENU.BAT",
                   [](const TempDir& d) { d.write("MENU.BAT", DOS_BATCH); },
                   "DOS programs need DOSBox installed.",
                   "quire: cannot start MENU.BAT: command.com not found, and dosbox is not "
                   "installed",
                   {{"PATH", "/nonexistent"}}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(BoxReasonInABook, SaysWhyAndGoesBackToTheMenu) {
  const TempDir dir;
  std::filesystem::create_directory(dir.path() / "sub");
  dir.write("book.cfg", bookText("Reasons", {{"A folder", "sub"}}));
  Session s({.argv = {QUIRE_BINARY}, .workDir = dir.path()});
  ASSERT_TRUE(settlesOn(s, "A folder"));
  s.typeKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(settlesOn(s, "CANNOT READ FILE: sub"));
  EXPECT_TRUE(shows(s, "It is a folder, not a file.")) << s.dump();
  EXPECT_TRUE(shows(s, "Press any key to return to menu.")) << s.dump();
  s.typeChar(U'x');
  ASSERT_TRUE(settlesOn(s, "A folder")) << "the menu again";
  s.typeKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(settlesOn(s, "Quit?"));
  s.typeChar(U'y');
  EXPECT_TRUE(s.waitExit().has_value());
}

TEST(DosProgramInItsWindow, QuiresScreenSaysWhereToLookUntilItEnds) {
  if (!emulatorInstalled()) GTEST_SKIP() << "no DOSBox here";
  const TempDir dir;
  dir.write("WAIT.COM", waitingCom());
  Session s({.argv = {QUIRE_BINARY, "WAIT.COM"},
             .workDir = dir.path(),
             .extraEnv = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}}});
  ASSERT_TRUE(s.waitUntil([](const Session& t) {
    return shows(t, "DOSBox is running in its own window.") &&
           shows(t, "This screen comes back when it ends.");
  })) << s.dump();
  const auto status = s.waitExit(std::chrono::seconds(15));
  ASSERT_TRUE(status.has_value()) << s.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_TRUE(terminalRestored(s));
}

// A book's batch file runs in DOSBox as the DOS batch file it is, also where the current folder
// holds a command.com of this system that would run it as a shell script.
TEST(DosBatchFile, RunsInDosBoxWhereTheBooksFolderHasNoNativeCommandCom) {
  if (!emulatorInstalled()) GTEST_SKIP() << "no DOSBox here";
  const TempDir dir;
  ::chmod(dir.write("command.com", SHELL_INTERPRETER).c_str(), 0755);
  std::filesystem::create_directory(dir.path() / "book");
  dir.write("book/MENU.BAT", DOS_BATCH);
  dir.write("book/book.cfg", bookText("Batch files", {{"Run the batch file", "MENU.BAT"}}));
  const std::vector<std::pair<std::string, std::string>> headless = {{"SDL_VIDEODRIVER", "dummy"},
                                                                     {"SDL_AUDIODRIVER", "dummy"}};
  {
    Session s(
        {.argv = {QUIRE_BINARY, "book/book.cfg"}, .workDir = dir.path(), .extraEnv = headless});
    ASSERT_TRUE(settlesOn(s, "Run the batch file"));
    s.typeKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(s.waitUntil(
        [&dir](const Session&) { return std::filesystem::exists(dir.path() / "book/OUT.TXT"); },
        std::chrono::seconds(15)))
        << s.dump();
    ASSERT_TRUE(settlesOn(s, "Run the batch file")) << "the menu again";
    EXPECT_FALSE(shows(s, "not found")) << s.dump();
    s.typeKey(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(settlesOn(s, "Quit?"));
    s.typeChar(U'y');
    EXPECT_TRUE(s.waitExit().has_value());
  }
  EXPECT_EQ(slurp(dir.path() / "book/OUT.TXT"), "HELLO FROM DOS\r\n");

  // Named on the command line, the same.
  std::filesystem::remove(dir.path() / "book/OUT.TXT");
  Session s({.argv = {QUIRE_BINARY, "book/MENU.BAT"}, .workDir = dir.path(), .extraEnv = headless});
  const auto status = s.waitExit(std::chrono::seconds(15));
  ASSERT_TRUE(status.has_value()) << s.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_EQ(slurp(dir.path() / "book/OUT.TXT"), "HELLO FROM DOS\r\n");
  EXPECT_TRUE(terminalRestored(s));
}

}  // namespace
}  // namespace quire::e2e
