// Searching every chapter of a book: which chapters give a box, what each answer does, and how
// the viewer is left.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/compressed.h"
#include "support/rows.h"
#include "support/scenario.h"
#include "text/codec.h"
#include "toolkit/program_end.h"

namespace quire::testing {
namespace {

constexpr std::uint8_t HIGHLIGHT = 0x70;
constexpr char BOX_SIDE = '\xba';

void type(ScriptedTerminal& t, const std::vector<std::string>& keys) {
  for (const std::string& k : keys) t.after(60).bytes(k);
}
void rightClick(ScriptedTerminal& t) {
  t.after(60).mousePress(2, 41, 13);
  t.after(20).mouseRelease(2, 41, 13);
}

// The book's entries, the QUIT entry after them.
struct Entry {
  std::string title;
  std::string file;
  std::string contents;  // not written when empty
};
const std::vector<Entry>& entries() {
  static const std::vector<Entry> list = {
      {"One", "ONE.TXT", crlfLines({"alpha", "a needle here", "NEEDLE again", "omega"})},
      {"Program", "RUN.EXE", "needle\r\n"},
      {"Batch", "RUN.BAT", "needle\r\n"},
      {"Picture", "VIEW.PCX", "needle\r\n"},
      {"Command", "RUN.COM", "needle\r\n"},
      {"Missing", "GONE.TXT", ""},
      {"Nameless", "", ""},
      {"   Scrambled", "SECRET.TXT", scrambledLines({"nothing", "the needle", "more"})},
      {"Cut", "CUT.TXT", crlfLines({std::string(74, '.') + "needle"})},       // to column 80
      {"Edge", "EDGE.TXT", crlfLines({std::string(73, '.') + "needle..."})},  // to column 79
      {"Plain", "PLAIN.TXT", crlfLines({"first", "XjjX"})},
  };
  return list;
}
constexpr int EDGE = 10;
constexpr int LAST_ENTRY = 11;

std::string bookText() {
  std::vector<std::string> l = {
      "N",  "The Title", "15",         "1",          "15",           "2",       "0", "7",
      "14", "0",         "Header one", "Header two", "Header three", "no sound"};
  for (const Entry& e : entries()) {
    l.push_back(e.title);
    l.push_back(e.file);
  }
  for (const char* tail : {"QUIT", "", "FALSE", "1", "0"}) l.emplace_back(tail);
  return crlfLines(l);
}

// What each new screen shows: a box by its first line, a match display by its highlighted line.
std::vector<std::string> trace(const std::vector<terminal::CellBytes>& frames) {
  const auto boxLine = [](const terminal::CellBytes& f, std::string_view start) -> std::string {
    for (int r = 1; r <= 24; ++r) {
      const std::string row = rowText(f, r);
      const std::size_t at = row.find(start);
      if (at != std::string::npos) {
        return std::string(start) +
               trimmed(row.substr(at + start.size(), row.find(BOX_SIDE, at) - at - start.size()));
      }
    }
    return {};
  };
  std::vector<std::string> seen;
  for (const terminal::CellBytes& f : frames) {
    std::string label = boxLine(f, "Match found in ");
    if (label.empty()) label = boxLine(f, "Searching ");
    const std::string status = trimmed(rowText(f, 25));
    if (label.empty() && status == PROMPT) {
      for (int r = 1; r <= 24; ++r) {
        if (cellAttribute(f, 1, r) == HIGHLIGHT) label = "show " + trimmed(rowText(f, r));
      }
    }
    if (label.empty() && status == NOTHING_FOUND) label = "Nothing found.";
    if (!label.empty() && (seen.empty() || seen.back() != label)) seen.push_back(label);
  }
  return seen;
}

struct AnswerCase {
  const char* name;
  std::string phrase;
  std::function<void(ScriptedTerminal&)> boxes;
  std::vector<std::string> trace;
  int currentChapter;
  int menuSelection;
  friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

template <class Row>
class BookSearch : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    for (const Entry& e : entries()) {
      if (!e.contents.empty()) s.dir.write(e.file, e.contents);
    }
    s.dir.write("book.cfg", bookText());
    inFolder = std::make_unique<WorkingFolder>(s.dir.path());
    p = &s.build();
    p->loadConfig("book.cfg");
    ASSERT_EQ(p->book.chapterCount, LAST_ENTRY + 1);
    s.terminal.keepFrames = true;
    s.terminal.mouseMove(41, 13);
  }
  // The viewer on the Edge chapter, the menu's bar elsewhere; G and the phrase.
  void search(const std::string& phrase, const std::function<void(ScriptedTerminal&)>& boxes) {
    p->viewer.currentChapter = EDGE;
    p->toolkit.boxes.menuSelection = 3;
    type(s.terminal, {"g"});
    for (const char c : phrase) type(s.terminal, {std::string(1, c)});
    type(s.terminal, {"\r"});
    boxes(s.terminal);
    p->viewer.openChapter("EDGE.TXT");
  }
  Scenario s;
  shell::Program* p = nullptr;
  std::unique_ptr<WorkingFolder> inFolder;
};

// Each chapter after One that is searched, answered with C where a box comes.
const std::vector<std::string> AFTER_ONE = {"Searching Scrambled", "Match found in Scrambled",
                                            "Searching Cut",       "Searching Edge",
                                            "Match found in Edge", "Searching Plain"};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class GlobalSearchAnswers : public BookSearch<AnswerCase> {};

TEST_P(GlobalSearchAnswers, LeaveTheViewerWithEsc) {
  const AnswerCase& c = GetParam();
  search(c.phrase, c.boxes);
  EXPECT_TRUE(s.terminal.scriptEmpty());
  EXPECT_EQ(trace(s.terminal.frames), c.trace);
  EXPECT_EQ(p->viewer.currentChapter, c.currentChapter);
  EXPECT_EQ(p->toolkit.boxes.menuSelection, c.menuSelection);
  EXPECT_FALSE(p->window.chapterFile().isOpen());
  EXPECT_EQ(p->toolkit.screens.screenDepth(), 0);
}

const std::vector<AnswerCase>& answerCases() {
  static const std::vector<AnswerCase> cases = {
      {"ContinueEverywhere", "needle",
       [](auto& t) {
         type(t, {"c", "C", "c"});
       },
       joined({"Searching One", "Match found in One"}, AFTER_ONE), LAST_ENTRY, 3},
      {"LowerQAbandons",
       "needle",
       [](auto& t) { type(t, {"q"}); },
       {"Searching One", "Match found in One"},
       EDGE,
       EDGE},
      {"CapitalQAbandons",
       "needle",
       [](auto& t) { type(t, {"Q"}); },
       {"Searching One", "Match found in One"},
       EDGE,
       EDGE},
      {"EscAbandons",
       "needle",
       [](auto& t) { type(t, {"\x1b"}); },
       {"Searching One", "Match found in One"},
       EDGE,
       EDGE},
      {"RightButtonShows", "needle",
       [](auto& t) {
         rightClick(t);
         type(t, {"x", "c", "c"});
       },
       joined({"Searching One", "Match found in One", "show a needle here"}, AFTER_ONE), LAST_ENTRY,
       3},
      {"SStepsToNothingFound", "needle",
       [](auto& t) {
         type(t, {"s", "\r", "\r", "x", "c", "c"});
       },
       joined({"Searching One", "Match found in One", "show a needle here", "show NEEDLE again",
               "Nothing found."},
              AFTER_ONE),
       LAST_ENTRY, 3},
      {"MarkerLineNeverMatches",
       "xjjx",
       [](auto& t) { type(t, {"c"}); },
       {"Searching One", "Searching Scrambled", "Searching Cut", "Searching Edge",
        "Searching Plain", "Match found in Plain"},
       LAST_ENTRY,
       3},
  };
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Book, GlobalSearchAnswers, ::testing::ValuesIn(answerCases()),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Chapters are read ahead of their boxes: one that changes while its box is up is found afresh when
// shown, and one that is gone shows nothing.
struct ChangeCase {
  const char* name;
  std::string contents;  // none: One is removed
  std::vector<std::string> keys;
  std::vector<std::string> trace;
};

class ChangedUnderTheBox : public BookSearch<ChangeCase> {};

TEST_P(ChangedUnderTheBox, IsReadAfreshWhenShown) {
  const ChangeCase& c = GetParam();
  bool changed = false;
  // Asked at every read of the keyboard, so once the box is up.
  s.terminal.breakWhen(SIGTERM, [&] {
    if (!changed && frameShows(s.terminal.screen, "Match found in One")) {
      changed = true;
      const std::string one = s.dir.file("ONE.TXT");
      if (c.contents.empty()) {
        std::filesystem::remove(one);
      } else {
        s.dir.write("ONE.TXT", c.contents);
      }
    }
    return false;
  });
  search("needle", [&](auto& t) { type(t, c.keys); });
  EXPECT_TRUE(changed);
  EXPECT_TRUE(s.terminal.scriptEmpty());
  EXPECT_EQ(trace(s.terminal.frames), c.trace);
  EXPECT_FALSE(p->window.chapterFile().isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Book, ChangedUnderTheBox,
    ::testing::Values(ChangeCase{"removed",
                                 "",
                                 {"s", "c", "c"},
                                 joined({"Searching One", "Match found in One"}, AFTER_ONE)},
                      ChangeCase{"rewritten",
                                 crlfLines({"new", "lines", "new needle"}),
                                 {"s", "\r", "x", "c", "c"},
                                 joined({"Searching One", "Match found in One", "show new needle",
                                         "Nothing found."},
                                        AFTER_ONE)}),
    RowName());

TEST(GlobalSearchEmptyPhrase, EnterKeepsTheViewerEscClosesIt) {
  struct Case {
    const char* endKey;
    std::vector<std::string> after;
    int currentLine;
  };
  // In a book: a file alone has no book to search.
  const std::string book = plainBook({{"Chapter", "CHAPTER.TXT"}});
  for (const Case& c : {Case{"\r", {"\x1b[B", "\x1b"}, 25}, Case{"\x1b", {}, 24}}) {
    SCOPED_TRACE(c.currentLine);
    Scenario s;
    s.dir.write("CHAPTER.TXT", numberedLines(100));
    s.dir.write("book.cfg", book);
    s.terminal.keepFrames = true;
    type(s.terminal, {"\r", "g", c.endKey});
    type(s.terminal, c.after);
    type(s.terminal, {"\x1b", "y"});  // the menu is back: Quit? (y/n)
    ASSERT_EQ(s.run({}), 0);
    EXPECT_TRUE(s.terminal.scriptEmpty());
    EXPECT_EQ(s.program->window.currentLine(), c.currentLine);
  }
}

// A file alone has no book to search: G goes to its end and g to its start, and no phrase is
// asked for.
TEST(GlobalSearchSingleFile, GAndgAreTheEndsInstead) {
  for (const auto& [keys, line] :
       {std::pair<std::vector<std::string>, int>{{"G"}, 100}, {{"G", "g"}, 24}}) {
    SCOPED_TRACE(line);
    Scenario s;
    s.dir.write("chapter.txt", numberedLines(100));
    s.terminal.keepFrames = true;
    type(s.terminal, keys);
    type(s.terminal, {"\x1b"});
    ASSERT_EQ(s.run({"chapter.txt"}), 0);
    EXPECT_TRUE(s.terminal.scriptEmpty());
    EXPECT_EQ(s.program->window.currentLine(), line);
    for (const terminal::CellBytes& f : s.terminal.frames) {
      EXPECT_FALSE(frameShows(f, "What are you looking for?"));
    }
  }
}

// Chapters of Linux text are searched on whole styled lines, their escapes no text; a code page
// 437 chapter with CR LF line ends keeps its escape bytes as text.
TEST(GlobalSearchTest, LinuxTextChaptersOnWholeStyledLines) {
  Scenario s;
  const std::string split = "a \x1b[1mnee\x1b[0mdle here";
  s.dir.write("COLOUR.TXT", "first\n" + split + "\n");
  s.dir.write("BYTES.TXT", crlfLines({"first", split}));
  std::string tall;
  for (int i = 1; i <= 20; ++i) {
    tall += (i == 12 ? std::string(250, '.') + "needle" : "line " + std::to_string(i)) + "\n";
  }
  s.dir.write("LONG.TXT", tall);
  s.dir.write("book.cfg",
              plainBook({{"Colour", "COLOUR.TXT"}, {"Bytes", "BYTES.TXT"}, {"Long", "LONG.TXT"}}));
  const WorkingFolder inFolder(s.dir.path());
  shell::Program& p = s.build();
  p.loadConfig("book.cfg");
  s.terminal.keepFrames = true;
  p.viewer.currentChapter = 1;
  type(s.terminal, {"g", "n", "e", "e", "d", "l", "e", "\r", "c", "s", "x"});
  p.viewer.openChapter("COLOUR.TXT");
  EXPECT_TRUE(s.terminal.scriptEmpty());
  EXPECT_EQ(trace(s.terminal.frames),
            (std::vector<std::string>{"Searching Colour", "Match found in Colour",
                                      "Searching Bytes", "Searching Long", "Match found in Long",
                                      "show " + std::string(13, '.') + "needle"}));
}

// Compressed chapters are searched in what they hold, as the viewer shows it, and a match in one
// is shown from what it holds. A damaged stream is searched as far as it came, without a box.
TEST(GlobalSearchTest, CompressedChaptersInWhatTheyHold) {
  Scenario s;
  std::string lines;
  for (int i = 1; lines.size() < std::size_t{200} << 10U; ++i) {
    lines += "line " + std::to_string(i) + "\n";
  }
  const std::string beforeTheCut = compressed(Compressor::Gzip, "a needle\n" + lines);
  const std::string pastTheCut = compressed(Compressor::Gzip, lines + "a needle\n");
  s.dir.write("GZ.TXT",
              compressed(Compressor::Gzip, "alpha\na \x1b[1mnee\x1b[0mdle in gzip\nomega\n"));
  s.dir.write("XZ.TXT", compressed(Compressor::Xz, lines + "the xz needle\r\n"));
  s.dir.write("FAR.TXT", compressed(Compressor::Zstd, lines + "the needle far\n"));
  s.dir.write("CUT.TXT", beforeTheCut.substr(0, beforeTheCut.size() / 2));
  s.dir.write("LOST.TXT", pastTheCut.substr(0, pastTheCut.size() / 2));
  s.dir.write("PLAIN.TXT", "plain needle\n");
  s.dir.write("book.cfg", plainBook({{"Gzip", "GZ.TXT"},
                                     {"Xz", "XZ.TXT"},
                                     {"Far", "FAR.TXT"},
                                     {"Cut", "CUT.TXT"},
                                     {"Lost", "LOST.TXT"},
                                     {"Plain", "PLAIN.TXT"}}));
  const WorkingFolder inFolder(s.dir.path());
  shell::Program& p = s.build();
  p.loadConfig("book.cfg");
  s.terminal.keepFrames = true;
  p.viewer.currentChapter = 1;
  type(s.terminal, {"g", "n", "e", "e", "d", "l", "e", "\r", "s", "x", "c", "s", "x", "c", "c"});
  p.viewer.openChapter("GZ.TXT");
  EXPECT_TRUE(s.terminal.scriptEmpty());
  EXPECT_EQ(trace(s.terminal.frames),
            (std::vector<std::string>{"Searching Gzip", "Match found in Gzip",
                                      "show a needle in gzip", "Searching Xz", "Match found in Xz",
                                      "Searching Far", "Match found in Far", "show the needle far",
                                      "Searching Cut", "Match found in Cut", "Searching Lost",
                                      "Searching Plain", "Match found in Plain"}));
  EXPECT_FALSE(p.window.chapterFile().isOpen());
  EXPECT_EQ(p.toolkit.screens.screenDepth(), 0);
}

// A chapter that holds far more than any search could read (frames of 8 MiB each, one after the
// other, 32 GiB in all) is read on a reader thread: a break ends the program, and Q at an earlier
// match stops that reader, each within a moment.
TEST(GlobalSearchTest, AnEndlessCompressedChapterStaysStoppable) {
  std::string yes;
  for (int i = 0; i < (4 << 20); ++i) yes += "y\n";
  const std::string frame = compressed(Compressor::Zstd, yes);
  std::string bomb;
  for (int i = 0; i < 4096; ++i) bomb += frame;
  struct Case {
    const char* name;
    std::string key;  // at the first match
    int signal;       // the break that ends the program, or none
  };
  for (const Case& c : {Case{"a break", "c", SIGTERM}, Case{"Q at an earlier match", "q", 0}}) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.dir.write("ONE.TXT", "a needle\n");
    s.dir.write("BOMB.TXT", bomb);
    s.dir.write("book.cfg", plainBook({{"One", "ONE.TXT"}, {"Bomb", "BOMB.TXT"}}));
    const WorkingFolder inFolder(s.dir.path());
    shell::Program& p = s.build();
    p.loadConfig("book.cfg");
    if (c.signal != 0) {
      s.terminal.breakWhen(c.signal,
                           [&s] { return frameShows(s.terminal.screen, "Searching Bomb"); });
    }
    p.viewer.currentChapter = 1;
    type(s.terminal, {"n", "e", "e", "d", "l", "e", "\r", c.key});
    const auto started = std::chrono::steady_clock::now();
    int signal = 0;
    try {
      p.viewer.search.globalSearch();
    } catch (const toolkit::ProgramEnd& end) {
      signal = end.signal;
    }
    EXPECT_EQ(signal, c.signal);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  }
}

// A book of files, `quire a.gz b.txt`: each file searched as it reads.
TEST(GlobalSearchTest, ABookOfCompressedFiles) {
  Scenario s;
  s.dir.write("a.gz", compressed(Compressor::Gzip, "first\nneedle in a\n"));
  s.dir.write("b.txt", "needle in b\n");
  s.dir.write("c.xz", compressed(Compressor::Xz, "no such word\n"));
  s.terminal.keepFrames = true;
  type(s.terminal, {"\r", "g", "n", "e", "e", "d", "l", "e", "\r", "c", "s", "x"});
  type(s.terminal, {"\x1b", "y"});  // the search has left the viewer: Quit? (y/n)
  ASSERT_EQ(s.run({"a.gz", "b.txt", "c.xz"}), 0);
  EXPECT_TRUE(s.terminal.scriptEmpty());
  EXPECT_EQ(
      trace(s.terminal.frames),
      (std::vector<std::string>{"Searching a.gz", "Match found in a.gz", "Searching b.txt",
                                "Match found in b.txt", "show needle in b", "Searching c.xz"}));
}

}  // namespace
}  // namespace quire::testing
