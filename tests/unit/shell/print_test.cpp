// The print command on a fake printer: the question, the status reports, what reaches the printer
// and the line window's place afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "support/rows.h"
#include "support/scenario.h"
#include "text/codec.h"

namespace quire::testing {
namespace {

using devices::PRINTER_IO_ERROR;
using devices::PRINTER_NOT_BUSY;
using devices::PRINTER_OUT_OF_PAPER;
using devices::PRINTER_SELECTED;

constexpr std::string_view QUESTION = "Do you want a paper copy? (y/n)";
// The report for printer status 3 and for a write that fails part way; status 2 alone has the text
// below instead.
constexpr std::string_view PROBLEM = "Problem with printer.";
constexpr std::string_view NO_PAPER = "Printer out of paper.";

// A chapter open in the viewer with its first page shown, as the loop has it when P comes; the
// command is then called directly.
struct Reader {
  // Frames are kept from before the chapter opens, as shown() can only search what was kept. Sound
  // is off because the scripted keys come 60 ms apart, and a key that comes while a cue plays is
  // flushed with it.
  explicit Reader(std::string_view chapter) {
    s.terminal.keepFrames = true;
    p.toolkit.sound.soundOn = false;
    Scenario::openAtFirstPage(p, s.dir.write("chapter.txt", chapter));
  }
  // The command with these gestures scripted; then the page as the loop redraws it.
  void print(const std::function<void(ScriptedTerminal&)>& gestures) {
    // The gestures must be in the script before the command runs, since printChapter() returns
    // only after it has read its answers.
    gestures(s.terminal);
    p.viewer.printer.printChapter();
    p.viewer.redrawPage();
    // The tests read row 1 and row 25 from the terminal's screen, so the redrawn page has to be
    // presented before print() returns.
    p.toolkit.console.present();
  }
  // Searches every frame kept since the chapter was opened, not just the last one: a box that has
  // closed again still counts, and false means that the text was in none of them.
  [[nodiscard]] bool shown(std::string_view text) const {
    for (const terminal::CellBytes& f : s.terminal.frames) {
      if (frameShows(f, text)) return true;
    }
    return false;
  }

  // Must stay declared before p: members are initialised in the order of their declaration, and
  // p's initialiser calls s.build().
  Scenario s;
  shell::Program& p = s.build();
};

const auto answerY = [](ScriptedTerminal& t) { t.after(60).key('y'); };
// y, then a key for the box that reports the printer.
const auto answerYThenKey = [](ScriptedTerminal& t) { t.after(60).key('y').after(60).key(' '); };

// One status byte of the printer and what the viewer makes of it: printerStatus is 1 for ready, 2
// for out of paper and 3 for any other state.
struct StatusCase {
  const char* name;
  std::uint8_t status;
  std::uint8_t printerStatus;
  std::string_view report;  // empty: the chapter prints
};

class PrintStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(PrintStatus, StatusBytes) {
  const StatusCase& c = GetParam();
  Reader r(numberedLines(3));
  // Set after the chapter is open but before the status is first asked for, so both the direct
  // call and the print command see this byte.
  r.s.printer.statusByte = c.status;
  EXPECT_EQ(r.p.viewer.printer.printerStatus(), c.printerStatus);
  // A report box takes one key more than a plain print. The empty script checked next shows that
  // the box really waited for that key.
  r.print(c.report.empty() ? answerY : answerYThenKey);
  EXPECT_TRUE(r.s.terminal.scriptEmpty());
  if (c.report.empty()) {
    EXPECT_EQ(r.s.printer.printed, (std::vector<std::string>{"line 1", "line 2", "line 3"}));
    EXPECT_FALSE(r.shown(PROBLEM));
  } else {
    // A printer that is not ready is found out before a job is begun, unlike a write that fails
    // part way, which leaves one job begun and cancelled.
    EXPECT_EQ(r.s.printer.jobs, 0);
    EXPECT_TRUE(r.shown(c.report));
    EXPECT_TRUE(r.shown("Press any key.."));
  }
  // Whatever the way out, the page and the key line are back for the loop.
  EXPECT_EQ(trimmed(rowText(r.s.terminal.screen, 1)), "line 1");
  EXPECT_EQ(trimmed(rowText(r.s.terminal.screen, 25)), KEY_LINE);
}

// Both bits are needed: the rows with only one of them set give status 3.
constexpr std::uint8_t READY = PRINTER_NOT_BUSY | PRINTER_SELECTED;

// Out of paper is reported only when nothing else is wrong. READY with PRINTER_OUT_OF_PAPER gives
// 2, but the same bit with either ready bit missing, or with an I/O error, gives 3 and the general
// report.
INSTANTIATE_TEST_SUITE_P(
    Rows, PrintStatus,
    ::testing::Values(StatusCase{"ready", READY, 1, ""},
                      StatusCase{"busy", PRINTER_SELECTED, 3, PROBLEM},
                      StatusCase{"not selected", PRINTER_NOT_BUSY, 3, PROBLEM},
                      StatusCase{"I/O error", READY | PRINTER_IO_ERROR, 3, PROBLEM},
                      StatusCase{"nothing set", 0, 3, PROBLEM},
                      StatusCase{"out of paper", READY | PRINTER_OUT_OF_PAPER, 2, NO_PAPER},
                      StatusCase{"out of paper and busy", PRINTER_SELECTED | PRINTER_OUT_OF_PAPER,
                                 3, PROBLEM},
                      StatusCase{"out of paper, not selected",
                                 PRINTER_NOT_BUSY | PRINTER_OUT_OF_PAPER, 3, PROBLEM},
                      StatusCase{"out of paper, I/O error",
                                 READY | PRINTER_OUT_OF_PAPER | PRINTER_IO_ERROR, 3, PROBLEM}),
    RowName());

// One way to answer the question; prints tells whether it counts as a yes, whatever state the
// printer is in.
struct AnswerCase {
  const char* name;
  std::function<void(ScriptedTerminal&)> answer;
  bool prints;
};

// Each answer with the printer ready and not ready.
class PrintAnswer : public ::testing::TestWithParam<std::tuple<AnswerCase, bool>> {};

TEST_P(PrintAnswer, OnlyYConfirms) {
  const AnswerCase& c = std::get<0>(GetParam());
  const bool ready = std::get<1>(GetParam());
  Reader r(numberedLines(3));
  // Puts the pointer at (41, 13), where the plain click rows press. The movement rows then go to
  // (41, 20), which is a real change of place.
  r.s.terminal.mouseMove(41, 13);
  // Not busy but not selected either, which is status 3 and so the PROBLEM report.
  if (!ready) r.s.printer.statusByte = PRINTER_NOT_BUSY;
  // The box comes only after a yes with the printer not ready, and only then is a further key
  // scripted to close it.
  const bool reported = c.prints && !ready;
  r.print([&](ScriptedTerminal& t) {
    c.answer(t);
    if (reported) t.after(60).key(' ');
  });
  EXPECT_TRUE(r.shown(QUESTION));
  // The chapter has three lines, so a confirmed print on a ready printer gives three, and each
  // other combination none.
  EXPECT_EQ(r.s.printer.printed.size(), c.prints && ready ? 3U : 0U);
  // A declined question shows nothing more, even with the printer off.
  EXPECT_EQ(r.shown(PROBLEM), reported);
  EXPECT_EQ(trimmed(rowText(r.s.terminal.screen, 25)), KEY_LINE);
}

// Button 0 is the left one and 2 the right; each click is a press and, 20 ms later, a release on
// the same cell. What counts is the cell and not the button: either button confirms on the y at
// column 47, while the slash at column 48 and the n at column 49 decline.
std::vector<AnswerCase> answerCases() {
  return {
      {"small y", [](auto& t) { t.after(60).key('y'); }, true},
      {"capital Y", [](auto& t) { t.after(60).key('Y'); }, true},
      {"small n", [](auto& t) { t.after(60).key('n'); }, false},
      {"capital N", [](auto& t) { t.after(60).key('N'); }, false},
      {"Esc", [](auto& t) { t.after(60).key('\x1b'); }, false},
      {"Enter", [](auto& t) { t.after(60).key('\r'); }, false},
      {"left click",
       [](auto& t) { t.after(60).mousePress(0, 41, 13).after(20).mouseRelease(0, 41, 13); }, false},
      {"right click",
       [](auto& t) { t.after(60).mousePress(2, 41, 13).after(20).mouseRelease(2, 41, 13); }, false},
      {"movement, then n", [](auto& t) { t.after(60).mouseMove(41, 20).after(60).key('n'); },
       false},
      {"movement, then y", [](auto& t) { t.after(60).mouseMove(41, 20).after(60).key('y'); }, true},
      // The question's y is at (47, 12), its n at (49, 12).
      {"a click on the y",
       [](auto& t) { t.after(60).mousePress(0, 47, 12).after(20).mouseRelease(0, 47, 12); }, true},
      {"a right click on the y",
       [](auto& t) { t.after(60).mousePress(2, 47, 12).after(20).mouseRelease(2, 47, 12); }, true},
      {"a click on the n",
       [](auto& t) { t.after(60).mousePress(0, 49, 12).after(20).mouseRelease(0, 49, 12); }, false},
      {"a click beside the y",
       [](auto& t) { t.after(60).mousePress(0, 48, 12).after(20).mouseRelease(0, 48, 12); }, false},
  };
}

// Each answer runs twice, so its name alone would not be unique, which GoogleTest requires. The
// printer's state is added to it, as in "small y printer ready", before rowName() turns it into a
// test name.
std::string answerRow(const ::testing::TestParamInfo<std::tuple<AnswerCase, bool>>& row) {
  return rowName(std::string(std::get<0>(row.param).name) +
                 (std::get<1>(row.param) ? " printer ready" : " printer not ready"));
}

// The 14 answers combined with false and true for the printer being ready make 28 tests.
INSTANTIATE_TEST_SUITE_P(Rows, PrintAnswer,
                         ::testing::Combine(::testing::ValuesIn(answerCases()), ::testing::Bool()),
                         answerRow);

// The raw bytes of a chapter file and the lines expected at the printer, without their line ends.
struct PrintedCase {
  const char* name;
  std::string file;
  std::vector<std::string> printed;
};

std::vector<PrintedCase> printedCases() {
  const std::string long80(80, 'a');
  // The change of letter after 79 characters shows whether a line was cut or wrapped. Cut, only
  // the b's are left; wrapped, as in Linux text, it gives 79 b's, 79 c's and the last 42 c's,
  // since 79 + 42 = 121. The row of 700 e's likewise ends after 8 lines of 79, which is 632
  // characters, and the other 68 are dropped.
  const std::string long200 = std::string(79, 'b') + std::string(121, 'c');
  return {
      {"plain lines", crlfLines({"one", "", "three"}), {"one", "", "three"}},
      {"no line end after the last line", "one\r\ntwo", {"one", "two"}},
      {"line feeds alone end lines", "a\nb\r\n", {"a", "b"}},
      {"text ends at Ctrl-Z", "one\r\ntwo\r\n\x1aghost\r\n", {"one", "two"}},
      {"code page 437 bytes go as they are",
       crlfLines({"caf\x82 \xc9\xcd\xbb"}),
       {"caf\x82 \xc9\xcd\xbb"}},
      {"lines over 79 are cut",
       crlfLines({long80, long200, std::string(79, 'd')}),
       {std::string(79, 'a'), std::string(79, 'b'), std::string(79, 'd')}},
      {"a scrambled chapter prints decoded without its marker",
       scrambledLines({"Chapter One", "It was a dark night.", std::string(90, 'e')}),
       {"Chapter One", "It was a dark night.", std::string(79, 'e')}},
      {"a line that reads like the marker is printed in a plain chapter",
       crlfLines({"one", "XjjX"}),
       {"one", "XjjX"}},
      {"an empty chapter", "", {}},
      // Linux text prints as the page shows it: no escape byte, each line wrapped at 79.
      {"Linux text, styled and wrapped",
       "\x1b[31mred\x1b[0m text\x1b[K\n" + long200 + "\n\nend\n",
       {"red text", std::string(79, 'b'), std::string(79, 'c'), std::string(42, 'c'), "", "end"}},
      {"Linux text, a line to its 632nd cell", std::string(700, 'e') + "\n",
       std::vector<std::string>(8, std::string(79, 'e'))},
      {"a scrambled chapter of the marker alone", scrambledLines({}), {}},
  };
}

class PrintedLines : public ::testing::TestWithParam<PrintedCase> {};

TEST_P(PrintedLines, WhatReachesThePrinter) {
  const PrintedCase& c = GetParam();
  Reader r(c.file);
  // Only the y is scripted, so these rows rely on the fake printer being ready as it is built,
  // with no box that waits for a key.
  r.print(answerY);
  EXPECT_EQ(r.s.printer.printed, c.printed);
  // Nothing at all is sent for an empty chapter, not even an empty job.
  EXPECT_EQ(r.s.printer.jobs, c.printed.empty() ? 0 : 1);
  // A job that went through must not be cancelled as well, and an empty chapter has none to
  // cancel.
  EXPECT_EQ(r.s.printer.cancelled, 0);
  EXPECT_FALSE(r.shown(PROBLEM));
}

INSTANTIATE_TEST_SUITE_P(Rows, PrintedLines, ::testing::ValuesIn(printedCases()), RowName());

// The parameter is the number of lines after which the fake printer fails. The chapter has 10
// lines, so 0 fails at the start, 3 in the middle and 9 with just the last line to go.
class PrintFailing : public ::testing::TestWithParam<int> {};

TEST_P(PrintFailing, AWriteFailingPartWayStopsAndCancels) {
  Reader r(numberedLines(10));
  r.s.printer.failAfterLines = GetParam();
  // The printer's status is good at first, so the report comes only once the write has failed; the
  // second key closes it.
  r.print(answerYThenKey);
  EXPECT_TRUE(r.s.terminal.scriptEmpty()) << "the box waits for the key";
  EXPECT_EQ(r.s.printer.jobs, 1);
  EXPECT_EQ(r.s.printer.cancelled, 1);
  // Lines taken before the failure do not count as printed once the job is cancelled, not even
  // nine of ten.
  EXPECT_TRUE(r.s.printer.printed.empty());
  EXPECT_TRUE(r.shown(PROBLEM));
  EXPECT_TRUE(r.shown("Press any key.."));
  EXPECT_EQ(trimmed(rowText(r.s.terminal.screen, 25)), KEY_LINE);
}

// The parameter is a bare int with no name field, so the test name is built from the number, as in
// After3Lines.
INSTANTIATE_TEST_SUITE_P(Rows, PrintFailing, ::testing::Values(0, 3, 9),
                         [](const ::testing::TestParamInfo<int>& row) {
                           return "After" + std::to_string(row.param) + "Lines";
                         });

std::vector<std::string> times(int n, const std::string& key) {
  return std::vector<std::string>(static_cast<std::size_t>(n), key);
}
// Joins two key lists; the first is taken by value, so the caller's own list stays as it was.
// Callers have to be in this namespace, because lookup by argument type would search only std for
// these vectors.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Keys to send and the line expected at the page's bottom after them.
struct PlaceCase {
  const char* name;
  std::vector<std::string> keys;
  int lastLine;  // shown in row 24, with the 23 before it above
};

std::vector<PlaceCase> placeCases() {
  const std::string pgDn = "\x1b[6~", end = "\x1b[F";
  const std::vector<std::string> print = {"P", "y"};
  return {
      {"from the first page, then past line 400", print + times(18, pgDn), 438},
      {"after a slide, then past the next one", times(16, pgDn) + print + times(14, pgDn), 714},
      {"then to the end", print + std::vector<std::string>{end}, 1000},
  };
}

// 1000 lines, the window 400 of them. After the print, paging on slides the window, which must
// read the lines after its own, not go on from where the printing stopped.
class PrintPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PrintPlace, TheWindowReadsOnFromItsPlace) {
  const PlaceCase& c = GetParam();
  Scenario s;
  s.dir.write("chapter.txt", numberedLines(1000));
  s.terminal.keepFrames = true;
  // Apart enough that no key comes while a sound cue plays (and is flushed with it).
  for (const std::string& k : c.keys + std::vector<std::string>{"\x1b"}) {
    s.terminal.after(400).bytes(k);
  }
  ASSERT_EQ(s.run({"chapter.txt"}), 0);
  EXPECT_TRUE(s.terminal.scriptEmpty());
  // The print covers the whole chapter, far more than the 400 lines the window holds, so the file
  // has been read to its end before the window needs its next lines.
  ASSERT_EQ(s.printer.printed.size(), 1000U);
  EXPECT_EQ(s.printer.printed.back(), "line 1000");
  EXPECT_EQ(s.program->window.currentLine(), c.lastLine);
  // Takes the last kept frame with the key line in row 25, which passes over frames that show
  // something else there. The pointer stays good because no frame is added after run() has
  // returned.
  const terminal::CellBytes* page = nullptr;
  for (const terminal::CellBytes& f : s.terminal.frames) {
    if (trimmed(rowText(f, 25)) == KEY_LINE) page = &f;
  }
  ASSERT_NE(page, nullptr);
  for (const int row : {1, 12, 24}) {
    EXPECT_EQ(trimmed(rowText(*page, row)), "line " + std::to_string(c.lastLine - 24 + row));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, PrintPlace, ::testing::ValuesIn(placeCases()), RowName());

}  // namespace
}  // namespace quire::testing
