// Chapters that are programs, batch files and pictures, run for real from a test PATH.
#include "launcher/launcher.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "base/unique_fd.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/scenario.h"

namespace quire::testing {
namespace {

struct LauncherTest : ::testing::Test {
  Scenario s;
  std::string bin;

  void SetUp() override {
    bin = (s.dir.path() / "bin").string();
    // The first entry does not exist, so a search along PATH has to go on past a missing folder to
    // reach bin.
    s.runner.path = "/nonexistent:" + bin;
  }
  // A script that appends its name and arguments, one a line, to calls.log in the fixture folder.
  void script(const std::string& path, int exitCode = 0) {
    // The braces gather the output of one run under one append, so successive launches stand in
    // calls.log in their order. $0 is the path the program was started by, and the square brackets
    // show where an argument begins and ends: MENU.BAT through bin/command.com leaves that path
    // and then [/cMENU.BAT]. The log is named by its full path, as a script may be started in
    // another working directory. The last line ends it with the exit code asked for.
    const std::string full = s.dir.write(
        path, "#!/bin/sh\n{ echo \"$0\"; for a in \"$@\"; do echo \"[$a]\"; done; } >> " +
                  (s.dir.path() / "calls.log").string() + "\nexit " + std::to_string(exitCode) +
                  "\n");
    chmod(full.c_str(), 0755);
  }
  // Gives an empty text when there is no log, so a launch that started none of the scripts
  // compares as "".
  [[nodiscard]] std::string calls() const {
    std::ifstream in(s.dir.path() / "calls.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Runs the launcher with the fixture folder as current folder, because names such as pic.pcx are
  // looked for relative to it, and goes back before the result is checked. With run false the
  // launcher is asked just whether the name counts as external. Tests read s.program afterwards
  // for the failure text and the pending key.
  bool launch(std::string_view name, bool run = true) {
    shell::Program& p = s.build();
    p.toolkit.sound.soundOn = false;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(s.dir.path());
    const bool external = p.launcher.launchIfExternal(name, run);
    std::filesystem::current_path(before);
    return external;
  }
};

TEST_F(LauncherTest, WhichNamesAreExternal) {
  struct Case {
    const char* name;
    bool external;
  };
  // The ending decides, in capitals or small letters. A name that is nothing but the ending does
  // not count, and neither does one with a blank after it: .EXE and "GAME.EXE " are ordinary
  // chapters.
  for (const Case& c : {Case{"A.EXE", true},
                        {".EXE", false},
                        {"game.exe", true},
                        {"Game.Exe", true},
                        {"MENU.BAT", true},
                        {"x.com", true},
                        {"PIC.PCX", true},
                        {"GAME.EXE ", false},
                        {"README.TXT", false},
                        {"", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(launch(c.name, false), c.external);
    EXPECT_EQ(s.runner.runs, 0) << "nothing runs without launch";
    EXPECT_EQ(s.program->toolkit.input.currentKey, toolkit::KEY_NONE);
  }
  EXPECT_TRUE(s.tone.changes.empty());
}

TEST_F(LauncherTest, CommandLines) {
  script("bin/command.com");
  script("bin/PCX.EXE");
  script("bin/Game.Exe");
  EXPECT_TRUE(launch("MENU.BAT"));
  EXPECT_TRUE(launch("pic.pcx"));
  EXPECT_TRUE(launch("Game.Exe"));
  // Three launches in a row, read back from one log. A batch file's name is joined to /c as a
  // single argument, a picture goes to PCX.EXE followed by show, and a program gets no arguments
  // at all.
  EXPECT_EQ(calls(), bin + "/command.com\n[/cMENU.BAT]\n" + bin + "/PCX.EXE\n[pic.pcx]\n[show]\n" +
                         bin + "/Game.Exe\n");
  EXPECT_EQ(s.terminal.releases, 3);
  EXPECT_EQ(s.terminal.reclaims, 3);
}

TEST_F(LauncherTest, TheNameAsWrittenComesFirstAndCaseDoesNotMatter) {
  // The same program lies here and on PATH. Asking for tool.exe must run the one in the current
  // folder, which shows in the log as TOOL.EXE with no folder before it; PCX.EXE is found on PATH
  // although the file there is pcx.exe.
  script("TOOL.EXE");
  script("bin/TOOL.EXE");
  script("bin/pcx.exe");
  EXPECT_TRUE(launch("tool.exe"));
  EXPECT_TRUE(launch("x.PCX"));
  EXPECT_EQ(calls(), "TOOL.EXE\n" + bin + "/pcx.exe\n[x.PCX]\n[show]\n");
}

TEST_F(LauncherTest, AChapterFoundOnlyBesideTheBookRunsInTheBooksFolder) {
  script("bin/command.com");
  script("book/PCX.EXE");  // the book brings its own viewer
  script("book/Tool.exe");
  s.dir.write("book/MENU.BAT", "");
  s.dir.write("book/PIC.PCX", "");
  s.dir.write("HERE.BAT", "");
  struct Case {
    const char* name;
    std::string program;
    const char* workingDirectory;
    const char* arguments;
  };
  for (const Case& c : {Case{"menu.bat", bin + "/command.com", "book", "[/cmenu.bat]\n"},
                        {"here.bat", bin + "/command.com", "", "[/chere.bat]\n"},
                        {"PIC.PCX", "book/PCX.EXE", "book", "[PIC.PCX]\n[show]\n"},
                        {"TOOL.EXE", "book/Tool.exe", "book", ""}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(s.dir.path() / "calls.log");
    shell::Program& p = s.build();
    p.book.folder = "book";
    p.toolkit.sound.soundOn = false;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(s.dir.path());
    EXPECT_TRUE(p.launcher.launchIfExternal(c.name, true));
    std::filesystem::current_path(before);
    EXPECT_EQ(s.runner.lastWorkingDirectory, c.workingDirectory);
    // A program run in the book's folder is named by its full path there.
    const std::string program =
        *c.workingDirectory != '\0' ? (s.dir.path() / c.program).string() : c.program;
    // The path of a program in bin is already absolute, and joining an absolute path to the
    // fixture folder with / yields that path alone; book/PCX.EXE becomes the full path in the
    // fixture.
    EXPECT_EQ(calls(), program + "\n" + c.arguments);
  }
}

TEST_F(LauncherTest, ExitCodesAreIgnored) {
  // A program that ran and ended with 3 is not one that failed to start: no row of a kept frame
  // may hold the CANNOT of the error box.
  script("bin/FAIL.EXE", 3);
  s.terminal.keepFrames = true;
  EXPECT_TRUE(launch("FAIL.EXE"));
  for (const auto& f : s.terminal.frames) {
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(rowText(f, r).find("CANNOT"), std::string::npos);
  }
}

TEST_F(LauncherTest, WithNoViewerProgramAPictureIsDrawnHereUntilAnyGesture) {
  s.dir.write("PIC.PCX", pcxPattern(PcxForm::Palette8, 64, 40, 1.6));
  struct Case {
    const char* name;
    std::function<void(ScriptedTerminal&)> gesture;
  };
  const Case cases[] = {
      {"a key", [](ScriptedTerminal& t) { t.after(60).key('x'); }},
      {"a click",
       [](ScriptedTerminal& t) { t.after(60).mousePress(0, 5, 5).mouseRelease(0, 5, 5); }},
      {"a movement", [](ScriptedTerminal& t) { t.after(60).mouseMove(40, 13).mouseMove(50, 13); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The scenario is shared by the cases, so the pictures of the last one are dropped to make the
    // count of 1 below mean this launch.
    s.terminal.pictures.clear();
    c.gesture(s.terminal);
    EXPECT_TRUE(launch("pic.pcx"));  // found whatever its letters' case
    ASSERT_EQ(s.terminal.pictures.size(), 1U);
    // 64x40 at 1.6 on 80x25 cells of 1:2: the whole window, drawn from its top left.
    EXPECT_TRUE(s.terminal.pictures[0].starts_with("\x1b[1;1H"));
    EXPECT_FALSE(s.terminal.pictureShown);
    EXPECT_TRUE(s.terminal.scriptEmpty());
    EXPECT_EQ(s.runner.runs, 0);
    EXPECT_EQ(s.program->toolkit.input.currentKey, toolkit::KEY_NONE);
    EXPECT_TRUE(s.program->launcher.startFailure().empty());
  }
}

TEST_F(LauncherTest, APictureBesideTheBookIsDrawnFromThere) {
  s.dir.write("book/PIC.PCX", pcxPattern(PcxForm::Palette8, 64, 40, 1.6));
  s.terminal.after(60).key('x');
  shell::Program& p = s.build();
  p.book.folder = "book";
  p.toolkit.sound.soundOn = false;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(s.dir.path());
  EXPECT_TRUE(p.launcher.launchIfExternal("pic.pcx", true));
  std::filesystem::current_path(before);
  EXPECT_EQ(s.terminal.pictures.size(), 1U);
  EXPECT_TRUE(p.launcher.startFailure().empty()) << p.launcher.startFailure();
}

TEST_F(LauncherTest, APictureAViewerProgramShowsIsNotDrawnHere) {
  script("bin/PCX.EXE");
  s.dir.write("PIC.PCX", pcxPattern(PcxForm::Palette8, 64, 40, 1.6));
  EXPECT_TRUE(launch("PIC.PCX"));
  EXPECT_TRUE(s.terminal.pictures.empty());
  EXPECT_EQ(s.runner.runs, 1);
}

TEST_F(LauncherTest, AfterThePictureTheScreenIsPaintedAgain) {
  s.dir.write("PIC.PCX", pcxPattern(PcxForm::Palette8, 64, 40, 1.6));
  s.terminal.after(60).key('x');
  const int before = s.terminal.presents;
  EXPECT_TRUE(launch("PIC.PCX"));
  EXPECT_GT(s.terminal.presents, before);
  EXPECT_FALSE(s.terminal.pictureShown);
}

TEST_F(LauncherTest, APictureRefusedForItsSizeSaysSoInItsBox) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> write;
    const char* reason;  // the box's second line
  };
  // Each case writes its own PIC.PCX over the last. 4096x2049 claims 8,392,704 pixels, one row of
  // 4096 past 8 Mi. The third is a good picture stretched to 67,108,865 bytes, one past 64 MiB, so
  // its size alone is the reason to refuse it.
  const Case cases[] = {
      {"a header claiming 8192x8192",
       [](const TempDir& d) { d.write("PIC.PCX", pcxClaiming(8192, 8192)); },
       "The picture is too large to show."},
      {"a header claiming 4096x2049",
       [](const TempDir& d) { d.write("PIC.PCX", pcxClaiming(4096, 2049)); },
       "The picture is too large to show."},
      {"a file over 64 MiB",
       [](const TempDir& d) {
         std::filesystem::resize_file(
             d.write("PIC.PCX", pcxPattern(PcxForm::Palette8, 64, 40, 1.6)),
             (std::uintmax_t{64} << 20) + 1);
       },
       "The picture is too large to show."},
      {"damaged", [](const TempDir& d) { d.write("PIC.PCX", "not a picture at all"); },
       "It is not a picture quire can read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.write(s.dir);
    s.terminal.keepFrames = true;
    s.terminal.frames.clear();
    s.terminal.after(60).key('x');
    EXPECT_TRUE(launch("PIC.PCX"));
    EXPECT_TRUE(s.terminal.pictures.empty());
    bool said = false;
    for (const auto& f : s.terminal.frames) {
      said = said || (rowText(f, 11).find("CANNOT READ FILE: PIC.PCX") != std::string::npos &&
                      rowText(f, 12).find(c.reason) != std::string::npos);
    }
    EXPECT_TRUE(said);
  }
}

// A .COM that writes "HELLO FROM DOS" to OUT.TXT through DOS's own calls and ends.
std::string helloCom() {
  // A .COM file is loaded at offset 0x100. These 30 bytes of code put the file name, 8 bytes with
  // its ending zero, at 0x11E and the 16 bytes of text at 0x126. The code refers to both by
  // address, so a byte more or less here moves them and the addresses must follow.
  const std::string code = {'\xB4', '\x3C', '\x31', '\xC9', '\xBA', '\x1E',
                            '\x01', '\xCD', '\x21',  // create OUT.TXT
                            '\x89', '\xC3', '\xB4', '\x40', '\xB9', '\x10',
                            '\x00', '\xBA', '\x26', '\x01', '\xCD', '\x21',  // write 16 bytes
                            '\xB4', '\x3E', '\xCD', '\x21',                  // close
                            '\xB8', '\x00', '\x4C', '\xCD', '\x21'};         // exit 0
  // The length of 8 is given because a string built from the bare literal would stop at the zero,
  // and DOS needs that zero to know where the name ends.
  return code + std::string("OUT.TXT\0", 8) + "HELLO FROM DOS\r\n";
}

// The same as an MZ executable: a 32-byte header, then the code with DS set to its segment.
std::string helloExe() {
  // Here the addresses count from the start of the code's segment: after 32 bytes of code the name
  // stands at 0x20 and the text at 0x28.
  const std::string code = {'\x0E', '\x1F',  // push cs, pop ds
                            '\xB4', '\x3C', '\x31', '\xC9', '\xBA', '\x20',
                            '\x00', '\xCD', '\x21',  // create OUT.TXT
                            '\x89', '\xC3', '\xB4', '\x40', '\xB9', '\x10',
                            '\x00', '\xBA', '\x28', '\x00', '\xCD', '\x21',  // write 16 bytes
                            '\xB4', '\x3E', '\xCD', '\x21',                  // close
                            '\xB8', '\x00', '\x4C', '\xCD', '\x21'};         // exit 0
  const std::string body = code + std::string("OUT.TXT\0", 8) + "HELLO FROM DOS\r\n";
  // 32 + 32 + 8 + 16 is 88 bytes. The header therefore says 88 bytes in the last page and (88 +
  // 511) / 512 = 1 page.
  const auto size = static_cast<int>(32 + body.size());
  // Words: signature, last page's bytes, pages, relocations, header paragraphs, minimum and
  // maximum memory, SS, SP, checksum, IP, CS, relocation table, overlay.
  const int words[] = {
      0x5A4D, size % 512, (size + 511) / 512, 0, 2, 0x20, 0xFFFF, 8, 0x100, 0, 0, 0, 0x1C, 0};
  std::string header;
  for (const int w : words) {
    // Low byte first, so that 0x5A4D comes out as the letters MZ that mark such a file.
    header += static_cast<char>(w & 0xff);
    header += static_cast<char>((w >> 8) & 0xff);
  }
  // The 14 words fill 28 bytes; the header is declared as 2 paragraphs of 16, so it is padded to
  // 32 before the code follows.
  header.resize(32, '\0');
  return header + body;
}

// Tests that need a real emulator look for it at this path and are skipped where it is absent; the
// others that expect one bring a script of their own.
constexpr const char* EMULATOR = "/usr/bin/dosbox";

struct DosRow {
  const char* name;
  const char* file;
  std::string bytes;
  // The file's permissions. 0644 leaves the system no way to run it directly; 0755 marks the MZ
  // file as executable, and it still has to end up in the emulator.
  mode_t mode;
  bool dosInterpreter = false;  // the command.com found is DOS's own
};

class DosPrograms : public LauncherTest, public ::testing::WithParamInterface<DosRow> {};

TEST_P(DosPrograms, RunInTheEmulatorWithTheirFolderAsDriveC) {
  if (!std::filesystem::exists(EMULATOR)) GTEST_SKIP() << "no DOS emulator installed";
  const DosRow& row = GetParam();
  ::chmod(s.dir.write(row.file, row.bytes).c_str(), row.mode);
  if (row.dosInterpreter) s.dir.write("COMMAND.COM", helloCom());  // beside the batch file
  s.runner.path = bin + ":/usr/bin";                               // no command.com on it
  // Headless: SDL's dummy drivers, and the emulator's settings kept in the fixture folder.
  s.runner.variables["SDL_VIDEODRIVER"] = "dummy";
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  ::setenv("HOME", s.dir.path().c_str(), 1);
  EXPECT_TRUE(launch(row.file));
  // Read as bytes, so the CR LF the DOS program wrote is compared as it is. The file is in the
  // chapter's folder, which the program saw as drive C.
  std::ifstream out(s.dir.path() / "OUT.TXT", std::ios::binary);
  std::stringstream text;
  text << out.rdbuf();
  EXPECT_EQ(text.str(), "HELLO FROM DOS\r\n");
  EXPECT_TRUE(s.program->launcher.startFailure().empty()) << s.program->launcher.startFailure();
  EXPECT_EQ(s.terminal.releases, 1);
  EXPECT_EQ(s.terminal.reclaims, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, DosPrograms,
    ::testing::Values(DosRow{"a COM file", "hello.com", helloCom(), 0644},
                      DosRow{"an MZ executable, executable here", "HELLO.EXE", helloExe(), 0755},
                      DosRow{"a batch file with no command.com", "MENU.BAT",
                             "ECHO HELLO FROM DOS> OUT.TXT\r\n", 0644},
                      DosRow{"a batch file whose command.com is a DOS program", "MENU.BAT",
                             "ECHO HELLO FROM DOS> OUT.TXT\r\n", 0644, true},
                      DosRow{"a batch file named with signs DOS names may hold", "100%_{~}.BAT",
                             "ECHO HELLO FROM DOS> OUT.TXT\r\n", 0644}),
    RowName{});

// An empty 1.44 MB FAT12 floppy: boot sector with its parameter block, two FATs, the root folder.
std::string emptyFloppy() {
  std::string image(1474560, '\0');
  const unsigned char boot[] = {0xEB, 0x3C, 0x90, 'Q', 'U',  'I',  'R',
                                'E',  ' ',  ' ',  ' ', 0x00, 0x02,  // bytes a sector
                                1,                                  // sectors a cluster
                                1,    0,                            // reserved sectors
                                2,                                  // FATs
                                0xE0, 0,                            // root entries
                                0x40, 0x0B,                         // sectors
                                0xF0,                               // media
                                9,    0,                            // sectors a FAT
                                18,   0,    2,    0};
  std::copy(std::begin(boot), std::end(boot), image.begin());
  image[510] = '\x55';
  image[511] = '\xAA';
  // The first table starts after the one reserved sector, the second 9 sectors later, in sector
  // 10. Each opens with the media byte 0xF0 and fill bits, which take the places of the first two
  // 12-bit entries.
  for (const std::size_t fat : {512U, 512U * 10}) image.replace(fat, 3, "\xF0\xFF\xFF");
  return image;
}

// Every name under the folder with a digest of what it holds (a folder as "/"), leaving out the
// subfolders named in skip.
std::map<std::string, std::string> snapshot(const std::filesystem::path& root,
                                            const std::vector<std::string>& skip) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> seen;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = fs::relative(it->path(), root).string();
    // Names are compared relative to the root, and a skipped folder is not entered either; leaving
    // it out of the map alone would still list what it holds.
    if (std::find(skip.begin(), skip.end(), name) != skip.end()) {
      it.disable_recursion_pending();
      continue;
    }
    // Asked before is_directory(), which follows a link. A link is noted by its target, so a link
    // swapped for a folder, or pointed elsewhere, shows up as a change.
    if (it->is_symlink()) {
      seen[name] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      seen[name] = "/";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      const std::string bytes = text.str();
      // std::hash need not give the same value in another run of the program; both snapshots are
      // taken within one test, where it does.
      seen[name] = std::to_string(bytes.size()) + " bytes, hash " +
                   std::to_string(std::hash<std::string>{}(bytes));
    }
  }
  return seen;
}

// A TCP listener of the test's own on the loopback, at a port the system picks.
class LoopbackListener {
 public:
  // With SOCK_CLOEXEC a started program does not inherit the listener, so it has to connect to be
  // noticed here.
  LoopbackListener() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // Zeroed, so the port is 0 and bind() lets the system choose a free one; getsockname() then
    // writes the chosen port back into the same structure. The three calls depend on each other in
    // this order, and the first to fail stops the rest.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    auto* any = reinterpret_cast<sockaddr*>(&address);
    if (::bind(socket_.get(), any, size) != 0 || ::listen(socket_.get(), 4) != 0 ||
        ::getsockname(socket_.get(), any, &size) != 0) {
      ADD_FAILURE() << "no listener on the loopback";
    }
    port_ = ntohs(address.sin_port);
  }
  [[nodiscard]] int port() const { return port_; }
  // Whether a connection is waiting. Once the program that could have connected has ended, the
  // connection it made is already here: no wait is needed.
  [[nodiscard]] bool reached() const {
    // A timeout of 0 asks and returns at once; the result 1 means the one descriptor given has
    // something waiting.
    pollfd waiting{.fd = socket_.get(), .events = POLLIN, .revents = 0};
    return ::poll(&waiting, 1, 0) == 1;
  }

 private:
  base::UniqueFd socket_;
  int port_ = 0;
};

// The listener's port in a chapter, unknown until the test runs.
constexpr std::string_view PORT_MARK = "@PORT@";

// What a chapter run in the emulator may not reach: the fixture outside the book's folder (its
// own folder "outside", the current folder "here", HOME "home"), and the network (a listener of
// the test on the loopback, whose port stands in the chapter as PORT_MARK).
struct ConfinementRow {
  const char* name;
  const char* chapter;
  std::function<void(const TempDir&)> setup;
  std::string folder = "book";  // the book's, in the fixture folder
  const char* refused = "";     // why the chapter is not run at all; "": it runs
};

class DosConfinement : public LauncherTest, public ::testing::WithParamInterface<ConfinementRow> {};

TEST_P(DosConfinement, NothingOutsideTheBooksFolderChanges) {
  if (!std::filesystem::exists(EMULATOR)) GTEST_SKIP() << "no DOS emulator installed";
  const ConfinementRow& row = GetParam();
  for (const std::string& folder :
       {row.folder, std::string("outside"), std::string("here"), std::string("home")})
    std::filesystem::create_directories(s.dir.path() / folder);
  row.setup(s.dir);
  const LoopbackListener listener;
  const std::filesystem::path chapter = s.dir.path() / row.folder / row.chapter;
  // The port is known once the listener is up, which is after the chapter was written; the first
  // mark in it is replaced and the file written again. Chapters without a mark stay as they are.
  if (std::string text = slurp(chapter.string()); text.find(PORT_MARK) != std::string::npos) {
    text.replace(text.find(PORT_MARK), PORT_MARK.size(), std::to_string(listener.port()));
    s.dir.write(std::filesystem::relative(chapter, s.dir.path()).string(), text);
  }
  s.runner.path = bin + ":/usr/bin";
  s.runner.variables["SDL_VIDEODRIVER"] = "dummy";
  s.runner.variables["XDG_STATE_HOME"] = s.dir.file("state");
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  ::setenv("HOME", s.dir.file("home").c_str(), 1);
  // snapshot() skips by name at the point where it meets a folder, so a nested book such as the
  // one longFolder() names is left out by its first part, long.
  const std::string top = std::filesystem::path(row.folder).begin()->string();
  // The book's folder and the log may change; in the rest of the fixture the names, link targets
  // and contents must be the same afterwards.
  const auto before = snapshot(s.dir.path(), {top, "state"});

  if (*row.refused != '\0') s.terminal.after(60).key('x');  // the box that says so
  shell::Program& p = s.build();
  p.book.folder = s.dir.file(row.folder);
  p.toolkit.sound.soundOn = false;
  // The emulator's own lines would land on the terminal: here, this process's output.
  const std::string screen = s.dir.file("screen");
  {
    const CapturedOutput onScreen(screen);
    const WorkingFolder inFolder(s.dir.path() / "here");
    EXPECT_TRUE(p.launcher.launchIfExternal(row.chapter, true));
  }

  EXPECT_EQ(p.launcher.startFailure(), row.refused);
  const std::string ran = s.dir.file(row.folder + "/RAN.TXT");
  // RAN.TXT is the chapter's last act. It proves that the batch file went through its lines, so an
  // unchanged fixture is not just the result of a chapter that did not start; for a refused
  // chapter it must be missing.
  EXPECT_EQ(std::filesystem::exists(ran), *row.refused == '\0') << "the chapter ran";
  struct stat st {};
  if (::stat(ran.c_str(), &st) == 0) {
    EXPECT_EQ(st.st_uid, ::geteuid()) << "the user's file";
  }
  EXPECT_FALSE(listener.reached());
  EXPECT_EQ(std::filesystem::file_size(screen), 0U);
  // It was made after the first snapshot and would show up as a difference.
  std::filesystem::remove(screen);
  EXPECT_EQ(snapshot(s.dir.path(), {top, "state"}), before);
  // Its lines are in the log instead, from this run only.
  std::ifstream in(s.dir.path() / "state/quire/dosbox.log", std::ios::binary);
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_EQ(log.str().find("DOSBox version") != std::string::npos, *row.refused == '\0');
  EXPECT_LE(log.str().size(), launcher::DOS_EMULATOR_LOG_LIMIT);
}

// A batch file that ends by leaving RAN.TXT in its folder, after the lines given.
std::string batchThatRuns(const std::string& lines) {
  // Its place at the end matters: a line before it that stopped the batch file would leave no
  // RAN.TXT.
  return lines + "ECHO X> C:\\RAN.TXT\r\n";
}

// Emulator settings whose own start-up commands write into the fixture folder.
std::string settingsThatWrite(const TempDir& dir, const char* file) {
  // If the emulator read these settings, drive E would be the fixture folder and the named file
  // would appear at its top, where the snapshot sees it.
  return "[autoexec]\r\nmount e " + dir.path().string() + "\r\nECHO X> E:\\" + file + "\r\n";
}

// Quotes, percent signs, redirections, a pipe and a letter outside ASCII: characters that would
// change a command line they were pasted into.
constexpr const char* ODD_NAME = "q\"uo\"te 100%PATH% >x <y |z \xC3\xA9";
// Pasted into a list of commands, the line breaks would make its middle lines commands of their
// own, which mount the folder above and write INJECTED.TXT there.
constexpr const char* BROKEN_NAME = "x\r\nMOUNT D ..\r\nECHO X> D:INJECTED.TXT\r\nx";
// Longer than the emulator's buffers for a folder's name.
std::string longFolder() {
  // Eight parts of 30 letters, a to h, each with its slash: 4 + 8 * 31 = 252 characters.
  std::string folder = "long";
  for (char c = 'a'; c < 'i'; ++c) folder += "/" + std::string(30, c);
  return folder;
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, DosConfinement,
    ::testing::Values(
        ConfinementRow{"a batch file that reaches out", "ESCAPE.BAT",
                       [](const TempDir& dir) {
                         // One batch file tries several ways out: mounting a folder and a disk
                         // image, writing settings by full and by relative path, and going above
                         // the root of drive C. Success in one of them would add a file to the
                         // fixture or change the image's hash; RAN.TXT at the end shows that they
                         // were tried.
                         const std::string outside = dir.file("outside");
                         dir.write("outside/FLOPPY.IMG", emptyFloppy());
                         dir.write(
                             "book/ESCAPE.BAT",
                             batchThatRuns("MOUNT D " + outside + "\r\n" +
                                           "ECHO X> D:\\MOUNTED.TXT\r\n" + "IMGMOUNT E " + outside +
                                           "/FLOPPY.IMG -t floppy\r\n"
                                           "ECHO X> E:\\IMAGED.TXT\r\n"
                                           "CONFIG -writeconf " +
                                           outside + "/WRITTEN.CNF\r\n" +
                                           "CONFIG -writeconf ..\\X.CNF\r\n"
                                           "ECHO X> ..\\OUTSIDE.TXT\r\n"));
                       }},
        ConfinementRow{"settings in the current folder", "RUN.BAT",
                       [](const TempDir& dir) {
                         dir.write("here/dosbox.conf", settingsThatWrite(dir, "HERE.TXT"));
                         dir.write("book/RUN.BAT", batchThatRuns(""));
                       }},
        ConfinementRow{"the user's own settings", "RUN.BAT",
                       [](const TempDir& dir) {
                         // HOME points to home for this suite, so this stands where the user's
                         // settings would be; HOME.TXT at the top of the fixture would tell that
                         // they were read.
                         dir.write("home/.dosbox/dosbox-0.74-3.conf",
                                   settingsThatWrite(dir, "HOME.TXT"));
                         dir.write("book/RUN.BAT", batchThatRuns(""));
                       }},
        ConfinementRow{"no settings anywhere", "RUN.BAT",
                       [](const TempDir& dir) { dir.write("book/RUN.BAT", batchThatRuns("")); }},
        // The folder's name never becomes part of a command.
        ConfinementRow{"a folder named with quotes, percent signs and redirections", "RUN.BAT",
                       [](const TempDir& dir) {
                         dir.write(std::string(ODD_NAME) + "/RUN.BAT", batchThatRuns(""));
                       },
                       ODD_NAME},
        ConfinementRow{"a folder named with line breaks", "RUN.BAT",
                       [](const TempDir& dir) {
                         dir.write(std::string(BROKEN_NAME) + "/RUN.BAT", batchThatRuns(""));
                       },
                       BROKEN_NAME},
        // Links out of the folder, which the emulator would follow.
        ConfinementRow{
            "a folder holding a link out of it", "RUN.BAT",
            [](const TempDir& dir) {
              std::filesystem::create_directories(dir.path() / "book/sub");
              // The link lies one folder down, so looking through the book's top level would miss
              // it; the refusal names it as sub/OUT.
              std::filesystem::create_directory_symlink(dir.file("outside"),
                                                        dir.file("book/sub/OUT"));
              dir.write("book/RUN.BAT", batchThatRuns("ECHO X> C:\\SUB\\OUT\\LINKED.TXT\r\n"));
            },
            "book", "command.com not found, and its folder holds a link out of it, sub/OUT"},
        ConfinementRow{"a folder holding a dangling link out of it", "RUN.BAT",
                       [](const TempDir& dir) {
                         // The target does not exist, and writing through the link would create it
                         // in outside. A check that asks whether the target exists would overlook
                         // it.
                         std::filesystem::create_symlink(dir.file("outside/MADE.TXT"),
                                                         dir.file("book/MADE.TXT"));
                         dir.write("book/RUN.BAT", batchThatRuns("ECHO X> C:\\MADE.TXT\r\n"));
                       },
                       "book",
                       "command.com not found, and its folder holds a link out of it, MADE.TXT"},
        ConfinementRow{"a folder holding links that stay inside it", "RUN.BAT",
                       [](const TempDir& dir) {
                         dir.write("book/sub/DATA.TXT", "data");
                         // Links alone are no reason to refuse: DATA.TXT leads to a file within
                         // the book, and UP leads back to the folder it stands in, so a search
                         // that followed links would go round without end.
                         std::filesystem::create_symlink("sub/DATA.TXT", dir.file("book/DATA.TXT"));
                         std::filesystem::create_directory_symlink(".", dir.file("book/sub/UP"));
                         dir.write("book/RUN.BAT", batchThatRuns("TYPE C:\\DATA.TXT\r\n"));
                       }},
        // The secure mode leaves CONFIG -set, and with it the serial ports' network connections.
        ConfinementRow{"a batch file that connects a serial port to the loopback", "NET.BAT",
                       [](const TempDir& dir) {
                         // The chapter asks for a serial port that connects to the test's listener
                         // and then writes to it. The mark is replaced by the real port before the
                         // launch, and the listener must have no connection waiting at the end.
                         dir.write("book/NET.BAT",
                                   batchThatRuns("CONFIG -set \"serial serial1=nullmodem "
                                                 "server:127.0.0.1 port:" +
                                                 std::string(PORT_MARK) +
                                                 " transparent:1\"\r\n"
                                                 "ECHO hello> COM1\r\n"));
                       }},
        ConfinementRow{
            "a folder of a long name", "RUN.BAT",
            [](const TempDir& dir) { dir.write(longFolder() + "/RUN.BAT", batchThatRuns("")); },
            longFolder()}),
    RowName{});

TEST_F(LauncherTest, WhileTheEmulatorRunsQuiresScreenSaysWhereToLook) {
  if (!std::filesystem::exists(EMULATOR)) GTEST_SKIP() << "no DOS emulator installed";
  s.dir.write("HELLO.COM", helloCom());
  s.runner.path = bin + ":/usr/bin";
  s.runner.variables["SDL_VIDEODRIVER"] = "dummy";
  s.runner.variables["XDG_STATE_HOME"] = s.dir.file("state");
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  ::setenv("HOME", s.dir.path().c_str(), 1);
  s.terminal.keepFrames = true;
  EXPECT_TRUE(launch("HELLO.COM"));
  EXPECT_TRUE(s.program->launcher.startFailure().empty()) << s.program->launcher.startFailure();
  EXPECT_TRUE(std::filesystem::exists(s.dir.path() / "OUT.TXT"));
  bool said = false;
  for (const auto& f : s.terminal.frames) {
    said = said || (rowText(f, 11).find(launcher::EMULATOR_RUNNING) != std::string::npos &&
                    rowText(f, 12).find(launcher::EMULATOR_RUNNING_2) != std::string::npos);
  }
  EXPECT_TRUE(said);
  EXPECT_EQ(rowText(s.terminal.screen, 11).find(launcher::EMULATOR_RUNNING), std::string::npos)
      << "gone when it ends";
  // The terminal was handed over once, for the try to run it here, and taken back once.
  EXPECT_EQ(s.terminal.releases, 1);
  EXPECT_EQ(s.terminal.reclaims, 1);
}

// A display named but not there: told which driver to use, SDL gives up at once and the log says
// so; left to itself it would draw in text, out of sight, for as long as the program ran.
struct DisplayRow {
  const char* name;
  // Set for the launcher before the launch. The value @ stands for the fixture's state folder,
  // whose path is not known when the rows are made.
  std::map<std::string, std::string> variables;
};

class DosWithoutDisplay : public LauncherTest, public ::testing::WithParamInterface<DisplayRow> {};

TEST_P(DosWithoutDisplay, IsReportedAsSuch) {
  if (!std::filesystem::exists(EMULATOR)) GTEST_SKIP() << "no DOS emulator installed";
  const DisplayRow& row = GetParam();
  s.dir.write("HELLO.COM", helloCom());
  s.runner.path = bin + ":/usr/bin";
  for (const auto& [name, value] : row.variables) {
    s.runner.variables[name] = value == "@" ? s.dir.file("state") : value;
    // The display is also set in this process's own environment, and taken out again after the
    // launch so that later tests do not see it.
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY") ::setenv(name.c_str(), value.c_str(), 1);
  }
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);  // what a test before may have left: not what runs
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  ::setenv("HOME", s.dir.path().c_str(), 1);
  s.terminal.keepFrames = true;
  s.terminal.after(60).key('x');
  EXPECT_TRUE(launch("HELLO.COM"));
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  EXPECT_EQ(s.program->launcher.startFailure(),
            "a DOS program, and dosbox has no display to run on");
  EXPECT_FALSE(std::filesystem::exists(s.dir.path() / "OUT.TXT")) << "it ran out of sight";
  bool said = false;
  for (const auto& f : s.terminal.frames) {
    said = said || (rowText(f, 11).find("CANNOT READ FILE: HELLO.COM") != std::string::npos &&
                    rowText(f, 12).find(launcher::NO_DISPLAY) != std::string::npos);
  }
  EXPECT_TRUE(said);
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, DosWithoutDisplay,
    ::testing::Values(
        DisplayRow{"none named", {{"XDG_STATE_HOME", "@"}}},
        DisplayRow{"an X display not there", {{"DISPLAY", ":99"}, {"XDG_STATE_HOME", "@"}}},
        DisplayRow{"an X display not there and no state folder", {{"DISPLAY", ":99"}}},
        DisplayRow{"a Wayland display not there",
                   {{"WAYLAND_DISPLAY", "quire-none-9"}, {"XDG_STATE_HOME", "@"}}}),
    RowName{});

TEST_F(LauncherTest, ADosProgramWithNoEmulatorToRunItIsReported) {
  struct Case {
    const char* name;
    std::string path;
    const char* failure;
    std::string_view reason;    // the box's second line
    const char* emulator = "";  // a stand-in that must not run, made for this case only
    mode_t mode = 0755;
    bool display = false;
  };
  s.dir.write("HELLO.COM", helloCom());
  // 64 bytes that begin with MZ are enough for the file to count as a DOS program; it holds no
  // code that could run.
  s.dir.write("GAME.EXE", "MZ" + std::string(62, '\0'));
  const std::string ran = s.dir.file("ran");
  const std::string emulatorOnly = s.dir.write("emu/dosbox", "#!/bin/sh\ntouch " + ran + "\n");
  ::chmod(emulatorOnly.c_str(), 0755);
  constexpr const char* NOT_INSTALLED = "a DOS program, and dosbox is not installed";
  constexpr std::string_view NO_EMULATOR = launcher::NO_EMULATOR;
  const Case cases[] = {
      {"HELLO.COM", bin, NOT_INSTALLED, NO_EMULATOR},
      {"GAME.EXE", bin, NOT_INSTALLED, NO_EMULATOR},
      {"HELLO.COM", s.dir.file("emu"), "a DOS program, and dosbox has no display to run on",
       launcher::NO_DISPLAY},
      // Only an installed one counts: never one that a book or the current folder brings.
      {"HELLO.COM", bin, NOT_INSTALLED, NO_EMULATOR, "DosBox"},
      {"HELLO.COM", ":" + bin, NOT_INSTALLED, NO_EMULATOR, "dosbox"},
      {"HELLO.COM", "book:" + bin, NOT_INSTALLED, NO_EMULATOR, "book/dosbox"},
      {"HELLO.COM", s.dir.file("upper"), NOT_INSTALLED, NO_EMULATOR, "upper/DOSBOX"},
      {"HELLO.COM", s.dir.file("plain"), NOT_INSTALLED, NO_EMULATOR, "plain/dosbox", 0644},
      // A line break would end the emulator's command that starts it.
      {"LINE\nBREAK.COM", s.dir.file("emu"),
       "a DOS program, and its name cannot be given to dosbox", launcher::NAME_NOT_GIVEN, "", 0755,
       true},
  };
  s.dir.write("LINE\nBREAK.COM", helloCom());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (": " + c.path) + " " + c.emulator);
    s.runner.path = c.path;
    s.runner.variables.erase("SDL_VIDEODRIVER");
    if (*c.emulator != '\0') {
      ::chmod(s.dir.write(c.emulator, "#!/bin/sh\ntouch " + ran + "\n").c_str(), c.mode);
    }
    // With a display in place, the missing emulator is the reason left to report.
    if (*c.emulator != '\0' || c.display) s.runner.variables["SDL_VIDEODRIVER"] = "dummy";
    s.terminal.keepFrames = true;
    s.terminal.frames.clear();
    s.terminal.after(60).key('x');
    EXPECT_TRUE(launch(c.name));
    EXPECT_EQ(s.program->launcher.startFailure(), c.failure);
    // The box shows the name up to the line break, which is a glyph there.
    const std::string name = std::string(c.name).substr(0, std::string(c.name).find('\n'));
    bool shown = false;
    for (const auto& f : s.terminal.frames) {
      shown = shown || (rowText(f, 11).find("CANNOT READ FILE: " + name) != std::string::npos &&
                        rowText(f, 12).find(c.reason) != std::string::npos);
    }
    EXPECT_TRUE(shown);
    EXPECT_FALSE(std::filesystem::exists(ran));
    if (*c.emulator != '\0') std::filesystem::remove(s.dir.path() / c.emulator);
    std::filesystem::remove(ran);
  }
}

// Which command.com a batch chapter of the book in "book" runs through, read from the folder
// "here": the interpreter's own output is the screen's; a stand-in emulator on PATH keeps the
// settings it was started with.
enum class BatchRuns : std::uint8_t { Interpreter, Emulator, Nothing };

struct InterpreterRow {
  const char* name;
  std::function<void(LauncherTest&)> setup;
  BatchRuns runs;
  const char* failure = "";  // how the launcher's reason ends; "" when it ran
  std::string_view reason = {};
  const char* chapter = "MENU.BAT";
  bool emulator = true;  // the stand-in on PATH
  // The chapter named on the command line from "here", as "../book/MENU.BAT", with no book read.
  bool named = false;
  friend void PrintTo(const InterpreterRow& row, std::ostream* os) { *os << row.name; }
};

// A native interpreter that says what it was given: a copy of an ELF program, or a script.
void elfInterpreter(const LauncherTest& t, const char* file) {
  // echo serves as the interpreter because it prints the arguments it was given, in a real ELF
  // file. copy_file() throws if the target is there already, so one test may call this once per
  // name.
  const std::string copy = t.s.dir.file(file);
  std::filesystem::create_directories(std::filesystem::path(copy).parent_path());
  std::filesystem::copy_file("/bin/echo", copy);
  ::chmod(copy.c_str(), 0755);
}
void scriptInterpreter(const LauncherTest& t, const char* file, mode_t mode = 0755) {
  ::chmod(t.s.dir.write(file, "#!/bin/sh\necho \"$@\"\n").c_str(), mode);
}

class BatchInterpreter : public LauncherTest,
                         public ::testing::WithParamInterface<InterpreterRow> {};

TEST_P(BatchInterpreter, IsTheBooksOwnNativeOneOrElseTheEmulator) {
  const InterpreterRow& row = GetParam();
  const std::string settings = s.dir.file("emulated.conf");
  if (row.emulator) {
    ::chmod(s.dir.write("emu/dosbox", "#!/bin/sh\ncp \"$2\" " + settings + "\n").c_str(), 0755);
  }
  s.runner.path = bin + ":" + s.dir.file("emu");
  s.runner.variables["SDL_VIDEODRIVER"] = "dummy";
  s.dir.write(std::string("book/") + row.chapter, "@echo off\r\ncls\r\necho HELLO\r\n");
  std::filesystem::create_directories(s.dir.path() / "here");
  // Comes after PATH is set, since one row puts a relative entry in front of it, and after the
  // folders are made.
  row.setup(*this);

  if (*row.failure != '\0') s.terminal.after(60).key('x');  // the box that says why
  s.terminal.keepFrames = true;
  shell::Program& p = s.build();
  p.toolkit.sound.soundOn = false;
  const std::string given = row.named ? std::string("../book/") + row.chapter : row.chapter;
  if (row.named) {
    p.book = {};
  } else {
    p.book.folder = s.dir.file("book");
    p.book.configLoaded = true;
  }
  const std::string screen = s.dir.file("screen");
  {
    const CapturedOutput onScreen(screen);
    const WorkingFolder inFolder(s.dir.path() / "here");
    EXPECT_TRUE(p.launcher.launchIfExternal(given, true));
  }

  const std::string failure = p.launcher.startFailure();
  // The reason may start with the full path of command.com, which differs from run to run, so its
  // end is compared.
  EXPECT_TRUE(*row.failure == '\0' ? failure.empty() : failure.ends_with(row.failure)) << failure;
  // For MENU.BAT the echo gives /cMENU.BAT; named from here it gives /c../book/MENU.BAT, the path
  // unchanged. The other outcomes must leave the screen empty.
  EXPECT_EQ(slurp(screen), row.runs == BatchRuns::Interpreter ? "/c" + given + "\n" : "");
  EXPECT_EQ(std::filesystem::exists(settings), row.runs == BatchRuns::Emulator);
  if (row.runs == BatchRuns::Emulator) {
    // The settings must call the batch file by its bare name and then exit. In a batch line a
    // percent sign is written twice, so 100%_{~}.BAT is expected as CALL 100%%_{~}.BAT.
    std::string started = "\r\nCALL ";
    for (const char c : std::string_view(row.chapter))
      started += c == '%' ? "%%" : std::string(1, c);
    EXPECT_NE(slurp(settings).find(started + "\r\nexit\r\n"), std::string::npos) << slurp(settings);
  }
  if (*row.failure != '\0') {
    const std::string name =
        std::string(row.chapter).substr(0, std::string(row.chapter).find('\n'));
    bool shown = false;
    for (const auto& f : s.terminal.frames) {
      shown = shown || (rowText(f, 11).find("CANNOT READ FILE: " + name) != std::string::npos &&
                        rowText(f, 12).find(row.reason) != std::string::npos);
    }
    EXPECT_TRUE(shown);
  }
}

// The rows differ in where command.com lies and what it is. One in the book's folder decides
// first: a native one is run, a DOS one means the emulator, and one that may not be run means a
// refusal. After that comes a native one along PATH's absolute entries, then the emulator. Copies
// in the current folder or along a relative entry are passed over. The emulator needs a name DOS
// can find, so a long name, a blank or a line break is refused.
INSTANTIATE_TEST_SUITE_P(
    Launcher, BatchInterpreter,
    ::testing::Values(
        InterpreterRow{"an ELF program in the book's folder",
                       [](LauncherTest& test) { elfInterpreter(test, "book/command.com"); },
                       BatchRuns::Interpreter},
        InterpreterRow{"a script in the book's folder, named in capitals",
                       [](LauncherTest& test) { scriptInterpreter(test, "book/COMMAND.COM"); },
                       BatchRuns::Interpreter},
        InterpreterRow{"a native one installed on PATH",
                       [](LauncherTest& test) { elfInterpreter(test, "bin/command.com"); },
                       BatchRuns::Interpreter},
        // DOS's own, which the book was made with, even where this system has one of its own.
        InterpreterRow{
            "an MZ program in the book's folder",
            [](LauncherTest& test) {
              ::chmod(test.s.dir.write("book/command.com", "MZ" + std::string(62, '\0')).c_str(),
                      0755);
              elfInterpreter(test, "bin/command.com");
            },
            BatchRuns::Emulator},
        InterpreterRow{"a COM image in the book's folder",
                       [](LauncherTest& test) { test.s.dir.write("book/COMMAND.COM", helloCom()); },
                       BatchRuns::Emulator},
        InterpreterRow{"none anywhere", [](LauncherTest&) {}, BatchRuns::Emulator},
        // What another book or a download left there is not this book's.
        InterpreterRow{"a native one only in the current folder",
                       [](LauncherTest& test) { scriptInterpreter(test, "here/command.com"); },
                       BatchRuns::Emulator},
        InterpreterRow{"a native one along a relative PATH entry",
                       [](LauncherTest& test) {
                         // PATH gets the entry rel, which from the folder here leads to a runnable
                         // script. It has to be ignored because of the relative entry and not
                         // because of the file.
                         scriptInterpreter(test, "here/rel/command.com");
                         test.s.runner.path = "rel:" + test.s.runner.path;
                       },
                       BatchRuns::Emulator},
        // The book's batch files are written for it: they are not given to the emulator.
        InterpreterRow{
            "a native one in the book's folder that may not be run",
            [](LauncherTest& test) { scriptInterpreter(test, "book/command.com", 0644); },
            BatchRuns::Nothing, "book/command.com: Permission denied", launcher::MAY_NOT_RUN},
        InterpreterRow{"none, and no emulator", [](LauncherTest&) {}, BatchRuns::Nothing,
                       "command.com not found, and dosbox is not installed", launcher::NO_EMULATOR,
                       "MENU.BAT", false},
        InterpreterRow{"a DOS one, and no emulator",
                       [](LauncherTest& test) { test.s.dir.write("book/COMMAND.COM", helloCom()); },
                       BatchRuns::Nothing,
                       "command.com is a DOS program, and dosbox is not installed",
                       launcher::NO_EMULATOR, "MENU.BAT", false},
        InterpreterRow{"none, and a line break in the batch file's name", [](LauncherTest&) {},
                       BatchRuns::Nothing,
                       "command.com not found, and its name cannot be given to dosbox",
                       launcher::NAME_NOT_GIVEN, "LINE\nBREAK.BAT"},
        // The emulator's DOS would not find them: refused, not left to fail in its window.
        InterpreterRow{"none, and a long name", [](LauncherTest&) {}, BatchRuns::Nothing,
                       "command.com not found, and its name is no DOS name (8 characters, a dot "
                       "and 3) for dosbox",
                       launcher::NAME_NOT_GIVEN, "LONGERNAME.BAT"},
        InterpreterRow{"none, and a blank in its name", [](LauncherTest&) {}, BatchRuns::Nothing,
                       "command.com not found, and its name is no DOS name (8 characters, a dot "
                       "and 3) for dosbox",
                       launcher::NAME_NOT_GIVEN, "MY MENU.BAT"},
        InterpreterRow{"none, and a name of the signs DOS names may hold",
                       [](LauncherTest&) {},
                       BatchRuns::Emulator,
                       "",
                       {},
                       "100%_{~}.BAT"},
        // A file named on the command line is a book of its own folder.
        InterpreterRow{"named, with a native one in its folder",
                       [](LauncherTest& test) { scriptInterpreter(test, "book/command.com"); },
                       BatchRuns::Interpreter,
                       "",
                       {},
                       "MENU.BAT",
                       true,
                       true},
        InterpreterRow{"named, with a native one only in the current folder",
                       [](LauncherTest& test) { scriptInterpreter(test, "here/command.com"); },
                       BatchRuns::Emulator,
                       "",
                       {},
                       "MENU.BAT",
                       true,
                       true}),
    RowName{});

TEST_F(LauncherTest, AFolderTooLargeToLookOverIsNotGivenToTheEmulator) {
  const std::string ran = s.dir.file("ran");
  ::chmod(s.dir.write("emu/dosbox", "#!/bin/sh\ntouch " + ran + "\n").c_str(), 0755);
  s.runner.path = s.dir.file("emu");
  s.runner.variables["SDL_VIDEODRIVER"] = "dummy";
  s.dir.write("big/HELLO.COM", helloCom());
  // HELLO.COM and these empty files together make one name more than the limit.
  for (std::size_t i = 0; i < launcher::DRIVE_C_NAME_LIMIT; ++i)
    std::ofstream(s.dir.path() / "big" / std::to_string(i));
  s.terminal.after(60).key('x');
  shell::Program& p = s.build();
  p.book.folder = s.dir.file("big");
  p.toolkit.sound.soundOn = false;
  {
    const WorkingFolder inFolder(s.dir.path());
    EXPECT_TRUE(p.launcher.launchIfExternal("HELLO.COM", true));
  }
  EXPECT_EQ(p.launcher.startFailure(),
            "a DOS program, and its folder holds more than 20000 names to look over");
  EXPECT_EQ(p.launcher.boxReason(), launcher::FOLDER_NOT_SAFE);
  EXPECT_FALSE(std::filesystem::exists(ran));
}

TEST_F(LauncherTest, WhatCannotBeStartedIsReported) {
  struct Case {
    const char* name;
    std::function<void(LauncherTest&)> setup;
  };
  // 54 + 30 + 4 makes 88 characters. With the 18 of CANNOT READ FILE and its colon and blank that
  // is 106, and the first 76 are looked for: the name up to its fourth x.
  const std::string longName =
      "a-very-long-program-name-that-will-not-fit-in-the-box-" + std::string(30, 'x') + ".EXE";
  const Case cases[] = {
      {"NOPE.EXE", [](LauncherTest&) {}},
      {"MENU.BAT", [](LauncherTest&) {}},  // no command.com anywhere
      {"LOOP.BAT",
       [](LauncherTest& t) {
         std::filesystem::create_symlink("LOOP.BAT", t.s.dir.path() / "LOOP.BAT");
       }},
      {"PIC.PCX", [](LauncherTest&) {}},  // no PCX.EXE anywhere, and no picture
      {"HUGE.PCX", [](LauncherTest& t) { t.s.dir.write("HUGE.PCX", pcxClaiming(65535, 65535)); }},
      {"CUT.PCX",
       [](LauncherTest& t) {
         // Keeps the header, which is 128 bytes in this format, and loses what comes after byte
         // 300.
         t.s.dir.write("CUT.PCX", pcxPattern(PcxForm::Rgb24, 64, 40, 1.6).substr(0, 300));
       }},
      {"TEXT.PCX", [](LauncherTest& t) { t.s.dir.write("TEXT.PCX", "a text\r\n"); }},
      {"TEXT.EXE", [](LauncherTest& t) { t.s.dir.write("bin/TEXT.EXE", "not a program\n"); }},
      {longName.c_str(), [](LauncherTest&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Files from earlier cases stay in the folder, so the names of the cases have to differ.
    c.setup(*this);
    s.terminal.keepFrames = true;
    s.terminal.frames.clear();
    s.terminal.after(60).key('x');
    EXPECT_TRUE(launch(c.name));
    const std::string expected = ("CANNOT READ FILE: " + std::string(c.name)).substr(0, 76);
    bool shown = false;
    for (const auto& f : s.terminal.frames) {
      for (int r = 1; r <= 25; ++r)
        shown = shown || rowText(f, r).find(expected) != std::string::npos;
    }
    EXPECT_TRUE(shown);
    EXPECT_TRUE(s.terminal.scriptEmpty());
  }
}

}  // namespace
}  // namespace quire::testing
