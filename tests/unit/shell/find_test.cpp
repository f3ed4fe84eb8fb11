// Finding a phrase in the open chapter: what each match display shows, where the viewer is left.
#include "viewer/find.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/rows.h"
#include "support/scenario.h"

namespace quire::testing {
namespace {

// The default colours: text white on blue, highlight black on light grey.
constexpr std::uint8_t TEXT = 0x1F, HIGHLIGHT = 0x70, BLINKING = 0x80;

// Each key arrives after the previous one was taken. "click" is a left click.
void type(ScriptedTerminal& t, const std::vector<std::string>& keys) {
  static const std::map<std::string, std::string> named = {
      {"Enter", "\r"}, {"Esc", "\x1b"}, {"Down", "\x1b[B"}, {"PgDn", "\x1b[6~"}};
  for (const std::string& k : keys) {
    if (k == "click") {
      t.after(60).mousePress(0, 41, 13);
      t.after(20).mouseRelease(0, 41, 13);
      continue;
    }
    const auto it = named.find(k);
    t.after(60).bytes(it != named.end() ? it->second : k);
  }
}

// The chapter "line 1" ... "line n", with some lines replaced.
std::string chapter(int n, const std::map<int, std::string>& replaced) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) {
    const auto it = replaced.find(i);
    lines.push_back(it != replaced.end() ? it->second : "line " + std::to_string(i));
  }
  return crlfLines(lines);
}

int highlightedRow(const terminal::CellBytes& frame) {
  for (int r = 1; r <= 24; ++r) {
    if (cellAttribute(frame, 1, r) == HIGHLIGHT) return r;
  }
  return 0;
}

// One label per display: "row: text [row 1 .. last row shown]", or "Nothing found.".
std::vector<std::string> displays(const std::vector<terminal::CellBytes>& frames) {
  std::vector<std::string> shown;
  for (const terminal::CellBytes& f : frames) {
    const std::string status = trimmed(rowText(f, 25));
    std::string label;
    if (status == PROMPT) {
      const int row = highlightedRow(f);
      int last = 24;
      while (last > 1 && trimmed(rowText(f, last)).empty()) --last;
      label = std::to_string(row) + ": " + trimmed(rowText(f, row)) + " [" +
              trimmed(rowText(f, 1)) + " .. " + trimmed(rowText(f, last)) + "]";
    } else if (status == NOTHING_FOUND) {
      label = "Nothing found.";
    }
    if (!label.empty() && (shown.empty() || shown.back() != label)) shown.push_back(label);
  }
  return shown;
}

struct FindCase {
  const char* name;
  std::string text;
  std::vector<std::string> before;  // keys in the viewer before S
  std::vector<std::string> phrase;  // typed at the question, then its end key
  std::vector<std::string> atPrompts;
  std::vector<std::string> shown;
  int currentLine;
  std::string pageTop;
};

std::vector<FindCase> findCases() {
  return {
      {"letters fold both ways",
       chapter(30, {{5, "Hello there"}, {7, "say HELLO"}, {9, "hellO"}, {12, "h e l l o"}}),
       {},
       {"h", "E", "l", "l", "o", "Enter"},
       {"Enter", "Enter", "Enter", "x"},
       {"5: Hello there [line 1 .. line 24]", "7: say HELLO [line 1 .. line 24]",
        "9: hellO [line 1 .. line 24]", "Nothing found."},
       24,
       "line 1"},
      // The editor takes codes up to 128: C cedilla is the one above 127 that can be typed.
      {"C cedilla matches only itself",
       chapter(30, {{4, "gar\x80on"}, {6, "GAR\x87ON"}, {8, "GAR\x80ON"}}),
       {},
       {"g", "a", "r", "\xc3\x87", "Enter"},
       {"Enter", "Enter", "x"},
       {"4: gar\x80on [line 1 .. line 24]", "8: GAR\x80ON [line 1 .. line 24]", "Nothing found."},
       24,
       "line 1"},
      {"UTF-8 chapter is searched as the cells it shows",
       chapter(30, {{4, "gar\xC3\xA7on"}, {6, "GAR\xC3\x87ON"}, {8, "gar\xC3\xA7on"}}),
       {},
       {"g", "a", "r", "\xc3\x87", "Enter"},
       {"Enter", "x"},
       {"6: GAR\x80ON [line 1 .. line 24]", "Nothing found."},
       24,
       "line 1"},
      {"empty phrase ended by Enter passes over empty lines",
       crlfLines({"", "", "first", "", "second"}),
       {},
       {"Enter"},
       {"Enter", "Enter", "x"},
       {"3: first [ .. second]", "5: second [ .. second]", "Nothing found."},
       5,
       ""},
      {"empty phrase ended by Esc",
       crlfLines({"", "", "first", "", "second"}),
       {},
       {"Esc"},
       {"x"},
       {"3: first [ .. second]"},
       5,
       ""},
      {"text ended by Esc is searched",
       chapter(30, {{20, "target"}}),
       {},
       {"t", "a", "r", "g", "Esc"},
       {"x"},
       {"11: target [line 10 .. line 30]"},
       30,
       "line 7"},
      {"within the first ten lines",
       chapter(40, {{7, "target"}}),
       {},
       {"t", "Enter"},
       {"x"},
       {"7: target [line 1 .. line 24]"},
       24,
       "line 1"},
      {"on the last line",
       chapter(30, {{30, "target"}}),
       {},
       {"t", "Enter"},
       {"x"},
       {"11: target [line 20 .. target]"},
       30,
       "line 7"},
      {"on the second-last line",
       chapter(30, {{29, "target"}}),
       {},
       {"t", "Enter"},
       {"x"},
       {"11: target [line 19 .. line 30]"},
       30,
       "line 7"},
      {"beyond the first window",
       chapter(1000, {{800, "target"}}),
       {},
       {"t", "Enter"},
       {"x"},
       {"11: target [line 790 .. line 813]"},
       813,
       "line 790"},
      {"two matches on one screen",
       chapter(100, {{50, "target one"}, {55, "target two"}}),
       {},
       {"t", "Enter"},
       {"Enter", "x"},
       {"11: target one [line 40 .. line 63]", "11: target two [line 45 .. line 68]"},
       68,
       "line 45"},
      {"Enter past the last match goes back",
       chapter(100, {{60, "target"}}),
       {"PgDn"},
       {"t", "Enter"},
       {"Enter", "x"},
       {"11: target [line 50 .. line 73]", "Nothing found."},
       47,
       "line 24"},
      {"a click at the prompt does nothing",
       chapter(100, {{60, "target"}}),
       {},
       {"t", "Enter"},
       {"click", "x"},
       {"11: target [line 50 .. line 73]"},
       73,
       "line 50"},
      {"an arrow stops and is not taken as a move",
       chapter(100, {{60, "target"}}),
       {},
       {"t", "Enter"},
       {"Down"},
       {"11: target [line 50 .. line 73]"},
       73,
       "line 50"},
  };
}

class FindInContext : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindInContext, MatchesShownInContext) {
  const FindCase& c = GetParam();
  Scenario s;
  s.dir.write("chapter.txt", c.text);
  s.terminal.keepFrames = true;
  type(s.terminal, c.before);
  type(s.terminal, {"S"});
  type(s.terminal, c.phrase);
  type(s.terminal, c.atPrompts);
  type(s.terminal, {"Esc"});
  ASSERT_EQ(s.run({"chapter.txt"}), 0);
  EXPECT_TRUE(s.terminal.scriptEmpty());
  EXPECT_EQ(displays(s.terminal.frames), c.shown);
  EXPECT_EQ(s.program->window.currentLine(), c.currentLine);
  EXPECT_EQ(trimmed(rowText(lastPage(s.terminal), 1)), c.pageTop);
  EXPECT_FALSE(s.program->book.resumePending);
}

INSTANTIATE_TEST_SUITE_P(Rows, FindInContext, ::testing::ValuesIn(findCases()), RowName());

// Linux text: "line 1" ... "line n", some replaced, each ended by a lone LF.
std::string lfChapter(int n, const std::map<int, std::string>& replaced) {
  std::string text;
  for (int i = 1; i <= n; ++i) {
    const auto it = replaced.find(i);
    text += (it != replaced.end() ? it->second : "line " + std::to_string(i)) + "\n";
  }
  return text;
}

// A match display of Linux text, its lines wrapped onto rows.
struct RowsShown {
  int firstHighlighted = 0, lastHighlighted = 0;
  int phraseRow = 0;  // the row that holds the phrase
  std::string top, bottom;
  bool marked = false;  // every highlighted row but the last ends in the mark of a row that goes on
  bool operator==(const RowsShown&) const = default;
  friend void PrintTo(const RowsShown& r, std::ostream* os) {
    *os << "highlight " << r.firstHighlighted << "-" << r.lastHighlighted << ", phrase on "
        << r.phraseRow << ", [" << r.top << " .. " << r.bottom << "]"
        << (r.marked ? ", marked" : "");
  }
};

RowsShown rowsShown(const terminal::CellBytes& f, std::string_view phrase) {
  RowsShown r;
  for (int row = 1; row <= 24; ++row) {
    if (cellAttribute(f, 1, row) != HIGHLIGHT) continue;
    if (r.firstHighlighted == 0) r.firstHighlighted = row;
    r.lastHighlighted = row;
    if (rowText(f, row).find(phrase) != std::string::npos) r.phraseRow = row;
  }
  r.marked = r.firstHighlighted > 0;
  for (int row = r.firstHighlighted; r.marked && row <= r.lastHighlighted; ++row) {
    r.marked = (cellChar(f, 80, row) == 0xAF) == (row < r.lastHighlighted);
  }
  r.top = trimmed(rowText(f, 1));
  r.bottom = trimmed(rowText(f, 24));
  return r;
}

struct WrappedCase {
  const char* name;
  std::map<int, std::string> lines;  // of 30
  RowsShown shown;
  int currentLine;  // once the reader stops there
};

class FindWrapped : public ::testing::TestWithParam<WrappedCase> {};

TEST_P(FindWrapped, TheMatchsRowsAllShown) {
  const WrappedCase& c = GetParam();
  Scenario s;
  const std::string path = s.dir.write("chapter.txt", lfChapter(30, c.lines));
  shell::Program& p = s.build();
  p.toolkit.sound.soundOn = false;
  Scenario::openAtFirstPage(p, path);
  ASSERT_TRUE(p.window.linuxText());
  s.terminal.keepFrames = true;
  type(s.terminal, {"x"});
  p.toolkit.input.answer = "NEEDLE";
  p.viewer.finder.findNext();
  EXPECT_TRUE(s.terminal.scriptEmpty());
  const terminal::CellBytes* display = nullptr;
  for (const auto& f : s.terminal.frames) {
    if (trimmed(rowText(f, 25)) == PROMPT) display = &f;
  }
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(rowsShown(*display, "needle"), c.shown);
  EXPECT_EQ(p.window.currentLine(), c.currentLine);
}

std::vector<WrappedCase> wrappedCases() {
  std::map<int, std::string> tallAbove;  // lines 5-19 of three rows, their last "tail N"
  for (int i = 5; i <= 19; ++i) tallAbove[i] = std::string(158, '-') + "tail " + std::to_string(i);
  tallAbove[20] = std::string(600, '.') + "needle";
  const std::string tall(700, '-');  // eight rows, cut at the 632nd cell: the last marked too
  return {
      {"on the fourth row of a 300-character line",
       {{20, std::string(250, '.') + "needle" + std::string(44, '.')}},
       {11, 14, 14, "line 10", "line 30", true},
       30},
      {"tall lines above leave the match its eight rows",
       tallAbove,
       {17, 24, 24, "tail 14", std::string(47, '.') + "needle", true},
       20},
      {"a line that does not fit below leaves its rows to the lines above",
       {{15, "a needle"}, {17, tall}, {18, tall}},
       {15, 15, 15, "line 1", std::string(79, '-') + "\xAF", true},
       17},
  };
}

INSTANTIATE_TEST_SUITE_P(Rows, FindWrapped, ::testing::ValuesIn(wrappedCases()), RowName());

// n and N look from the top of the page shown, which wrapped lines bring nearer its bottom.
TEST(FindTest, AgainFromTheTopOfAPageOfWrappedLines) {
  std::map<int, std::string> lines;  // every line three rows: a page of eight
  for (int i = 1; i <= 20; ++i) {
    lines[i] = (i == 3 || i == 8 || i == 14 ? "needle " : "line ") + std::to_string(i) + " " +
               std::string(190, '-');
  }
  for (const bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "n" : "N");
    Scenario s;
    const std::string path = s.dir.write("chapter.txt", lfChapter(20, lines));
    shell::Program& p = s.build();
    p.toolkit.sound.soundOn = false;
    Scenario::openAtFirstPage(p, path);
    // Each match gone through, none stopped at: the phrase is kept, no match is on the page.
    type(s.terminal, {"n", "e", "e", "d", "l", "e", "Enter", "Enter", "Enter", "Enter", "x"});
    p.viewer.finder.findInChapter();
    p.window.landOn(12);  // the page: lines 5-12
    s.terminal.keepFrames = true;
    type(s.terminal, {"x"});
    p.viewer.finder.findAgain(forward);
    EXPECT_TRUE(s.terminal.scriptEmpty());
    EXPECT_EQ(p.window.currentLine(), 8) << "either match's display ends with line 8";
    std::string found;
    for (const auto& f : s.terminal.frames) {
      if (trimmed(rowText(f, 25)) == PROMPT) found = rowText(f, highlightedRow(f)).substr(0, 9);
    }
    EXPECT_EQ(found, forward ? "needle 8 " : "needle 3 ");
  }
}

// Scans with a phrase the editor cannot take, put straight into answer.
TEST(FindTest, EAcuteNeverMatchesCapitalEAcute) {
  Scenario s;
  const std::string path =
      s.dir.write("chapter.txt", chapter(30, {{4, "caf\x82"}, {6, "CAF\x90"}, {8, "CAF\x82"}}));
  shell::Program& p = s.build();
  p.toolkit.sound.soundOn = false;
  Scenario::openAtFirstPage(p, path);
  p.toolkit.input.answer = "caf\x82";
  s.terminal.keepFrames = true;
  type(s.terminal, {"Enter", "Enter", "x"});
  p.viewer.finder.findNext();
  EXPECT_TRUE(s.terminal.scriptEmpty());
  EXPECT_EQ(displays(s.terminal.frames),
            (std::vector<std::string>{"4: caf\x82 [line 1 .. line 24]",
                                      "8: CAF\x82 [line 1 .. line 24]", "Nothing found."}));
}

TEST(FindTest, PromptRowAndHighlightColours) {
  Scenario s;
  s.dir.write("chapter.txt", chapter(30, {{5, "a target"}}));
  s.terminal.keepFrames = true;
  type(s.terminal, {"s", "t", "a", "r", "Enter", "x", "Esc"});
  ASSERT_EQ(s.run({"chapter.txt"}), 0);
  const terminal::CellBytes* display = nullptr;
  for (const auto& f : s.terminal.frames) {
    if (trimmed(rowText(f, 25)) == PROMPT) display = &f;
  }
  ASSERT_NE(display, nullptr);
  struct Spot {
    int column;
    std::uint8_t attribute;
  };
  // "Press [" from 9, "Enter" 16-20, "any other key" 49-61, the rest steady, to the row's end.
  for (const Spot spot :
       {Spot{1, HIGHLIGHT}, Spot{9, HIGHLIGHT}, Spot{15, HIGHLIGHT}, Spot{16, HIGHLIGHT | BLINKING},
        Spot{20, HIGHLIGHT | BLINKING}, Spot{21, HIGHLIGHT}, Spot{48, HIGHLIGHT},
        Spot{49, HIGHLIGHT | BLINKING}, Spot{61, HIGHLIGHT | BLINKING}, Spot{62, HIGHLIGHT},
        Spot{72, HIGHLIGHT}, Spot{80, HIGHLIGHT}}) {
    EXPECT_EQ(cellAttribute(*display, spot.column, 25), spot.attribute) << spot.column;
  }
  // Only the matching line's own characters carry the highlight.
  EXPECT_EQ(cellAttribute(*display, 8, 5), HIGHLIGHT);
  EXPECT_EQ(cellAttribute(*display, 9, 5), TEXT);
  EXPECT_EQ(cellAttribute(*display, 1, 4), TEXT);
}

// A window one row short leaves out the status row of a chapter's first page; the row a find asks
// on must stay, whichever page the find began on.
TEST(FindTest, TheRowItAsksOnIsNeverLeftOut) {
  Scenario s;
  s.dir.write("chapter.txt", chapter(30, {{5, "a target"}}));
  s.terminal.keepFrames = true;
  type(s.terminal, {"S", "t", "a", "r", "Enter", "Enter", "x", "Esc"});
  ASSERT_EQ(s.run({"chapter.txt"}), 0);
  ASSERT_EQ(s.terminal.spareRows.size(), s.terminal.frames.size());
  int asked = 0;
  for (std::size_t i = 0; i < s.terminal.frames.size(); ++i) {
    const std::string status = trimmed(rowText(s.terminal.frames[i], 25));
    if (status != PROMPT && status != NOTHING_FOUND) continue;
    ++asked;
    EXPECT_EQ(s.terminal.spareRows[i], 0) << status;
  }
  EXPECT_GE(asked, 2) << "the match's prompt and the nothing-found line";
}

TEST(FindTest, PhraseMatcher) {
  const auto bytes = [](std::string_view s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  const auto matches = [&](std::string_view phrase, std::string_view line) {
    std::array<std::uint8_t, viewer::PhraseMatcher::LINE_PLACE> place{};
    place.fill('X');  // what lies past the line's end never counts
    std::copy(line.begin(), line.end(), place.begin());
    return viewer::PhraseMatcher(bytes(phrase)).matches(place, line.size());
  };
  struct Case {
    std::string phrase;
    std::string line;
    bool match;
  };
  const std::string edge = std::string(73, '.') + "needle";  // ends in column 79
  const Case cases[] = {
      {"NEEDLE", "a needle", true},
      {"NEEDLE", "a NeEdLe", true},
      {"needle", "a NEEDLE", true},  // the phrase folds too
      {"N", "n", true},
      {"AB", "xxxa", false},  // "B" would be the place's filler
      {"XX", "x", false},
      {"", "", false},
      {"", " ", true},
      {"\x82", "\x90", false},
      {"\x90", "\x90", true},
      {"[", "{", false},  // only a-z fold: not the codes 32 apart around them
      {"@", "`", false},
      {"NEEDLE", edge, true},
      {"NEEDLE", edge.substr(1), true},
      {"NEEDLE", edge.substr(0, 78), false},
      {std::string(79, 'A'), std::string(79, 'a'), true},
      // Around the 64th place, where the places are counted in two words.
      {"NEEDLE", std::string(60, '.') + "needle", true},
      {"NEEDLE", std::string(64, '.') + "needle", true},
      {std::string(64, 'A'), "." + std::string(64, 'a'), true},
      {std::string(65, 'A'), "." + std::string(64, 'a') + ".", false},
      {std::string(70, 'A'), std::string(9, '.') + std::string(70, 'a'), true},
      {std::string(70, 'A'), std::string(8, '.') + std::string(69, 'a') + ".", false},
      {"ABA", "xxabxaba", true},
      {"ABAB", "abaabab", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matches(c.phrase, c.line), c.match) << '"' << c.phrase << "\" in \"" << c.line << '"';
  }
}

}  // namespace
}  // namespace quire::testing
