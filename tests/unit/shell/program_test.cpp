// Whole runs of the program from the command line, headless.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "support/pictures.h"
#include "support/scenario.h"

namespace quire::testing {
namespace {

// A book of one QUIT entry, its first line saying whether to leave the exit notice.
std::string bookText(std::string_view noticeLine) {
  return crlfLines({std::string(noticeLine), "Title", "15", "1", "15", "2", "0", "7", "14", "0", "",
                    "", "", "no sound", "QUIT", "", "FALSE", "1", "0"});
}

// Scenario::run with what the command line adds.
int runWith(Scenario& s, const std::vector<std::string>& arguments,
            const shell::StartOptions& options) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(s.dir.path());
  s.program = std::make_unique<shell::Program>(
      shell::Platform{s.terminal, s.clock, s.tone, s.runner, s.printer, true});
  const int code = s.program->run(arguments, options);
  std::filesystem::current_path(before);
  return code;
}

// A pipe that a thread fills with the batches the source gives, as fast as they are read, until
// it gives an empty one or the reader closes; then it holds the pipe open (silent) until the feeder
// goes or holdOpen has passed, and closes it.
class Feeder {
 public:
  explicit Feeder(std::function<std::string()> source, std::chrono::milliseconds holdOpen = {}) {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    read_ = ends[0];
    writer_ = std::thread([this, write = ends[1], source = std::move(source), holdOpen] {
      // A reader that stops early must not kill the test with SIGPIPE.
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      bool open = true;
      for (std::string batch = source(); open && !batch.empty(); batch = source()) {
        for (std::string_view rest = batch; open && !rest.empty();) {
          const ssize_t written = ::write(write, rest.data(), rest.size());
          open = written > 0;
          if (open) rest.remove_prefix(static_cast<std::size_t>(written));
        }
      }
      if (open) {
        std::unique_lock lock(mutex_);
        released_.wait_for(lock, holdOpen, [this] { return done_; });
      }
      ::close(write);
    });
  }
  // The bytes, in one batch.
  explicit Feeder(std::string bytes, std::chrono::milliseconds holdOpen = {})
      : Feeder(
            [bytes = std::move(bytes), given = false]() mutable {
              return std::exchange(given, true) ? std::string() : std::move(bytes);
            },
            holdOpen) {}
  Feeder(const Feeder&) = delete;
  Feeder& operator=(const Feeder&) = delete;
  ~Feeder() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    released_.notify_one();
    ::close(read_);
    writer_.join();
  }
  [[nodiscard]] int readEnd() const { return read_; }

 private:
  int read_ = -1;
  std::mutex mutex_;
  std::condition_variable released_;
  bool done_ = false;
  std::thread writer_;
};

// "line N" and CR LF for N up to five million: 74 MB, read whole only when the end is asked for.
std::function<std::string()> numberedSource() {
  return [n = 1]() mutable {
    std::string batch;
    for (; n <= 5'000'000 && batch.size() < 65536; ++n)
      batch += "line " + std::to_string(n) + "\r\n";
    return batch;
  };
}

// 64 MB in one line that has no end.
std::function<std::string()> endlessLineSource() {
  return [n = 0]() mutable { return n++ < 1024 ? std::string(65536, 'a') : std::string(); };
}

void expectShutdownScreen(const Scenario& s) {
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(s.row(r), "") << "row " << r;
    EXPECT_EQ(s.attribute(1, r), 0x07) << "row " << r;
    EXPECT_EQ(s.attribute(80, r), 0x07) << "row " << r;
  }
  EXPECT_EQ(s.terminal.cursor.column, 1);
  EXPECT_EQ(s.terminal.cursor.row, 1);
  EXPECT_TRUE(s.terminal.cursor.visible);
}

TEST(ProgramTest, SingleFileShowsTheFirstPageAndEndsWhenTheViewerIsLeft) {
  Scenario s;
  s.dir.write("readme.txt", numberedLines(30));
  s.terminal.keepFrames = true;
  s.terminal.after(60).key('\x1b');
  EXPECT_EQ(s.run({"readme.txt"}), 0);
  // The screen the reader saw before the key.
  const terminal::CellBytes* page = nullptr;
  for (const auto& frame : s.terminal.frames) {
    if (trimmed(rowText(frame, 25)) == KEY_LINE) page = &frame;
  }
  ASSERT_NE(page, nullptr) << "the key line was never shown";
  for (int r = 1; r <= 24; ++r) {
    EXPECT_EQ(trimmed(rowText(*page, r)), "line " + std::to_string(r));
    EXPECT_EQ(cellAttribute(*page, 1, r), 0x1F);
  }
  EXPECT_EQ(cellAttribute(*page, 1, 25), 0x70);
  EXPECT_EQ(cellAttribute(*page, 80, 25), 0x70);
  // The loading notice, blinking, was up before the key line.
  bool sawLoading = false;
  for (const auto& frame : s.terminal.frames) {
    if (trimmed(rowText(frame, 25)).find("Loading file, please wait one moment") !=
        std::string::npos) {
      sawLoading = true;
      EXPECT_EQ(cellAttribute(frame, 30, 25), 0xF0);
      break;
    }
  }
  EXPECT_TRUE(sawLoading);
  EXPECT_TRUE(s.tone.changes.empty()) << "single-file mode starts with sound off";
  EXPECT_EQ(s.program->viewer.currentChapter, 1);
  expectShutdownScreen(s);
  EXPECT_TRUE(s.terminal.scriptEmpty());
}

TEST(ProgramTest, ArgumentsThatNameABook) {
  // The test is made on the upper-cased copy, anywhere in the name; a missing book is reported
  // in its box, then on standard error with exit status 1.
  struct Case {
    const char* argument;
    const char* file;  // written as the book; nullptr: none
    bool asFolder;     // the book's name is a folder's
    const char* failure;
    const char* linkTo = nullptr;  // the book's name is a link to this
  };
  for (const Case& c :
       {Case{"", nullptr, false,
             "no book.cfg here; try quire FILE, or quire --demo for the demo book"},
        {"", "book.cfg", false, ""},
        {"", "book.cfg", true, "cannot read book.cfg: Is a directory"},
        // Opens, but its first read fails: nothing is mapped at address 0.
        {"", "book.cfg", false, "cannot read book.cfg: Input/output error", "/proc/self/mem"},
        {"mybook.cfg", "mybook.cfg", false, ""},
        {"NOTES.CFGX", "NOTES.CFGX", false, ""},
        {"A.CFG.TXT", "a.cfg.txt", false, ""},
        {"other.cfg", nullptr, false, "cannot read other.cfg: No such file or directory"}}) {
    SCOPED_TRACE(std::string(c.argument) + (c.asFolder ? " (a folder)" : ""));
    Scenario s;
    if (c.linkTo != nullptr) {
      std::filesystem::create_symlink(c.linkTo, s.dir.path() / c.file);
    } else if (c.asFolder) {
      std::filesystem::create_directory(s.dir.path() / c.file);
    } else if (c.file != nullptr) {
      s.dir.write(c.file, bookText("N"));
    }
    s.terminal.keepFrames = true;
    s.terminal.after(60).key('\x1b');  // the missing book's box, or the menu
    s.terminal.after(60).key('y');     // the quit question
    std::vector<std::string> args;
    if (*c.argument != '\0') args.emplace_back(c.argument);
    const bool found = *c.failure == '\0';
    EXPECT_EQ(runWith(s, args, {}), found ? 0 : 1);
    EXPECT_EQ(s.program->failure(), c.failure);
    bool missing = false;
    for (const auto& frame : s.terminal.frames) {
      missing = missing || trimmed(rowText(frame, 11)).find("Cannot find a configuration file.") !=
                               std::string::npos;
    }
    EXPECT_EQ(missing, !found);
    EXPECT_EQ(s.program->book.configLoaded, found);
    expectShutdownScreen(s);
  }
}

// The box's three rows, from row 11, in the last frame that showed its first.
std::array<std::string, 3> boxRows(const ScriptedTerminal& terminal, std::string_view first) {
  std::array<std::string, 3> rows;
  for (const auto& frame : terminal.frames) {
    if (trimmed(rowText(frame, 11)).find(first) == std::string::npos) continue;
    for (int r = 0; r < 3; ++r) rows.at(r) = trimmed(rowText(frame, 11 + r));
  }
  return rows;
}

// The box's second row says why in a few words: the old words only for a file that is not there.
// With no menu behind, its last row says the key leaves.
TEST(ProgramTest, WhatCannotBeReadOrStartedIsReportedThenTheProgramEndsWithStatus1) {
  struct Case {
    const char* argument;
    std::function<void(const Scenario&)> setup;
    const char* box;     // on row 11
    const char* reason;  // on row 12
    const char* failure;
  };
  const auto none = [](const Scenario&) {};
  constexpr const char* MISSING = "Perhaps it is missing or misplaced.";
  std::vector<Case> cases = {
      {"missing.txt", none, "CANNOT READ FILE: missing.txt", MISSING,
       "cannot read missing.txt: No such file or directory"},
      {"nowhere/missing.txt", none, "CANNOT READ FILE: nowhere/missing.txt", MISSING,
       "cannot read nowhere/missing.txt: No such file or directory"},
      {"/dev/null", none, "CANNOT READ FILE: /dev/null", "It is a device or a pipe, not a file.",
       "cannot read /dev/null: not a regular file"},
      {"fifo",
       [](const Scenario& s) { ASSERT_EQ(::mkfifo((s.dir.path() / "fifo").c_str(), 0600), 0); },
       "CANNOT READ FILE: fifo", "It is a device or a pipe, not a file.",
       "cannot read fifo: not a regular file"},
      {"loop.txt",
       [](const Scenario& s) {
         std::filesystem::create_symlink("loop.txt", s.dir.file("loop.txt"));
       },
       "CANNOT READ FILE: loop.txt", "Its links go round in a loop.",
       "cannot read loop.txt: Too many levels of symbolic links"},
      // Programs are looked for along PATH, which the test leaves empty.
      {"NOPE.EXE", none, "CANNOT READ FILE: NOPE.EXE", MISSING,
       "cannot start NOPE.EXE: No such file or directory"},
      {"SCRIPT.EXE", [](const Scenario& s) { s.dir.write("SCRIPT.EXE", "#!/bin/sh\n"); },
       "CANNOT READ FILE: SCRIPT.EXE", "You may not run it.",
       "cannot start SCRIPT.EXE: Permission denied"},
      {"MENU.BAT", [](const Scenario& s) { s.dir.write("MENU.BAT", "echo hi\r\n"); },
       "CANNOT READ FILE: MENU.BAT", "DOS programs need DOSBox installed.",
       "cannot start MENU.BAT: command.com not found, and dosbox is not installed"},
      {"PIC.PCX", none, "CANNOT READ FILE: PIC.PCX", MISSING,
       "cannot start PIC.PCX: No such file or directory"},
      {"DAMAGED.PCX",
       [](const Scenario& s) {
         std::string bytes = pcxPattern(PcxForm::Palette8, 64, 40, 1.6);
         bytes.resize(bytes.size() / 8);
         s.dir.write("DAMAGED.PCX", bytes);
       },
       "CANNOT READ FILE: DAMAGED.PCX", "It is not a picture quire can read.", "cannot start "},
      {"TEXT.PCX", [](const Scenario& s) { s.dir.write("TEXT.PCX", "not a picture at all\r\n"); },
       "CANNOT READ FILE: TEXT.PCX", "It is not a picture quire can read.",
       "cannot start TEXT.PCX: not a picture that quire can read"},
      {"BAD.PCX", [](const Scenario& s) { s.dir.write("BAD.PCX", pcxClaiming(65535, 65535)); },
       "CANNOT READ FILE: BAD.PCX", "The picture is too large to show.",
       "cannot start BAD.PCX: the picture is too large"},
      {"", none, "File not listed.", "Press any key...", "an empty name names no file"},
  };
  if (::geteuid() != 0) {  // root reads any file: see the test below
    cases.push_back(
        {"secret.txt",
         [](const Scenario& s) { ::chmod(s.dir.write("secret.txt", "hidden\r\n").c_str(), 0); },
         "CANNOT READ FILE: secret.txt", "You may not read it.",
         "cannot read secret.txt: Permission denied"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    Scenario s;
    c.setup(s);
    s.terminal.keepFrames = true;
    s.terminal.after(60).key('x');
    EXPECT_EQ(s.run({c.argument}), 1);
    EXPECT_TRUE(s.program->failure().starts_with(c.failure)) << s.program->failure();
    const std::array<std::string, 3> rows = boxRows(s.terminal, c.box);
    EXPECT_NE(rows[0].find(c.box), std::string::npos);
    EXPECT_NE(rows[1].find(c.reason), std::string::npos) << rows[1];
    if (std::string_view(c.box).starts_with("CANNOT")) {
      EXPECT_NE(rows[2].find("Press any key to leave."), std::string::npos) << rows[2];
    }
    expectShutdownScreen(s);
    EXPECT_TRUE(s.terminal.scriptEmpty());
  }
}

// In a book the box goes back to the menu, and says so.
// A folder named alone is a book; a chapter that is a folder, by any name, is told as one.
TEST(ProgramTest, InABookTheBoxSaysWhyAndReturnsToTheMenu) {
  for (const std::string name : {"sub", "GAME.EXE", "DIR.PCX"}) {
    SCOPED_TRACE(name);
    Scenario s;
    std::filesystem::create_directory(s.dir.file(name));
    shell::Program& p = s.build();
    p.toolkit.sound.soundOn = false;
    p.book.configLoaded = true;
    s.terminal.keepFrames = true;
    s.terminal.after(60).key('x');
    const WorkingFolder inFolder(s.dir.path());
    EXPECT_NE(p.viewer.openChapter(name), viewer::Opened::Viewed);
    const std::array<std::string, 3> rows = boxRows(s.terminal, "CANNOT READ FILE: " + name);
    EXPECT_NE(rows[1].find("It is a folder, not a file."), std::string::npos) << rows[1];
    EXPECT_NE(rows[2].find("Press any key to return to menu."), std::string::npos) << rows[2];
  }
}

// Root with its powers over files set aside (effective capabilities cleared, permitted kept) is
// refused a file of mode 0 by open, while a test of permission for the real user, root, passes:
// the reason told is the refusal, not a read error, here and in the box.
TEST(ProgramTest, TheReasonAFileIsNotOpenedIsTheSystemsRefusal) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to set its powers over files aside";
  Scenario s;
  ASSERT_EQ(::chmod(s.dir.write("secret.txt", "hidden\r\n").c_str(), 0), 0);
  std::array<int, 2> told{};
  ASSERT_EQ(::pipe(told.data()), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> caps{};
    if (::syscall(SYS_capget, &header, caps.data()) != 0) _exit(2);
    for (auto& c : caps) c.effective = 0;
    if (::syscall(SYS_capset, &header, caps.data()) != 0) _exit(2);
    s.terminal.after(60).key('x');
    s.terminal.keepFrames = true;
    const std::string status =
        s.run({"secret.txt"}) == 1 ? s.program->failure() : std::string("no failure status");
    const std::string failure =
        status + "\n" + boxRows(s.terminal, "CANNOT READ FILE: secret.txt")[1];
    _exit(::write(told[1], failure.data(), failure.size()) == static_cast<ssize_t>(failure.size())
              ? 0
              : 2);
  }
  ::close(told[1]);
  std::string failure;
  std::array<char, 256> buffer{};
  for (ssize_t n = 0; (n = ::read(told[0], buffer.data(), buffer.size())) > 0;) {
    failure.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(told[0]);
  int status = -1;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(failure.find("cannot read secret.txt: Permission denied\n"), std::string::npos)
      << failure;
  EXPECT_NE(failure.find("You may not read it."), std::string::npos) << failure;
}

TEST(ProgramTest, ANormalEndReportsNothing) {
  Scenario s;
  s.dir.write("readme.txt", numberedLines(3));
  s.terminal.after(60).key('\x1b');
  EXPECT_EQ(s.run({"readme.txt"}), 0);
  EXPECT_EQ(s.program->failure(), "");
  EXPECT_TRUE(s.terminal.farewellLines.empty());
}

TEST(ProgramTest, APictureNamedOnTheCommandLineIsShownOnceThenTheProgramEnds) {
  Scenario s;
  s.dir.write("PIC.PCX", pcxPattern(PcxForm::Rgb24, 64, 40, 1.6));
  s.terminal.after(60).key('x');
  EXPECT_EQ(s.run({"pic.pcx"}), 0);
  EXPECT_EQ(s.terminal.pictures.size(), 1U);
  EXPECT_EQ(s.program->failure(), "");
  EXPECT_TRUE(s.terminal.scriptEmpty());
}

TEST(ProgramTest, TheExitNoticeIsLeftForTheShellsScreen) {
  struct Case {
    const char* noticeLine;
    std::vector<std::string> farewell;
  };
  for (const Case& c :
       {Case{"Y", {std::string(shell::NOTICE_LINE_1), std::string(shell::NOTICE_LINE_2)}},
        Case{"N", {}}}) {
    SCOPED_TRACE(c.noticeLine);
    Scenario s;
    s.dir.write("book.cfg", bookText(c.noticeLine));
    s.terminal.after(60).key('\x1b');  // the menu
    s.terminal.after(60).key('y');     // the quit question
    EXPECT_EQ(s.run({}), 0);
    EXPECT_EQ(s.terminal.farewellLines, c.farewell);
    // The emulated screen shows it as well, as it always did.
    EXPECT_EQ(s.row(1), c.farewell.empty() ? "" : std::string(shell::NOTICE_LINE_1));
  }
}

TEST(ProgramTest, PlusNPutsThatLineOnTheTopRow) {
  struct Case {
    const char* name;
    int lines;
    text::LineNumber topLine;
    int shownTop;   // the chapter line on row 1
    bool lastPage;  // the page is the one End shows
  };
  for (const Case& c : {
           Case{"first line", 100, 1, 1, false},
           {"within the file", 100, 10, 10, false},
           {"the last full page", 100, 77, 77, true},
           {"one past the last full page", 100, 78, 77, true},
           {"the last line", 100, 100, 77, true},
           {"beyond the end", 100, 5000, 77, true},
           {"2^31 - 1", 100, INT32_MAX, 77, true},
           {"past 2^31", 100, 2'199'999'990, 77, true},
           {"the largest number", 100, INT64_MAX, 77, true},
           {"past slides of the window", 1000, 600, 600, false},
           {"near the end of a long file", 1000, 990, 977, true},
           {"a file shorter than a page", 10, 5, 1, true},
       }) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.dir.write("long.txt", numberedLines(c.lines));
    s.terminal.keepFrames = true;
    s.terminal.after(60).key('\x1b');
    EXPECT_EQ(runWith(s, {"long.txt"}, {.topLine = c.topLine}), 0);
    const terminal::CellBytes page = lastPage(s.terminal);
    EXPECT_EQ(trimmed(rowText(page, 1)), "line " + std::to_string(c.shownTop));
    if (c.lines >= c.shownTop + 23) {
      EXPECT_EQ(trimmed(rowText(page, 24)), "line " + std::to_string(c.shownTop + 23));
    }
    if (c.lastPage) {
      Scenario end;
      end.dir.write("long.txt", numberedLines(c.lines));
      end.terminal.keepFrames = true;
      end.terminal.after(60).bytes("\x1b[F");
      end.terminal.after(60).key('\x1b');
      EXPECT_EQ(end.run({"long.txt"}), 0);
      EXPECT_EQ(page, lastPage(end.terminal)) << "not the page End shows";
    }
  }
}

// +N counts its way in stretches, on every core: in a file of many stretches, with lines of every
// length and every kind of line end, line N itself is on the top row, as a plain count of the line
// ends finds it (a CR LF is one, a lone LF or a lone CR one each).
TEST(ProgramTest, PlusNLandsOnItsLineInALaterStretch) {
  std::mt19937 random(2027);
  std::string text;
  constexpr std::array<std::string_view, 3> ENDS = {"\r\n", "\n", "\r"};
  // More than a megabyte for each of up to 16 readers.
  while (text.size() < (std::size_t{20} << 20U)) {
    const std::size_t length = random() % 100 == 0 ? 0 : random() % 120;
    for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + random() % 26));
    text += ENDS[random() % ENDS.size()];
  }
  std::vector<std::string> lines;  // as the page shows them: 79 characters at most
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      if (line.size() < 79) line.push_back(text[i]);
      continue;
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.push_back(std::exchange(line, {}));
  }
  const auto total = static_cast<text::LineNumber>(lines.size());
  Scenario s;
  s.dir.write("long.txt", text);
  for (const text::LineNumber n : {total * 7 / 10, total / 3 + 1, total - 5}) {
    SCOPED_TRACE(n);
    s.terminal.keepFrames = true;
    s.terminal.frames.clear();
    s.terminal.after(60).key('\x1b');
    EXPECT_EQ(runWith(s, {"long.txt"}, {.topLine = n}), 0);
    const terminal::CellBytes page = lastPage(s.terminal);
    const text::LineNumber top = std::min(n, total - 23);
    for (const int row : {1, 24}) {
      EXPECT_EQ(trimmed(rowText(page, row)), lines[static_cast<std::size_t>(top + row - 2)])
          << "row " << row;
    }
  }
}

TEST(ProgramTest, StandardInputIsReadToItsEndAndPaged) {
  Scenario s;
  Feeder input(numberedLines(100000));
  s.terminal.keepFrames = true;
  s.terminal.after(60).bytes("\x1b[F");  // End
  s.terminal.after(60).key('\x1b');
  EXPECT_EQ(runWith(s, {}, {.input = input.readEnd()}), 0);
  EXPECT_EQ(s.program->failure(), "");
  const terminal::CellBytes& page = lastPage(s.terminal);
  EXPECT_EQ(trimmed(rowText(page, 1)), "line 99977");
  EXPECT_EQ(trimmed(rowText(page, 24)), "line 100000");
  // The loading notice was up while the pipe was read, before any page.
  ASSERT_FALSE(s.terminal.frames.empty());
  EXPECT_EQ(trimmed(rowText(s.terminal.frames.front(), 25)),
            "                      Loading file, please wait one moment");
  EXPECT_EQ(cellAttribute(s.terminal.frames.front(), 30, 25), 0xF0);
  EXPECT_TRUE(s.tone.changes.empty()) << "sound is off, as for a single file";
  expectShutdownScreen(s);
}

TEST(ProgramTest, StandardInputCases) {
  struct Case {
    const char* name;
    std::string bytes;
    std::int32_t topLine;
    std::vector<std::string> rows;  // rows 1 and on, as the page shows them
  };
  for (const Case& c : {
           Case{"empty", "", 0, {"", ""}},
           {"a few lines", crlfLines({"a", "b"}), 0, {"a", "b", ""}},
           {"+N", numberedLines(50), 20, {"line 20", "line 21"}},
       }) {
    SCOPED_TRACE(c.name);
    Scenario s;
    Feeder input(c.bytes);
    s.terminal.keepFrames = true;
    s.terminal.after(60).key('\x1b');
    EXPECT_EQ(runWith(s, {}, {.topLine = c.topLine, .input = input.readEnd()}), 0);
    EXPECT_EQ(s.program->failure(), "");
    const terminal::CellBytes& page = lastPage(s.terminal);
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
      EXPECT_EQ(trimmed(rowText(page, static_cast<int>(r) + 1)), c.rows[r]) << "row " << r + 1;
    }
  }
}

TEST(ProgramTest, StandardInputIsReadOnlyAsFarAsThePageNeeds) {
  struct Case {
    const char* name;
    std::function<std::string()> source;
    std::string top;
    std::uint64_t bound;
  };
  for (const Case& c : {
           // The window's 400 lines and a chunk ahead of them at most.
           Case{"lines", numberedSource(), "line 1", base::PipeSpool::CHUNK_BYTES},
           // A line is read on only so far, and the text read ends there.
           Case{"a line without an end", endlessLineSource(), std::string(79, 'a') + "\xAF",
                base::GrowingFile::LONG_LINE + 2 * base::PipeSpool::CHUNK_BYTES},
       }) {
    SCOPED_TRACE(c.name);
    Scenario s;
    Feeder input(c.source);
    base::PipeSpool spool;
    s.terminal.keepFrames = true;
    s.terminal.after(60).key('\x1b');
    EXPECT_EQ(runWith(s, {}, {.input = input.readEnd(), .spool = &spool}), 0);
    EXPECT_EQ(trimmed(rowText(lastPage(s.terminal), 1)), c.top);
    EXPECT_GT(spool.size(), 0U);
    EXPECT_LE(spool.size(), c.bound);
  }
}

TEST(ProgramTest, EndOnAPipeThatGoesOnStopsAtEscOnTheLastLineRead) {
  Scenario s;
  Feeder input(numberedSource());
  base::PipeSpool spool;
  s.terminal.keepFrames = true;
  // Esc while End reads on stops the reading, and leaves the viewer only when pressed again.
  s.terminal.after(60).bytes("\x1b[F").key('\x1b');
  s.terminal.after(60).key('\x1b');
  EXPECT_EQ(runWith(s, {}, {.input = input.readEnd(), .spool = &spool}), 0);
  EXPECT_TRUE(s.terminal.scriptEmpty());
  EXPECT_LE(spool.size(), 4 * base::PipeSpool::CHUNK_BYTES);
  // The page ends on the last line read: the one whose end the spool holds last.
  const terminal::CellBytes& page = lastPage(s.terminal);
  const std::string bottom = trimmed(rowText(page, 24));
  ASSERT_EQ(bottom.rfind("line ", 0), 0U) << bottom;
  const int last = std::stoi(bottom.substr(5));
  EXPECT_GT(last, 400);
  EXPECT_EQ(trimmed(rowText(page, 1)), "line " + std::to_string(last - 23));
  std::ifstream file(spool.path(), std::ios::binary);
  const std::string kept((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(kept.find("\nline " + std::to_string(last) + "\r\n"), std::string::npos);
}

// A count of what a pipe still coming has kept would stop short of line N: it is read on to N,
// and no further than a read past it.
TEST(ProgramTest, PlusNOnAPipeThatGoesOnIsReadOnToThatLine) {
  Scenario s;
  Feeder input(numberedSource());
  base::PipeSpool spool;
  s.terminal.keepFrames = true;
  s.terminal.after(60).key('\x1b');
  constexpr text::LineNumber N = 300000;  // beyond the first megabyte
  EXPECT_EQ(runWith(s, {}, {.topLine = N, .input = input.readEnd(), .spool = &spool}), 0);
  const terminal::CellBytes& page = lastPage(s.terminal);
  EXPECT_EQ(trimmed(rowText(page, 1)), "line " + std::to_string(N));
  EXPECT_EQ(trimmed(rowText(page, 24)), "line " + std::to_string(N + 23));
  EXPECT_LE(spool.size(), 8 * base::PipeSpool::CHUNK_BYTES);
}

TEST(ProgramTest, StandardInputThatCannotBeReadEndsWithStatus1) {
  Scenario s;
  const int folder = ::open(s.dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const int code = runWith(s, {}, {.input = folder});
  ::close(folder);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(s.program->failure(), "cannot read standard input: Is a directory");
  expectShutdownScreen(s);
}

TEST(ProgramTest, BreakEndsAtOnceWhileAPipeBringsNothing) {
  Scenario s;
  // Silent and open until the test ends; should the break be missed, the run still ends.
  Feeder input("", std::chrono::seconds(5));
  s.terminal.breakWith(SIGINT);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(runWith(s, {}, {.input = input.readEnd()}), 128 + SIGINT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(s.program->breakSignal(), SIGINT);
}

TEST(ProgramTest, TheFileIsOpenedAsTypedNotUpperCased) {
  Scenario s;
  s.dir.write("notes.txt", crlfLines({"lower"}));
  s.dir.write("NOTES.TXT", crlfLines({"upper"}));
  s.terminal.keepFrames = true;
  s.terminal.after(60).key('\x1b');
  EXPECT_EQ(s.run({"notes.txt"}), 0);
  ASSERT_GE(s.terminal.frames.size(), 2U);
  EXPECT_EQ(trimmed(rowText(s.terminal.frames[s.terminal.frames.size() - 2], 1)), "lower");
}

TEST(ProgramTest, BreakEndsAtOnceWithTheSignal) {
  Scenario s;
  s.dir.write("readme.txt", numberedLines(30));
  s.terminal.after(500).breakWith(SIGTERM);
  EXPECT_EQ(s.run({"readme.txt"}), 128 + SIGTERM);
  EXPECT_EQ(s.program->breakSignal(), SIGTERM);
  // No shutdown screen: the page is still what was shown last.
  EXPECT_EQ(s.row(1), "line 1");
}

TEST(ProgramTest, AnyBytesAtAllAreShownAsGlyphs) {
  Scenario s;
  using namespace std::string_literals;
  std::string nasty = "\x00\x1b[31m\x1b]0;title\x07\xff"s + "\r\n" + std::string(50000, 'x') +
                      "\r\nlast\x1agone\r\n";
  s.dir.write("nasty.txt", nasty);
  s.terminal.keepFrames = true;
  s.terminal.after(60).key('\x1b');
  EXPECT_EQ(s.run({"nasty.txt"}), 0);
  const terminal::CellBytes& page = s.terminal.frames[s.terminal.frames.size() - 2];
  // Code 7 rings the bell instead of showing; everything else is a glyph in its cell.
  EXPECT_EQ(trimmed(rowText(page, 1)), "\x00\x1b[31m\x1b]0;title\xff"s);
  EXPECT_GE(s.terminal.bells, 1);
  EXPECT_EQ(trimmed(rowText(page, 2)), std::string(79, 'x'));
  EXPECT_EQ(trimmed(rowText(page, 3)), "last");
  EXPECT_EQ(trimmed(rowText(page, 4)), "");
}

}  // namespace
}  // namespace quire::testing
