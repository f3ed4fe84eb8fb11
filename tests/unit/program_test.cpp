// Whole runs of the program from the command line, headless.
#include <gtest/gtest.h>

#include <csignal>

#include "support/scenario.h"

namespace quire::testing {
namespace {

// Drives whole runs through a scripted terminal that can keep every frame it shows. A test writes
// its files and queues timed keys before calling run, since the program takes the keys while it
// runs, and then looks at the exit code, the kept frames and the final screen. Runs that end in
// the ordinary way must leave the screen checked here: 25 empty rows in attribute 0x07 and a
// visible cursor at the top left. A run ended by a signal leaves its page standing instead.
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
  // Thirty lines overfill the 24 text rows, so the page is full when the key comes.
  s.terminal.after(60).key('\x1b');
  EXPECT_EQ(s.run({"readme.txt"}), 0);
  // The screen the reader saw before the key.
  const platform::CellBytes* page = nullptr;
  for (const auto& frame : s.terminal.frames) {
    // There is no break, so the last frame with the key line is the one examined.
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
      // 0xF0 is the key line's 0x70 with the top bit, the blink, set.
      EXPECT_EQ(cellAttribute(frame, 30, 25), 0xF0);
      break;
    }
  }
  EXPECT_TRUE(sawLoading);
  EXPECT_TRUE(s.tone.changes.empty()) << "single-file mode starts with sound off";
  EXPECT_EQ(s.program->viewer.currentChapter, 1);
  expectShutdownScreen(s);
  // Nothing queued is left over, so the program did wait for the key and read it.
  EXPECT_TRUE(s.terminal.scriptEmpty());
}

TEST(ProgramTest, ArgumentsThatNameABook) {
  // The test is made on the upper-cased copy, anywhere in the name; a missing book is reported.
  struct Case {
    const char* argument;
    const char* file;  // written as the book; nullptr: none
    bool found;
  };
  // Naming Case in the first row gives the braced list its type. The rows cover no argument with
  // and without a book.cfg, .CFG in the middle of a name, and a.cfg.txt found although typed in
  // capitals.
  for (const Case& c : {Case{"", nullptr, false},
                        {"", "book.cfg", true},
                        {"mybook.cfg", "mybook.cfg", true},
                        {"NOTES.CFGX", "NOTES.CFGX", true},
                        {"A.CFG.TXT", "a.cfg.txt", true},
                        {"other.cfg", nullptr, false}}) {
    SCOPED_TRACE(c.argument);
    Scenario s;
    if (c.file != nullptr) {
      s.dir.write(c.file, crlfLines({"N", "Title", "15", "1", "15", "2", "0", "7", "14", "0", "",
                                     "", "", "no sound", "QUIT", "", "FALSE", "1", "0"}));
    }
    s.terminal.keepFrames = true;
    s.terminal.after(60).key('\x1b');  // the missing book's box, or the menu
    // The same two keys serve both outcomes. A missing book may end the run before this one is
    // read, so the script is not checked for being empty here.
    s.terminal.after(60).key('y');     // the quit question
    std::vector<std::string> args;
    if (*c.argument != '\0') args.emplace_back(c.argument);
    EXPECT_EQ(s.run(args), 0);
    bool missing = false;
    for (const auto& frame : s.terminal.frames) {
      missing = missing || trimmed(rowText(frame, 11)).find("Cannot find a configuration file.") !=
                               std::string::npos;
    }
    EXPECT_EQ(missing, !c.found);
    EXPECT_EQ(s.program->book.configLoaded, c.found);
    expectShutdownScreen(s);
  }
}

TEST(ProgramTest, AFileThatCannotBeOpenedIsReportedThenTheProgramEnds) {
  // A name that is not there, a folder and a device. /dev/null opens without error and reads as
  // empty, so a failed open alone would not catch it.
  for (const char* argument : {"missing.txt", ".", "/dev/null"}) {
    SCOPED_TRACE(argument);
    Scenario s;
    s.terminal.keepFrames = true;
    s.terminal.after(60).key('x');
    EXPECT_EQ(s.run({argument}), 0);
    bool reported = false;
    for (const auto& frame : s.terminal.frames) {
      reported = reported ||
                 trimmed(rowText(frame, 11)).find("CANNOT READ FILE: " + std::string(argument)) !=
                     std::string::npos;
    }
    EXPECT_TRUE(reported);
    expectShutdownScreen(s);
    EXPECT_TRUE(s.terminal.scriptEmpty());
  }
}

TEST(ProgramTest, TheFileIsOpenedAsTypedNotUpperCased) {
  Scenario s;
  s.dir.write("notes.txt", crlfLines({"lower"}));
  // The two names differ only in case, so the file system must tell them apart; otherwise this
  // would write over the first file.
  s.dir.write("NOTES.TXT", crlfLines({"upper"}));
  s.terminal.keepFrames = true;
  s.terminal.after(60).key('\x1b');
  EXPECT_EQ(s.run({"notes.txt", "ignored.txt"}), 0);
  ASSERT_GE(s.terminal.frames.size(), 2U);
  // The last frame is the shutdown screen, so the page is the one before it. The size check above
  // keeps the index from wrapping.
  EXPECT_EQ(trimmed(rowText(s.terminal.frames[s.terminal.frames.size() - 2], 1)), "lower");
}

TEST(ProgramTest, BreakEndsAtOnceWithTheSignal) {
  Scenario s;
  s.dir.write("readme.txt", numberedLines(30));
  s.terminal.after(500).breakWith(SIGTERM);
  // The shell's convention for death by a signal: SIGTERM is 15, so the code is 143.
  EXPECT_EQ(s.run({"readme.txt"}), 128 + SIGTERM);
  EXPECT_EQ(s.program->breakSignal(), SIGTERM);
  // No shutdown screen: the page is still what was shown last.
  EXPECT_EQ(s.row(1), "line 1");
}

TEST(ProgramTest, AnyBytesAtAllAreShownAsGlyphs) {
  Scenario s;
  using namespace std::string_literals;
  // The s suffix keeps the leading zero byte, at which a plain C string would end.
  std::string nasty = "\x00\x1b[31m\x1b]0;title\x07\xff"s + "\r\n" + std::string(50000, 'x') +
                      "\r\nlast\x1agone\r\n";
  s.dir.write("nasty.txt", nasty);
  s.terminal.keepFrames = true;
  s.terminal.after(60).key('\x1b');
  EXPECT_EQ(s.run({"nasty.txt"}), 0);
  const platform::CellBytes& page = s.terminal.frames[s.terminal.frames.size() - 2];
  // Code 7 rings the bell instead of showing; everything else is a glyph in its cell.
  EXPECT_EQ(trimmed(rowText(page, 1)), "\x00\x1b[31m\x1b]0;title\xff"s);
  EXPECT_GE(s.terminal.bells, 1);
  // The long line is cut at 79 columns and not wrapped, or the next row could not be "last".
  EXPECT_EQ(trimmed(rowText(page, 2)), std::string(79, 'x'));
  // Byte 0x1A ends the text, as in DOS files, so "gone" must not appear here or on the next row.
  EXPECT_EQ(trimmed(rowText(page, 3)), "last");
  EXPECT_EQ(trimmed(rowText(page, 4)), "");
}

}  // namespace
}  // namespace quire::testing
