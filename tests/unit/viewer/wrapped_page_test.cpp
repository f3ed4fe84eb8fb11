// Pages of Linux text whose long lines wrap: which rows each move shows, and in which colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "book/book_config.h"
#include "launcher/launcher.h"
#include "support/doubles.h"
#include "support/files.h"
#include "viewer/commands.h"
#include "viewer/page_moves.h"
#include "viewer/viewer.h"

namespace quire::viewer {
namespace {

using testing::cellAttribute;
using testing::cellChar;
using testing::rowText;

constexpr std::size_t WIDTH = text::WRAP_COLUMNS;

// Runs nothing: no chapter here is a program.
class NoRunner final : public programs::ProcessRunner {
 public:
  int run(const std::string& /*path*/, std::span<const std::string> /*arguments*/,
          const programs::RunOptions& /*options*/) override {
    return ENOENT;
  }
  [[nodiscard]] std::string environment(std::string_view /*name*/) const override { return {}; }
};

// A line of `rows` rows, each starting with its label "line.row" and filled to the edge but the
// last; `beyond` cells more than the window keeps make a line cut at the bound.
std::string wrappedLine(int line, int rows, std::size_t beyond = 0) {
  std::string text;
  for (int row = 0; row < rows; ++row) {
    std::string part = std::to_string(line) + "." + std::to_string(row);
    if (row + 1 < rows || beyond > 0) part.resize(WIDTH, '-');
    text += part;
  }
  return text + std::string(beyond, '=');
}

// A chapter of LF lines, each of the rows given (8, cut at the bound, when negative); and every
// row's label, in order, and whether its line goes on after it.
struct Chapter {
  std::string text;
  std::vector<std::string> rows;
  std::vector<bool> goesOn;
};
Chapter chapterOf(const std::vector<int>& rowsOfLines) {
  Chapter c;
  for (std::size_t i = 0; i < rowsOfLines.size(); ++i) {
    const int line = static_cast<int>(i) + 1;
    const int rows = rowsOfLines[i] < 0 ? static_cast<int>(text::MAX_WRAP_ROWS) : rowsOfLines[i];
    c.text += wrappedLine(line, rows, rowsOfLines[i] < 0 ? 100 : 0) + "\n";
    for (int row = 0; row < rows; ++row) {
      c.rows.push_back(std::to_string(line) + "." + std::to_string(row));
      c.goesOn.push_back(row + 1 < rows || rowsOfLines[i] < 0);
    }
  }
  return c;
}

struct WrappedPage : ::testing::Test {
  testing::TempDir dir;
  testing::VirtualClock clock;
  testing::ScriptedTerminal terminal{clock};
  testing::RecordingTone tone{clock};
  toolkit::Toolkit kit{{terminal, clock, tone, true}};
  book::BookConfig book;
  NoRunner runner;
  launcher::Launcher launcher{kit, runner, book};
  testing::FakePrinter printer;
  LineWindow window{kit, book.resumePending};
  Viewer viewer{kit, window, launcher, book, printer};
  CommandContext context{viewer, kit, window};
  Chapter chapter;

  void open(const Chapter& c) {
    chapter = c;
    ASSERT_FALSE(window.chapterFile().open(dir.write("chapter.txt", c.text)).failed());
    window.takeSlots();
    window.loadFromStart();
    window.landOnStart();
    kit.console.setWindow(1, 1, 80, PAGE_ROWS);
    viewer.redrawPage();
  }
  // A move as the viewer's loop makes it: the page drawn, then the slide it asks for.
  void move(void (*command)(CommandContext&)) {
    command(context);
    viewer.redrawPage();
    if (window.slideForwardDue()) window.slideForward();
    if (window.slideBackDue()) window.slideBack();
  }
  [[nodiscard]] std::string label(int row) const {
    const std::string text = rowText(kit.console.cellBuffer(), row);
    return text.substr(0, text.find_first_of("- "));
  }
  // Where the page starts among the chapter's rows; fails unless its 24 rows follow on from
  // there, each marked where its line goes on.
  [[nodiscard]] int pageStart() const {
    const auto first = std::find(chapter.rows.begin(), chapter.rows.end(), label(1));
    EXPECT_NE(first, chapter.rows.end()) << "row 1: " << label(1);
    if (first == chapter.rows.end()) return -1;
    const auto start = static_cast<int>(first - chapter.rows.begin());
    for (int r = 1; r <= PAGE_ROWS; ++r) {
      const auto at = static_cast<std::size_t>(start + r - 1);
      if (at >= chapter.rows.size()) {
        EXPECT_EQ(label(r), "") << "row " << r << " past the text";
        continue;
      }
      EXPECT_EQ(label(r), chapter.rows[at]) << "row " << r;
      EXPECT_EQ(cellChar(kit.console.cellBuffer(), 80, r) == 0xAF, chapter.goesOn[at])
          << "row " << r;
    }
    return start;
  }
};

// Lines 1 to 40: one row each but for line 2 (3 rows), 11 (8, cut at the bound), 14 (3) and 21
// (2). The first page ends within line 14.
const std::vector<int> MIXED = {1, 3, 1, 1, 1, 1, 1, 1, 1, 1, -1, 1, 1, 3, 1, 1, 1, 1, 1, 1,
                                2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1, 1, 1, 1, 1, 1, 1, 1, 1};

TEST_F(WrappedPage, EachMoveShowsTheRowsItShould) {
  struct Case {
    const char* name;
    std::vector<void (*)(CommandContext&)> moves;
    std::string top;     // the label on row 1
    std::string bottom;  // on row 24
    text::LineNumber line;
  };
  const Case cases[] = {
      {"the first page, from line 1, cut within line 14", {}, "1.0", "14.1", 14},
      {"down: line 15 ends the page, line 2 cut at the top", {&lineDown}, "2.1", "15.0", 15},
      {"down and up: the first page again", {&lineDown, &lineUp}, "1.0", "14.1", 14},
      {"up at the first page", {&lineUp}, "1.0", "14.1", 14},
      {"page down: line 14 tops the page whole", {&pageDown}, "14.0", "34.0", 34},
      {"page down twice: the last page", {&pageDown, &pageDown}, "18.0", "40.0", 40},
      {"page down and up: the first page", {&pageDown, &pageUp}, "1.0", "14.1", 14},
      {"end", {&lastPage}, "18.0", "40.0", 40},
      {"end, page up: line 18 ends the page", {&lastPage, &pageUp}, "4.0", "18.0", 18},
      {"end, page up twice: the first page", {&lastPage, &pageUp, &pageUp}, "1.0", "14.1", 14},
      {"end, up: line 39 ends the page", {&lastPage, &lineUp}, "17.0", "39.0", 39},
      {"end, home", {&lastPage, &firstPage}, "1.0", "14.1", 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(chapterOf(MIXED));
    for (const auto m : c.moves) move(m);
    (void)pageStart();
    EXPECT_EQ(label(1), c.top);
    EXPECT_EQ(label(PAGE_ROWS), c.bottom);
    EXPECT_EQ(window.currentLine(), c.line);
    window.chapterFile().close();
  }
}

// A last line that begins on the first page but ends past it: End and Down show its end.
TEST_F(WrappedPage, ALastLineCutByTheFirstPageIsShownToItsEnd) {
  std::vector<int> lines(20, 1);
  lines.push_back(8);
  for (const auto m : {&lastPage, &lineDown, &pageDown}) {
    SCOPED_TRACE(m == &lastPage ? "end" : m == &lineDown ? "down" : "page down");
    open(chapterOf(lines));
    EXPECT_EQ(label(PAGE_ROWS), "21.3");
    move(m);
    EXPECT_EQ(label(1), "5.0");
    EXPECT_EQ(label(PAGE_ROWS), "21.7");
    (void)pageStart();
    move(&lineUp);
    EXPECT_EQ(label(1), "1.0") << "up goes back to the first page";
    window.chapterFile().close();
  }
}

// Page after page down through slides of the window and back: no row is ever skipped, and as
// many pages up come back to the first page exactly.
TEST_F(WrappedPage, PagesDownAndUpThroughSlides) {
  std::vector<int> lines;
  for (int i = 1; i <= 900; ++i) lines.push_back(i % 3 == 0 ? 3 : i % 7 == 0 ? -1 : 1);
  open(chapterOf(lines));
  const std::string firstBottom = label(PAGE_ROWS);
  int start = pageStart();
  for (int pages = 1; window.currentLine() < 900; ++pages) {
    ASSERT_LT(pages, 200);
    const int before = start;
    move(&pageDown);
    start = pageStart();
    // The last row seen stays on the page, with the whole of its line.
    EXPECT_GT(start, before) << "page " << pages;
    EXPECT_LE(start, before + PAGE_ROWS - 1) << "a row skipped at page " << pages;
  }
  EXPECT_TRUE(window.hasEarlierLines());
  EXPECT_EQ(label(PAGE_ROWS), chapter.rows.back());
  for (int pages = 1; start > 0; ++pages) {
    ASSERT_LT(pages, 200);
    const int before = start;
    move(&pageUp);
    start = pageStart();
    EXPECT_LT(start, before) << "page " << pages << " up";
    EXPECT_GE(start + PAGE_ROWS, before) << "a row skipped at page " << pages << " up";
  }
  EXPECT_EQ(label(PAGE_ROWS), firstBottom);
  EXPECT_FALSE(window.hasEarlierLines());
  EXPECT_TRUE(window.pageAtStart());
}

// Own colours follow the book's text colours; a line's own colours stay; the mark is in the
// chapter's highlight colours.
TEST_F(WrappedPage, CellsAreDrawnInTheirColours) {
  kit.colours.textFg = 7;
  kit.colours.textBg = 1;
  kit.colours.highlightFg = 14;
  kit.colours.highlightBg = 4;
  kit.console.setTextColour(7);
  kit.console.setBackground(1);
  open({"\x1b[31mred\x1b[0m plain \x1b[1mbold\x1b[0m\n" + std::string(100, 'x') + "\n", {}, {}});
  kit.console.present();
  const auto attribute = [&](int column, int row) {
    return cellAttribute(terminal.screen, column, row);
  };
  EXPECT_EQ(rowText(terminal.screen, 1).substr(0, 14), "red plain bold");
  EXPECT_EQ(attribute(1, 1), 0x14) << "red on the chapter's blue";
  EXPECT_EQ(attribute(5, 1), 0x17) << "the chapter's own colours";
  EXPECT_EQ(attribute(11, 1), 0x1F) << "bold: the bright form of the text colour";
  EXPECT_EQ(cellChar(terminal.screen, 80, 2), 0xAF);
  EXPECT_EQ(attribute(80, 2), 0x4E) << "the mark in the highlight colours";
  EXPECT_EQ(attribute(1, 3), 0x17);
  // The colour keys recolour the chapter's own text, never what the line coloured itself.
  kit.console.setTextColour(2);
  kit.console.setBackground(0);
  viewer.redrawPage();
  kit.console.present();
  EXPECT_EQ(attribute(1, 1), 0x04);
  EXPECT_EQ(attribute(5, 1), 0x02);
  EXPECT_EQ(attribute(11, 1), 0x0A);
}

// A code page 437 chapter with CR LF line ends is cut at 79 cells as ever, and takes no block
// for styled lines.
TEST_F(WrappedPage, ADosChapterIsNotLinuxText) {
  open({std::string(100, 'x') + "\r\n\x1b[31mred\r\n", {}, {}});
  EXPECT_FALSE(window.linuxText());
  EXPECT_EQ(window.rowsOf(1), 1);
  EXPECT_EQ(rowText(kit.console.cellBuffer(), 1), std::string(79, 'x') + " ");
  EXPECT_EQ(rowText(kit.console.cellBuffer(), 2).substr(0, 6), "\x1b[31mr");
}

}  // namespace
}  // namespace quire::viewer
