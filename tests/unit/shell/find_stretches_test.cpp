// Find reads the chapter past its window in stretches on other threads: every match display,
// and the window it leaves (slots, counters, flags), are those of slide after slide; what it
// noted for the index takes slides back to the same lines.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/rows.h"
#include "support/scenario.h"
#include "viewer/find.h"

namespace quire::testing {
namespace {

constexpr std::uint8_t HIGHLIGHT = 0x70;
constexpr int LINES = 3000;
constexpr std::size_t READERS = 4;  // the chapter past the first window: four stretches

// "line 1" ... "line n", some lines replaced, each ended by `end`.
std::vector<std::string> numbered(int n, const std::map<int, std::string>& replaced) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) {
    const auto it = replaced.find(i);
    lines.push_back(it != replaced.end() ? it->second : "line " + std::to_string(i));
  }
  return lines;
}
std::string joined(const std::vector<std::string>& lines, std::string_view end) {
  std::string text;
  for (const std::string& l : lines) text += l + std::string(end);
  return text;
}

// The first line (from 1) of stretch k of n, once the first window's 400 lines are read.
int stretchStart(const std::vector<std::string>& lines, std::size_t k, std::size_t n) {
  std::vector<std::uint64_t> starts;
  std::uint64_t at = 0;
  for (const std::string& l : lines) {
    starts.push_back(at);
    at += l.size() + 2;
  }
  const std::uint64_t from = starts[400];
  const std::uint64_t edge = from + (at - from) * k / n;
  for (std::size_t i = 400; i < starts.size(); ++i) {
    if (starts[i] >= edge) return static_cast<int>(i + 1);
  }
  return 0;
}

// What a reader can tell of the window.
struct WindowState {
  std::vector<std::string> slots;  // 1 .. the last filled
  long ringPlace;                  // where slot 1 lies in the block
  int currentSlot, lastSlot;
  long long linesConsumed, currentLine;
  bool hasEarlierLines, hasLaterLines;
  std::uint64_t fileAt;
  bool operator==(const WindowState&) const = default;
};

WindowState stateOf(viewer::LineWindow& w) {
  WindowState s{};
  for (int k = 1; k <= std::min<int>(w.lastSlot(), viewer::LINE_WINDOW_SLOTS); ++k) {
    s.slots.emplace_back(w.slot(k).view());
  }
  s.ringPlace = w.ringStart();
  s.currentSlot = w.currentSlot();
  s.lastSlot = w.lastSlot();
  s.linesConsumed = w.linesConsumed();
  s.currentLine = w.currentLine();
  s.hasEarlierLines = w.hasEarlierLines();
  s.hasLaterLines = w.hasLaterLines();
  s.fileAt = w.chapterFile().tell();
  return s;
}

void PrintTo(const WindowState& s, std::ostream* os) {
  *os << "slot " << s.currentSlot << " of " << s.lastSlot << ", consumed " << s.linesConsumed
      << ", line " << s.currentLine << ", ring " << s.ringPlace << ", at " << s.fileAt
      << (s.hasEarlierLines ? ", earlier" : "") << (s.hasLaterLines ? ", later" : "") << ", "
      << s.slots.size() << " slots";
}

// Each match display by its highlighted line and the rows around it.
std::vector<std::string> displays(const std::vector<terminal::CellBytes>& frames) {
  std::vector<std::string> shown;
  for (const terminal::CellBytes& f : frames) {
    std::string label;
    if (trimmed(rowText(f, 25)) == PROMPT) {
      for (int r = 1; r <= 24; ++r) {
        if (cellAttribute(f, 1, r) == HIGHLIGHT) label = std::to_string(r) + ": ";
      }
      for (int r = 1; r <= 24; ++r) label += trimmed(rowText(f, r)) + "|";
    } else if (trimmed(rowText(f, 25)) == NOTHING_FOUND) {
      label = "Nothing found.";
    }
    if (!label.empty() && (shown.empty() || shown.back() != label)) shown.push_back(label);
  }
  return shown;
}

struct StretchCase {
  const char* name;
  std::string text;
  std::string phrase;             // as the question leaves it: upper-cased
  std::vector<std::string> keys;  // at the match displays: Enter goes on
  std::size_t indexEntries = 0;   // a smaller line index, thinned within the chapter
};

struct Outcome {
  std::vector<std::string> shown;
  WindowState found;
  std::vector<WindowState> back;  // then slide after slide back, from the index
  WindowState atTheEnd;
};

Outcome findIn(const StretchCase& c, bool inStretches) {
  Scenario s;
  const std::string path = s.dir.write("chapter.txt", c.text);
  shell::Program& p = s.build();
  p.toolkit.sound.soundOn = false;
  if (c.indexEntries > 0) p.window.limitIndex(c.indexEntries);
  if (inStretches) {
    p.window.splitFinely(READERS);
  } else {
    p.viewer.finder.slideOnly();
  }
  Scenario::openAtFirstPage(p, path);
  s.terminal.keepFrames = true;
  for (const std::string& k : c.keys) s.terminal.after(60).bytes(k);
  p.toolkit.input.answer = c.phrase;
  p.viewer.finder.findNext();
  EXPECT_TRUE(s.terminal.scriptEmpty());
  Outcome run{displays(s.terminal.frames), stateOf(p.window), {}, {}};
  for (int i = 0; i < 4; ++i) {
    p.window.slideBack();
    run.back.push_back(stateOf(p.window));
  }
  p.window.slideToEnd();
  run.atTheEnd = stateOf(p.window);
  return run;
}

class FindInStretches : public ::testing::TestWithParam<StretchCase> {};

TEST_P(FindInStretches, LeavesWhatSlideAfterSlideLeaves) {
  const StretchCase& c = GetParam();
  const Outcome slid = findIn(c, false);
  const Outcome read = findIn(c, true);
  EXPECT_EQ(read.shown, slid.shown);
  EXPECT_FALSE(slid.shown.empty());
  EXPECT_EQ(read.found, slid.found);
  EXPECT_EQ(read.back, slid.back);
  EXPECT_EQ(read.atTheEnd, slid.atTheEnd);
}

const std::string MATCH = "a needle here";

std::string crlf(const std::map<int, std::string>& replaced, int lines = LINES) {
  return joined(numbered(lines, replaced), "\r\n");
}

std::vector<StretchCase> stretchCases() {
  const std::vector<std::string> plain = numbered(LINES, {});
  const int second = stretchStart(plain, 1, READERS);
  const int last = stretchStart(plain, READERS - 1, READERS);
  const std::string stop = "x";
  const std::string on = "\r";
  const std::string cut = std::string(79, '.') + "needle";
  return {
      {"in the first stretch", crlf({{700, MATCH}}), "NEEDLE", {stop}},
      {"in the second stretch", crlf({{second + 50, MATCH}}), "NEEDLE", {stop}},
      {"in the last stretch", crlf({{LINES - 5, MATCH}}), "NEEDLE", {stop}},
      {"first line of a stretch", crlf({{second, MATCH}}), "NEEDLE", {stop}},
      {"last line of a stretch", crlf({{second - 1, MATCH}}), "NEEDLE", {stop}},
      {"first line after the window", crlf({{401, MATCH}}), "NEEDLE", {stop}},
      {"still in the window, past slot 375",
       crlf({{390, MATCH}, {1200, MATCH}}),
       "NEEDLE",
       {on, stop}},
      {"LF", joined(numbered(LINES, {{second + 50, MATCH}}), "\n"), "NEEDLE", {stop}},
      {"CR", joined(numbered(LINES, {{second + 50, MATCH}}), "\r"), "NEEDLE", {stop}},
      // Linux text: whole styled lines, in the window and past it.
      {"LF, on the fourth row of a 300-character line",
       joined(numbered(LINES, {{390, std::string(250, '.') + MATCH + std::string(37, '.')},
                               {second + 50, std::string(250, '.') + MATCH}}),
              "\n"),
       "NEEDLE",
       {on, stop}},
      {"LF, split by a colour change",
       joined(numbered(LINES, {{last + 3, "a \x1b[1mnee\x1b[0mdle here"}}), "\n"),
       "NEEDLE",
       {stop}},
      {"hidden past the 79th cell",
       crlf({{second + 10, cut}, {last + 10, MATCH}}),
       "NEEDLE",
       {stop}},
      {"UTF-8, e acute as its cell",
       joined(numbered(LINES, {{1, "caf\xc3\xa9"}, {last + 3, "un caf\xc3\xa9 noir"}}), "\r\n"),
       "CAF\x82",
       {on, stop}},
      {"scrambled", scrambledLines(numbered(LINES, {{second + 7, MATCH}})), "NEEDLE", {stop}},
      {"Ctrl-Z before the match", crlf({{second + 5, "\x1a"}, {last + 5, MATCH}}), "NEEDLE", {"x"}},
      {"Ctrl-Z after the match", crlf({{second + 5, MATCH}, {last + 5, "\x1a"}}), "NEEDLE", {stop}},
      {"several, each in turn",
       crlf({{500, MATCH}, {501, MATCH}, {second + 2, MATCH}, {last, MATCH}, {LINES, MATCH}}),
       "NEEDLE",
       {on, on, on, on, on, "x"}},
      {"nothing", crlf({}), "NEEDLE", {"x"}},
      // Whole stretches inside one line: they start no line of their own.
      {"past a line longer than two stretches",
       crlf({{second, std::string(40000, 'y') + "needle"}, {LINES - 50, MATCH}}),
       "NEEDLE",
       {on, stop}},
      // Windows start at lines 1, 301, 601, ...: the one from 601 ends at 990, short of full.
      {"in a last window short of full", crlf({{980, MATCH}}, 990), "NEEDLE", {stop}},
      {"in a last window of 100 lines", crlf({{690, MATCH}}, 700), "NEEDLE", {stop}},
      {"in a last window cut by a Ctrl-Z", crlf({{980, MATCH}, {991, "\x1a"}}), "NEEDLE", {stop}},
      {"long lines, CR ended",
       joined(numbered(LINES, {{LINES - 20, std::string(150, '-') + MATCH}, {LINES - 10, MATCH}}),
              std::string(190, ' ') + "\r"),
       "NEEDLE",
       {on, stop}},
      {"with the index thinned", crlf({{LINES - 300, MATCH}}), "NEEDLE", {stop}, 4},
      {"thinned, several",
       crlf({{second, MATCH}, {last, MATCH}, {LINES - 1, MATCH}}),
       "NEEDLE",
       {on, on, stop},
       4},
  };
}

INSTANTIATE_TEST_SUITE_P(Rows, FindInStretches, ::testing::ValuesIn(stretchCases()), RowName());

}  // namespace
}  // namespace quire::testing
