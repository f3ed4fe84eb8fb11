// Chapters that are programs, batch files and pictures, run for real from a test PATH.
#include "launcher/launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/scenario.h"

namespace quire::testing {
namespace {

struct LauncherTest : ::testing::Test {
  Scenario s;
  std::string bin;

  void SetUp() override {
    bin = (s.dir.path() / "bin").string();
    // The search has to get past a PATH folder that does not exist.
    s.runner.path = "/nonexistent:" + bin;
  }
  // A script that appends its name and arguments, one a line, to calls.log in the fixture folder.
  void script(const std::string& path, int exitCode = 0) {
    // Each argument stands in brackets on its own line, so joined or split ones show. The log is
    // named by its full path, as the script may run in another folder, and is appended to, so
    // several launches add up in order.
    const std::string full = s.dir.write(
        path, "#!/bin/sh\n{ echo \"$0\"; for a in \"$@\"; do echo \"[$a]\"; done; } >> " +
                  (s.dir.path() / "calls.log").string() + "\nexit " + std::to_string(exitCode) +
                  "\n");
    // Without the execute bit the script could not be started.
    chmod(full.c_str(), 0755);
  }
  // Gives an empty string when no script has run and there is no log.
  [[nodiscard]] std::string calls() const {
    std::ifstream in(s.dir.path() / "calls.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Launches from inside the fixture folder, so bare names are looked up there. The result says
  // whether the name is external, not whether a program started; with run false it is only asked.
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
  // An extension with nothing before it does not count, nor does one followed by a blank.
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
  // A batch file goes to command.com with /c and the name joined in one argument, a picture to
  // PCX.EXE with the word show after it, and a program runs bare. The scripts print the path they
  // were started by, which shows where each was found.
  EXPECT_EQ(calls(), bin + "/command.com\n[/cMENU.BAT]\n" + bin + "/PCX.EXE\n[pic.pcx]\n[show]\n" +
                         bin + "/Game.Exe\n");
  // The terminal is handed over and taken back once for each of the three runs.
  EXPECT_EQ(s.terminal.releases, 3);
  EXPECT_EQ(s.terminal.reclaims, 3);
}

TEST_F(LauncherTest, TheNameAsWrittenComesFirstAndCaseDoesNotMatter) {
  script("TOOL.EXE");
  script("bin/TOOL.EXE");
  script("bin/pcx.exe");
  EXPECT_TRUE(launch("tool.exe"));
  EXPECT_TRUE(launch("x.PCX"));
  // The first line has no folder: the TOOL.EXE in the working folder won over the one in bin.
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
    // Empty when the chapter lies in the current folder, as HERE.BAT does; the program then runs
    // without a change of folder.
    const char* workingDirectory;
    const char* arguments;
  };
  for (const Case& c : {Case{"menu.bat", bin + "/command.com", "book", "[/cmenu.bat]\n"},
                        {"here.bat", bin + "/command.com", "", "[/chere.bat]\n"},
                        {"PIC.PCX", "book/PCX.EXE", "book", "[PIC.PCX]\n[show]\n"},
                        {"TOOL.EXE", "book/Tool.exe", "book", ""}}) {
    SCOPED_TRACE(c.name);
    // The scripts append, so the log of the row before has to go.
    std::filesystem::remove(s.dir.path() / "calls.log");
    // Done by hand instead of through launch(), because the book's folder has to be set between
    // the build and the launch.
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
    EXPECT_EQ(calls(), program + "\n" + c.arguments);
  }
}

TEST_F(LauncherTest, ExitCodesAreIgnored) {
  // Exit code 3 still means that the program ran, so no frame may show the message for one that
  // could not be started.
  script("bin/FAIL.EXE", 3);
  s.terminal.keepFrames = true;
  EXPECT_TRUE(launch("FAIL.EXE"));
  for (const auto& f : s.terminal.frames) {
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(rowText(f, r).find("CANNOT"), std::string::npos);
  }
}

TEST_F(LauncherTest, WhatCannotBeStartedIsReported) {
  struct Case {
    const char* name;
    std::function<void(LauncherTest&)> setup;
  };
  // Declared before the table, which keeps only a pointer to its text.
  const std::string longName =
      "a-very-long-program-name-that-will-not-fit-in-the-box-" + std::string(30, 'x') + ".EXE";
  const Case cases[] = {
      {"NOPE.EXE", [](LauncherTest&) {}},
      {"MENU.BAT", [](LauncherTest&) {}},  // no command.com anywhere
      {"PIC.PCX", [](LauncherTest&) {}},   // no PCX.EXE anywhere
      {"TEXT.EXE", [](LauncherTest& t) { t.s.dir.write("bin/TEXT.EXE", "not a program\n"); }},
      {longName.c_str(), [](LauncherTest&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup(*this);
    s.terminal.keepFrames = true;
    // Drops the frames of the row before, so the message found below belongs to this one.
    s.terminal.frames.clear();
    // The key that answers the message; the empty script at the end shows that it was taken.
    s.terminal.after(60).key('x');
    EXPECT_TRUE(launch(c.name));
    // The message is cut at 76 characters. The long name has 88 and the words before it 18, so
    // only the first 58 of the name are shown.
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
