#include "viewer/line_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <ostream>

#include "support/chapters.h"
#include "support/doubles.h"
#include "support/files.h"
#include "support/rows.h"
#include "text/codec.h"

namespace quire::viewer {
namespace {

using testing::rowText;
using testing::trimmed;

struct LineWindowTest : ::testing::Test {
  testing::TempDir dir;
  testing::VirtualClock clock;
  testing::ScriptedTerminal terminal{clock};
  testing::RecordingTone tone{clock};
  toolkit::Toolkit kit{{terminal, clock, tone, true}};
  bool resumePending = false;
  LineWindow window{kit, resumePending};

  void open(std::string_view contents) {
    const std::string path = dir.write("chapter.txt", contents);
    ASSERT_FALSE(window.chapterFile().open(path).failed());
    window.takeSlots();
  }
  // The window as another chapter left it, of the other kind and slid once, then this chapter
  // opened in it: nothing of the one before may carry over.
  void openAfterAnother(std::string_view contents, bool scrambled) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 1000; ++i) lines.push_back("line " + std::to_string(i));
    open(scrambled ? testing::crlfLines(lines) : testing::scrambledLines(lines));
    window.loadFromStart();
    window.landOn(376);
    window.slideForward();
    window.chapterFile().close();
    open(contents);
  }
  // Chapter line n sits in slot n - offset.
  void expectWindowAt(int offset, int filled) {
    for (int k = 1; k <= filled; ++k) {
      ASSERT_EQ(window.slot(k).view(), "line " + std::to_string(offset + k)) << "slot " << k;
    }
  }
  [[nodiscard]] std::string screenRow(int r) const {
    return trimmed(rowText(kit.console.cellBuffer(), r));
  }
};

struct SlideCase {
  const char* name;
  int lines;
  std::int16_t lastAfterLoad;
  bool laterAfterLoad;
  std::int16_t lastAfterSlide;  // 0: no slide expected to change anything
  std::int32_t consumedAfterSlide;
};

struct LineWindowSlide : LineWindowTest, ::testing::WithParamInterface<SlideCase> {};

TEST_P(LineWindowSlide, LoadAndSlideTransitions) {
  const SlideCase& c = GetParam();
  openAfterAnother(testing::numberedLines(c.lines), true);
  window.loadFromStart();
  EXPECT_EQ(window.currentSlot(), std::min(c.lines, 400));
  EXPECT_EQ(window.lastSlot(), c.lastAfterLoad);
  EXPECT_EQ(window.hasLaterLines(), c.laterAfterLoad);
  EXPECT_FALSE(window.hasEarlierLines());
  EXPECT_EQ(window.linesConsumed(), std::min(c.lines, 400));
  expectWindowAt(0, std::min(c.lines, 400));
  window.landOn(376);
  window.slideForward();
  EXPECT_EQ(window.lastSlot(), c.lastAfterSlide);
  EXPECT_EQ(window.linesConsumed(), c.consumedAfterSlide);
  if (c.laterAfterLoad) {
    EXPECT_EQ(window.currentSlot(), 76);
    EXPECT_TRUE(window.hasEarlierLines());
    EXPECT_EQ(window.hasLaterLines(), c.lines >= 700);
    expectWindowAt(300, std::min(c.lines - 300, 400));
  } else {
    EXPECT_EQ(window.currentSlot(), 376) << "nothing happens without later lines";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LineWindowSlide,
    ::testing::Values(SlideCase{"no lines", 0, 0, false, 0, 0},
                      SlideCase{"10 lines", 10, 10, false, 10, 10},
                      SlideCase{"399 lines", 399, 399, false, 399, 399},
                      SlideCase{"400 lines", 400, END_NOT_IN_WINDOW, true, 100, 700},
                      SlideCase{"401 lines", 401, END_NOT_IN_WINDOW, true, 101, 700},
                      // The end is found a slide later.
                      SlideCase{"700 lines", 700, END_NOT_IN_WINDOW, true, END_NOT_IN_WINDOW, 700},
                      SlideCase{"701 lines", 701, END_NOT_IN_WINDOW, true, END_NOT_IN_WINDOW, 700}),
    testing::RowName());

TEST_F(LineWindowTest, SlidesBackBothWays) {
  open(testing::numberedLines(1000));
  window.loadFromStart();
  window.slideForward();
  window.slideForward();  // offset 600
  expectWindowAt(600, 400);
  window.landOn(24);
  window.slideBack();
  expectWindowAt(300, 400);
  EXPECT_EQ(window.currentSlot(), 324);
  EXPECT_EQ(window.linesConsumed(), 700);
  EXPECT_TRUE(window.hasEarlierLines());
  EXPECT_TRUE(window.hasLaterLines());
  EXPECT_EQ(window.lastSlot(), END_NOT_IN_WINDOW);
  window.landOn(24);
  window.slideBack();
  expectWindowAt(0, 400);
  EXPECT_EQ(window.currentSlot(), 324);
  EXPECT_EQ(window.linesConsumed(), 400);
  EXPECT_FALSE(window.hasEarlierLines());
  EXPECT_TRUE(window.hasLaterLines());
  EXPECT_EQ(window.lastSlot(), END_NOT_IN_WINDOW);
  window.slideBack();  // nothing earlier: nothing happens
  EXPECT_EQ(window.currentSlot(), 324);
  // The end is found again by sliding forward.
  window.slideForward();
  window.slideForward();
  window.slideForward();
  EXPECT_EQ(window.lastSlot(), 100);
  expectWindowAt(900, 100);
}

struct RuleCase {
  const char* name;
  std::string contents;
  std::vector<std::string> lines;
  bool scrambled = false;
};

std::vector<RuleCase> ruleCases() {
  const std::string l79(79, 'a'), l80(80, 'b'), l300(300, 'c');
  std::string lfOnly;
  for (int i = 0; i < 40; ++i) lfOnly += "0123456789\n";
  return {
      {"79, 80 and 300 characters",
       l79 + "\r\n" + l80 + "\r\n" + l300 + "\r\n",
       {l79, std::string(79, 'b'), std::string(79, 'c')}},
      {"Ctrl-Z in line 5",
       "1\r\n2\r\n3\r\n4\r\nfi\x1ave\r\n6\r\n7\r\n8\r\n9\r\n10\r\n",
       {"1", "2", "3", "4", "fi"}},
      {"line feeds alone", lfOnly, std::vector<std::string>(40, "0123456789")},
      {"lone CR and no final end", "a\rb\r\n\nc", {"a", "b", "", "c"}},
      {"Ctrl-Z first",
       "\x1a"
       "after\r\n",
       {}},
      {"marker alone", "XjjX\r\n", {}, true},
      {"marker with a blank is plain", "XjjX \r\nnext\r\n", {"XjjX ", "next"}},
      {"marker in other case is plain", "XJJX\r\n", {"XJJX"}},
  };
}

struct LineWindowRules : LineWindowTest, ::testing::WithParamInterface<RuleCase> {};

TEST_P(LineWindowRules, LineRules) {
  const RuleCase& c = GetParam();
  openAfterAnother(c.contents, !c.scrambled);
  window.loadFromStart();
  ASSERT_EQ(window.lastSlot(), static_cast<int>(c.lines.size()));
  EXPECT_EQ(window.scrambled(), c.scrambled);
  for (std::size_t k = 0; k < c.lines.size(); ++k) {
    EXPECT_EQ(window.slot(static_cast<int>(k + 1)).view(), c.lines[k]) << "slot " << k + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, LineWindowRules, ::testing::ValuesIn(ruleCases()),
                         testing::RowName());

TEST_F(LineWindowTest, ScrambledChapterIsDecodedAfterTheCut) {
  std::vector<std::string> plain = {"Hello, World 1", "E1 E1 E1", std::string(100, 'x')};
  std::string file = "XjjX\r\n";
  for (std::string line : plain) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(line.data());
    ASSERT_FALSE(text::encodeLine(std::span(bytes, line.size())).has_value());
    file += line + "\r\n";
  }
  open(file);
  window.loadFromStart();
  EXPECT_TRUE(window.scrambled());
  ASSERT_EQ(window.lastSlot(), 3);
  EXPECT_EQ(window.slot(1).view(), plain[0]);
  EXPECT_EQ(window.slot(2).view(), plain[1]);
  EXPECT_EQ(window.slot(3).view(), std::string(79, 'x'));
}

TEST_F(LineWindowTest, FirstPageIsDrawnWhenSlot24IsFilled) {
  for (const int lines : {23, 24, 500}) {
    SCOPED_TRACE(lines);
    window.chapterFile().close();
    open(testing::numberedLines(lines));
    window.setShowWhileLoading(true);
    window.setCurrentLine(0);
    tone.changes.clear();
    kit.console.setWindow(1, 1, 80, 25);
    kit.console.setBackground(0);
    kit.console.clearWindow();
    window.loadFromStart();
    if (lines < 24) {
      EXPECT_TRUE(window.showWhileLoading());
      EXPECT_EQ(window.currentLine(), 0);
      EXPECT_TRUE(tone.changes.empty());
      EXPECT_EQ(screenRow(1), "");
      continue;
    }
    EXPECT_FALSE(window.showWhileLoading());
    EXPECT_EQ(window.currentLine(), 24);
    EXPECT_EQ(tone.changes.size(), 61U) << "the rising sweep";
    for (int r = 1; r <= 24; ++r) EXPECT_EQ(screenRow(r), "line " + std::to_string(r));
    EXPECT_EQ(testing::cellAttribute(kit.console.cellBuffer(), 80, 24), 0x1F);
  }
}

TEST_F(LineWindowTest, ResumePendingKeepsTheLineAndDrawsNoFirstPage) {
  open(testing::numberedLines(100));
  window.setShowWhileLoading(true);
  window.setCurrentLine(57);
  resumePending = true;
  window.loadFromStart();
  EXPECT_EQ(window.currentLine(), 57);
  EXPECT_TRUE(window.showWhileLoading());
  EXPECT_TRUE(tone.changes.empty());
}

TEST_F(LineWindowTest, StatusRows) {
  window.showLoadingStatus();
  EXPECT_EQ(trimmed(rowText(kit.console.cellBuffer(), 25)),
            "                      Loading file, please wait one moment");
  for (int c = 1; c <= 80; ++c) {
    EXPECT_EQ(testing::cellAttribute(kit.console.cellBuffer(), c, 25), 0xF0) << c;
  }
  window.showKeysStatus();
  EXPECT_EQ(rowText(kit.console.cellBuffer(), 25),
            "     Use arrows & Page keys. Press [F1] for Help & Options. [Esc] to Quit.      ");
  EXPECT_EQ(testing::cellAttribute(kit.console.cellBuffer(), 1, 25), 0x70);
  EXPECT_EQ(testing::cellAttribute(kit.console.cellBuffer(), 80, 25), 0x70);
  // Left ready for the page: rows 1-24, text colours.
  kit.console.writeText("x");
  EXPECT_EQ(testing::cellAttribute(kit.console.cellBuffer(), 1, 1), 0x1F);
}

// The loading notice shows while opening takes time: a chapter longer than one read shows it, and
// its first page, on their own before the rest is read; a chapter one read holds comes whole, its
// notice shown only while the rising sweep plays.
struct OpeningCase {
  const char* name;
  int lines;
  bool sound;
  int noticesBeforeThePage;
  bool pageOnItsOwn;  // the first page presented while loading
};

struct OpeningScreens : LineWindowTest, ::testing::WithParamInterface<OpeningCase> {};

TEST_P(OpeningScreens, WhileAChapterOpens) {
  const OpeningCase& c = GetParam();
  open(testing::numberedLines(c.lines));
  kit.sound.soundOn = c.sound;
  terminal.keepFrames = true;
  window.setShowWhileLoading(true);
  window.loadFromStart();
  const auto noticeUp = [](const terminal::CellBytes& frame) {
    return rowText(frame, 25).find("Loading file, please wait one moment") != std::string::npos &&
           (testing::cellAttribute(frame, 30, 25) & 0x80) != 0;
  };
  const auto& frames = terminal.frames;
  int notices = 0;
  bool page = false;
  for (const terminal::CellBytes& frame : frames) {
    if (trimmed(rowText(frame, 1)) == "line 1") {
      page = true;
      EXPECT_EQ(trimmed(rowText(frame, 24)), "line 24");
      EXPECT_TRUE(noticeUp(frame)) << "the page comes while the rest is read";
      break;
    }
    EXPECT_TRUE(noticeUp(frame));
    ++notices;
  }
  EXPECT_EQ(notices, c.noticesBeforeThePage);
  EXPECT_EQ(page, c.pageOnItsOwn);
  EXPECT_EQ(window.lastSlot(), c.lines < LINE_WINDOW_SLOTS ? c.lines : END_NOT_IN_WINDOW);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OpeningScreens,
    ::testing::Values(OpeningCase{"one read's worth", 30, false, 0, false},
                      OpeningCase{"one read's worth with the rising sweep", 30, true, 1, false},
                      // Thirteen bytes a line: well over the megabyte.
                      OpeningCase{"longer than one read", 120000, false, 1, true}),
    testing::RowName());

// The slide as the viewer makes it, under the loading notice; "ab Esc" typed 100 ms into it.
TEST_F(LineWindowTest, KeysTypedDuringALongSlideAreDroppedButTheLastStays) {
  open(testing::numberedLines(1000));
  window.loadFromStart();
  terminal.slowWork(200, [](const terminal::CellBytes& cells) {
    return testing::frameShows(cells, "Loading file");
  });
  terminal.at(clock.nowMs() + 100).bytes("ab\x1b");
  terminal.at(clock.nowMs() + 300).key('z');  // typed after it: kept
  kit.input.currentKey = toolkit::KEY_NONE;
  window.showLoadingStatus();
  window.slideForward();
  EXPECT_EQ(kit.input.currentKey, toolkit::KEY_ESC);
  EXPECT_EQ(kit.console.readKey(), toolkit::Key::character('z'));
}

TEST_F(LineWindowTest, KeysTypedDuringAQuickSlideAllCount) {
  open(testing::numberedLines(1000));
  window.loadFromStart();
  terminal.bytes("ab");
  kit.input.currentKey = toolkit::KEY_NONE;
  window.showLoadingStatus();
  window.slideForward();
  EXPECT_EQ(kit.input.currentKey, toolkit::KEY_NONE);
  EXPECT_EQ(kit.console.readKey(), toolkit::Key::character('a'));
  EXPECT_EQ(kit.console.readKey(), toolkit::Key::character('b'));
}

TEST_F(LineWindowTest, AFileThatShrankGivesEmptyLinesOnSlideBack) {
  const std::string path = dir.write("chapter.txt", testing::numberedLines(1000));
  ASSERT_FALSE(window.chapterFile().open(path).failed());
  window.takeSlots();
  window.loadFromStart();
  window.slideForward();
  window.slideForward();
  std::filesystem::resize_file(path, 2000);
  window.landOn(24);
  window.slideBack();
  EXPECT_EQ(window.currentSlot(), 324);
  EXPECT_TRUE(window.slot(400).empty());
}

}  // namespace
}  // namespace quire::viewer

namespace quire::viewer {
namespace {

// Slides back from anywhere load exactly what a re-read from the start would, also once the line
// index has thinned itself out.
TEST_F(LineWindowTest, SlideBackFromTheIndexMatchesAReadFromTheStart) {
  for (const std::size_t limit : {text::LineIndex::CAPACITY, std::size_t{4}, std::size_t{2}}) {
    SCOPED_TRACE(limit);
    window.chapterFile().close();
    std::string text = "XjjX\r\n";
    for (int i = 1; i <= 5000; ++i) {
      std::string line = "line " + std::to_string(i);
      auto* bytes = reinterpret_cast<std::uint8_t*>(line.data());
      (void)text::encodeLine(std::span(bytes, line.size()));
      text += line + (i % 7 == 0 ? "\r" : "\r\n");
    }
    open(text);
    window.limitIndex(limit);
    window.loadFromStart();
    int offset = 0;
    while (window.hasLaterLines()) {
      window.landOn(376);
      window.slideForward();
      offset += 300;
    }
    while (window.hasEarlierLines()) {
      window.landOn(24);
      window.slideBack();
      offset -= 300;
      expectWindowAt(offset, 400);
      EXPECT_EQ(window.linesConsumed(), offset + 400);
      EXPECT_EQ(window.currentSlot(), 324);
    }
    EXPECT_EQ(offset, 0);
  }
}

}  // namespace
}  // namespace quire::viewer

namespace quire::viewer {
namespace {

// Sliding to the end in one go leaves what sliding forward again and again leaves: the same lines
// in the same slots, the same counters and flags, and slides back from there agree too.
TEST_F(LineWindowTest, SlideToEndMatchesSlidingForwardAgainAndAgain) {
  struct Case {
    int lines;
    bool scrambled;
    bool fromSlideBack;  // start from a window that a slide back filled
  };
  for (const Case c : {Case{400, false, false},
                       {401, false, false},
                       {700, false, false},
                       {701, true, false},
                       {1000, false, false},
                       {1300, true, true},
                       {2345, false, true}}) {
    SCOPED_TRACE(c.lines);
    std::string text = c.scrambled ? "XjjX\r\n" : "";
    for (int i = 1; i <= c.lines; ++i) {
      std::string line =
          "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 90), 'x');
      if (c.scrambled) {
        auto* bytes = reinterpret_cast<std::uint8_t*>(line.data());
        ASSERT_FALSE(text::encodeLine(std::span(bytes, line.size())).has_value());
      }
      text += line + "\r\n";
    }
    const std::string path = dir.write("chapter.txt", text);
    struct State {
      std::vector<std::string> slots;
      int lastSlot;
      text::LineNumber linesConsumed;
      bool earlier, later;
    };
    const auto run = [&](bool inOneGo) {
      LineWindow w{kit, resumePending};
      EXPECT_FALSE(w.chapterFile().open(path).failed());
      w.takeSlots();
      w.limitIndex(4);
      w.loadFromStart();
      if (c.fromSlideBack) {
        w.landOn(376);
        w.slideForward();
        w.landOn(376);
        w.slideForward();
        w.landOn(24);
        w.slideBack();
      }
      if (inOneGo) {
        w.slideToEnd();
      } else {
        while (w.hasLaterLines()) w.slideForward();
      }
      std::vector<State> states;
      for (int back = 0; back < 3; ++back) {
        State st{{}, w.lastSlot(), w.linesConsumed(), w.hasEarlierLines(), w.hasLaterLines()};
        const int filled = w.lastSlot() == END_NOT_IN_WINDOW ? LINE_WINDOW_SLOTS : w.lastSlot();
        for (int k = 1; k <= filled; ++k) st.slots.push_back(w.slot(k).str());
        states.push_back(st);
        w.slideBack();
      }
      return states;
    };
    const std::vector<State> stepwise = run(false);
    const std::vector<State> oneGo = run(true);
    for (std::size_t i = 0; i < stepwise.size(); ++i) {
      EXPECT_EQ(oneGo[i].slots, stepwise[i].slots) << "after " << i << " slides back";
      EXPECT_EQ(oneGo[i].lastSlot, stepwise[i].lastSlot);
      EXPECT_EQ(oneGo[i].linesConsumed, stepwise[i].linesConsumed);
      EXPECT_EQ(oneGo[i].earlier, stepwise[i].earlier);
      EXPECT_EQ(oneGo[i].later, stepwise[i].later);
    }
  }
}

}  // namespace
}  // namespace quire::viewer

namespace quire::viewer {
namespace {

// A chapter may have more than 2^31 lines; no count of them may wrap. The window is put deep into
// a chapter as if that many lines had passed, rather than reading them.
TEST_F(LineWindowTest, LineCountsGoOnPastTwoToThe31) {
  constexpr std::int64_t FAR = std::int64_t{1} << 31;
  // The index, thinned again and again on its way there.
  text::LineIndex index;
  index.limit(8);
  for (std::int64_t line = 1; line <= 2 * FAR; line += 300) {  // as slide after slide notes them
    index.note(line, static_cast<std::uint64_t>(line) * 3);
  }
  const text::LineIndex::Place place = index.nearest(2 * FAR);
  EXPECT_GT(place.line, FAR);
  EXPECT_LE(place.line, 2 * FAR);
  EXPECT_EQ(place.offset, static_cast<std::uint64_t>(place.line) * 3);

  // The window's counters, through a slide forward and to the end.
  open(testing::numberedLines(1000));
  window.loadFromStart();
  const std::int64_t passed = FAR - 100;  // lines before this window
  window.assumeLinesBefore(passed);
  window.landOn(376);
  window.slideForward();
  EXPECT_EQ(window.linesConsumed(), passed + 700);  // lines 301-700
  EXPECT_EQ(window.slot(101).view(), "line 401");
  window.slideToEnd();
  EXPECT_EQ(window.linesConsumed(), passed + 1300);  // its last window: lines 901-1000
  EXPECT_EQ(window.lastSlot(), 100);
  EXPECT_EQ(window.slot(100).view(), "line 1000");
}

// +N past 2^31: the slides towards the line count and land in 64 bits, the window again put deep
// into a chapter as if that many lines had passed.
TEST_F(LineWindowTest, SlidesTowardsALinePastTwoToThe31) {
  constexpr std::int64_t PASSED = (std::int64_t{1} << 31) - 100;  // lines before the first window
  struct Case {
    text::LineNumber line;  // past PASSED
    std::string atSlot76;
    text::LineNumber consumed;  // past PASSED
    std::int16_t lastSlot;
  };
  for (const Case& c :
       {Case{700, "line 676", 1000, END_NOT_IN_WINDOW}, Case{976, "line 976", 1300, 100},
        Case{std::numeric_limits<text::LineNumber>::max() - PASSED, "line 976", 1300, 100}}) {
    SCOPED_TRACE(c.line);
    window.chapterFile().close();
    open(testing::numberedLines(1000));
    window.splitFinely(3);
    window.loadFromStart();
    window.assumeLinesBefore(PASSED);
    ASSERT_TRUE(window.slideTowards(PASSED + c.line));
    EXPECT_EQ(window.currentSlot(), 76);
    EXPECT_EQ(window.slot(76).view(), c.atSlot76);
    EXPECT_EQ(window.currentLine(), PASSED + std::stoll(c.atSlot76.substr(5)));
    EXPECT_EQ(window.linesConsumed(), PASSED + c.consumed);
    EXPECT_EQ(window.lastSlot(), c.lastSlot);
  }
}

}  // namespace
}  // namespace quire::viewer

namespace quire::viewer {
namespace {

// Numbered lines ("line 1" ...) of varying length, each ended by lineEnd(i).
std::string chapterText(int lines, const std::function<std::string(int)>& lineEnd,
                        bool scrambled = false) {
  std::string text = scrambled ? "XjjX\r\n" : "";
  for (int i = 1; i <= lines; ++i) {
    std::string line =
        "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 90), 'x');
    if (scrambled) {
      auto* bytes = reinterpret_cast<std::uint8_t*>(line.data());
      (void)text::encodeLine(std::span(bytes, line.size()));
    }
    text += line + lineEnd(i);
  }
  return text;
}

struct EndCase {
  const char* name;
  std::string text;
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<EndCase> endCases() {
  const auto crlf = [](int) { return std::string("\r\n"); };
  std::string ctrlZ = chapterText(2000, crlf);
  ctrlZ.insert(ctrlZ.find("line 1234"), "line 1234 and then\x1a");
  std::string utf8 = "\xc3\xa9t\xc3\xa9 \xe2\x94\x80\r\n";  // valid UTF-8 from the first line
  for (int i = 1; i < 1600; ++i) utf8 += "gr\xc3\xbc\xc3\x9f " + std::to_string(i) + "\r\n";
  return {
      {"CR LF, 2345 lines", chapterText(2345, crlf)},
      {"LF, 1000 lines", chapterText(1000, [](int) { return std::string("\n"); })},
      {"lone CR, 1001 lines", chapterText(1001, [](int) { return std::string("\r"); })},
      {"mixed line ends, 1777 lines",
       chapterText(1777,
                   [](int i) { return std::string(i % 3 == 0 ? "\r\n"
                                                  : i % 3    ? "\n"
                                                             : "\r"); })},
      {"empty lines among them",
       chapterText(1500, [](int i) { return std::string(i % 10 == 0 ? "\r\n\r\n\n" : "\r\n"); })},
      {"Ctrl-Z mid-file", ctrlZ},
      {"UTF-8", utf8},
      {"scrambled chapter", chapterText(1913, crlf, true)},
      {"exactly 400 lines", chapterText(400, crlf)},
      {"exactly 700 lines", chapterText(700, crlf)},
      {"699 lines: the last window a line short of full", chapterText(699, crlf)},
      {"401 lines", chapterText(401, crlf)},
      {"empty file", ""},
  };
}

// The window as seen: the lines in its slots, its counters and flags.
struct WindowState {
  std::vector<std::string> slots;
  int lastSlot;
  text::LineNumber linesConsumed;
  bool earlier, later;
  bool operator==(const WindowState&) const = default;
};

void PrintTo(const WindowState& s, std::ostream* os) {
  *os << s.slots.size() << " slots from \"" << (s.slots.empty() ? "" : s.slots.front())
      << "\", last " << s.lastSlot << ", consumed " << s.linesConsumed << ", earlier " << s.earlier
      << ", later " << s.later;
}

WindowState stateOf(const LineWindow& w) {
  WindowState st{{}, w.lastSlot(), w.linesConsumed(), w.hasEarlierLines(), w.hasLaterLines()};
  const int filled = w.lastSlot() == END_NOT_IN_WINDOW ? LINE_WINDOW_SLOTS : w.lastSlot();
  for (int k = 1; k <= filled; ++k) st.slots.push_back(w.slot(k).str());
  return st;
}

// The window once at the end, then after each of three slides back.
std::vector<WindowState> endAndBack(LineWindow& w) {
  std::vector<WindowState> states;
  for (int back = 0; back < 4; ++back) {
    states.push_back(stateOf(w));
    w.slideBack();
  }
  return states;
}

struct LineWindowEnd : LineWindowTest, ::testing::WithParamInterface<EndCase> {
  std::size_t indexLimit = text::LineIndex::CAPACITY;
  // A fresh window on the chapter, split in stretches of a byte or more.
  std::unique_ptr<LineWindow> fresh(const std::string& path) {
    auto w = std::make_unique<LineWindow>(kit, resumePending);
    EXPECT_FALSE(w->chapterFile().open(path).failed());
    w->takeSlots();
    w->limitIndex(indexLimit);
    w->splitFinely(5);
    w->loadFromStart();
    return w;
  }
  // Slide after slide to the end, as stepping line by line does.
  std::vector<WindowState> stepped(const std::string& path) {
    auto w = fresh(path);
    while (w->hasLaterLines()) w->slideForward();
    return endAndBack(*w);
  }
};

TEST_P(LineWindowEnd, EndLeavesWhatSteppingLeavesTheFirstTimeAndLater) {
  const std::string path = dir.write("chapter.txt", GetParam().text);
  // With the index as it is, and thinned out again and again.
  for (const std::size_t limit : {text::LineIndex::CAPACITY, std::size_t{4}}) {
    SCOPED_TRACE("index of " + std::to_string(limit));
    indexLimit = limit;
    const std::vector<WindowState> expected = stepped(path);
    {
      SCOPED_TRACE("End from the first window");
      auto w = fresh(path);
      w->slideToEnd();
      EXPECT_EQ(endAndBack(*w), expected);
      SCOPED_TRACE("End again after Home, from what is kept");
      w->loadFromStart();
      w->slideToEnd();
      EXPECT_EQ(endAndBack(*w), expected);
      SCOPED_TRACE("End again after reopening the chapter");
      w->chapterFile().close();
      ASSERT_FALSE(w->chapterFile().open(path).failed());
      w->loadFromStart();
      w->slideToEnd();
      EXPECT_EQ(endAndBack(*w), expected);
    }
    {
      SCOPED_TRACE("End from a window a slide back filled");
      auto w = fresh(path);
      w->slideForward();
      w->slideForward();
      w->slideBack();
      w->slideToEnd();
      EXPECT_EQ(endAndBack(*w), expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Chapters, LineWindowEnd, ::testing::ValuesIn(endCases()),
                         testing::RowName());

// Where a seek left the page, and the window then at the end and slide after slide back.
struct Landing {
  int currentSlot;
  text::LineNumber currentLine;
  std::vector<WindowState> andBack;
  WindowState thenEnd;  // End from there, from what the count kept
  bool operator==(const Landing&) const = default;
};

void PrintTo(const Landing& l, std::ostream* os) {
  *os << "slot " << l.currentSlot << ", line " << l.currentLine << ", then "
      << ::testing::PrintToString(l.andBack)
      << ", then End: " << ::testing::PrintToString(l.thenEnd);
}

// The slides towards a line, counted on every core, then the steps on to it: what stepping line by
// line from the first window leaves, for lines in every window, at its edges and past the end.
TEST_P(LineWindowEnd, SlidesTowardsALineLeaveWhatSteppingLeaves) {
  const std::string path = dir.write("chapter.txt", GetParam().text);
  const auto land = [&](bool slidesFirst, text::LineNumber line) {
    auto w = fresh(path);
    w->landOn(1);
    if (slidesFirst) {
      EXPECT_TRUE(w->slideTowards(line));
    }
    w->stepTowards(line);
    Landing landed{w->currentSlot(), w->currentLine(), endAndBack(*w), {}};
    w->slideToEnd();
    landed.thenEnd = stateOf(*w);
    return landed;
  };
  for (const std::size_t limit : {text::LineIndex::CAPACITY, std::size_t{4}}) {
    indexLimit = limit;
    for (const text::LineNumber line : std::vector<text::LineNumber>{
             375, 376, 675, 676, 700, 975, 976, 1000, 1234, 1500, 1776, 1777, 1778, 1801, 2345,
             5000, text::LineNumber{1} << 31U, std::numeric_limits<text::LineNumber>::max()}) {
      SCOPED_TRACE("line " + std::to_string(line) + ", index of " + std::to_string(limit));
      EXPECT_EQ(land(true, line), land(false, line));
    }
  }
}

TEST_F(LineWindowTest, WhatIsKnownOfAChapterFileLastsUntilTheFileChanges) {
  const auto crlf = [](int) { return std::string("\r\n"); };
  const std::string path = dir.write("chapter.txt", chapterText(1500, crlf));
  const std::string other = dir.write("other.txt", chapterText(900, crlf));
  ASSERT_FALSE(window.chapterFile().open(path).failed());
  window.takeSlots();
  window.loadFromStart();
  window.slideToEnd();
  ASSERT_NE(window.chapterRecord(), nullptr);
  EXPECT_EQ(window.chapterRecord()->lines, 1500);
  const text::ChapterRecord* counted = window.chapterRecord();

  // Home, slides and another chapter between keep it.
  window.loadFromStart();
  window.slideForward();
  window.chapterFile().close();
  ASSERT_FALSE(window.chapterFile().open(other).failed());
  window.loadFromStart();
  EXPECT_NE(window.chapterRecord(), counted);
  window.chapterFile().close();
  ASSERT_FALSE(window.chapterFile().open(path).failed());
  window.loadFromStart();
  EXPECT_EQ(window.chapterRecord(), counted);
  EXPECT_EQ(window.chapterRecord()->lines, 1500);

  // Grown meanwhile: counted afresh, and End shows the new end.
  {
    std::ofstream grow(path, std::ios::binary | std::ios::app);
    for (int i = 1501; i <= 1600; ++i) grow << "line " << i << "\r\n";
  }
  window.slideToEnd();
  EXPECT_EQ(window.chapterRecord()->lines, 1600);
  EXPECT_EQ(window.slot(window.lastSlot()).view(), "line 1600");
  EXPECT_EQ(window.linesConsumed(), 1900);

  // Changed but as long as it was, with another modification time: dropped on the next load.
  std::filesystem::last_write_time(path,
                                   std::filesystem::last_write_time(path) - std::chrono::hours(1));
  window.loadFromStart();
  EXPECT_EQ(window.chapterRecord()->lines, -1);
}

}  // namespace
}  // namespace quire::viewer
