// The book: its configuration file read and written back, the chapter picker and the main menu.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>

#include "base/file_replacer.h"
#include "support/rows.h"
#include "support/scenario.h"

namespace quire::testing {
namespace {

// A book file's lines: header fields, entries (the QUIT entry added last), resume lines.
struct BookText {
  // Title and file name pairs. The closing entry is not among them: a text with n pairs is read as
  // a list of n + 1 entries.
  std::vector<std::pair<std::string, std::string>> entries;
  std::string notice = "N";
  std::string sound = "no sound";
  std::string resume = "TRUE";
  std::string lastChapter = "1";
  std::string line = "0";
  std::vector<std::string> headers = {"Header one", "Header two", "Header three"};
  // Builds the lines in file order: 0 the notice, 1 the title, 2 to 9 the colours, 10 to 12 the
  // headers, 13 the sound, then two lines for an entry, and the three resume lines last. The tests
  // reach into the result by these indexes, so a change of order here breaks them.
  [[nodiscard]] std::vector<std::string> lines() const {
    // The eight numbers are the colours in the order text, box and highlight, foreground before
    // background, then frame and shadow. The picker tests rely on them: box 15 on 2 shows as
    // attribute 0x2F, highlight 0 on 7 as 0x70.
    std::vector<std::string> l = {notice, "The Title", "15", "1", "15", "2", "0", "7", "14", "0"};
    l.insert(l.end(), headers.begin(), headers.end());
    l.push_back(sound);
    for (const auto& [title, file] : entries) {
      l.push_back(title);
      l.push_back(file);
    }
    // QUIT with an empty file name is what ends the list; the resume lines can be found only after
    // it.
    l.emplace_back("QUIT");
    l.emplace_back("");
    l.push_back(resume);
    l.push_back(lastChapter);
    l.push_back(line);
    return l;
  }
  [[nodiscard]] std::string text() const { return crlfLines(lines()); }
};

// Gives n chapters numbered from 1, the second being "Chapter 2" in CH2.TXT. With the closing QUIT
// the book then counts n + 1 entries.
BookText chapters(int n) {
  BookText b;
  for (int i = 1; i <= n; ++i) {
    b.entries.emplace_back("Chapter " + std::to_string(i), "CH" + std::to_string(i) + ".TXT");
  }
  return b;
}

// The file read into a record and written back from it.
struct BookFileTest : ::testing::Test {
  TempDir dir;
  // Remembers between read and write where the book came from and how it was encoded: write is
  // handed the record but no path, so a read has to come first.
  book::BookFile file;
  book::BookConfig book;
  // Writes the same file name on each call, so one test can load several texts in turn. A failed
  // assertion in here ends this helper, not the test that called it.
  void load(const std::string& text) {
    ASSERT_FALSE(file.read(dir.write("book.cfg", text), book).failed());
  }
};

// Each row changes a single line of an otherwise plain book, so a wrong value points at the
// reading of that line. The flag words are compared with their case: y is not Y, and true is not
// TRUE.
TEST_F(BookFileTest, ReadingTheFields) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::function<void(const book::BookConfig&)> check;
  };
  const BookText plain = chapters(2);
  // Works on a copy of the lines, so that the rows do not add up their changes.
  const auto with = [&](std::size_t index, std::string value) {
    std::vector<std::string> l = plain.lines();
    l[index] = std::move(value);
    return l;
  };
  const std::size_t RESUME = 20, LAST = 21, LINE = 22;
  const Case cases[] = {
      {"Y", with(0, "Y"), [](auto& q) { EXPECT_TRUE(q.noticeOnExit); }},
      {"y", with(0, "y"), [](auto& q) { EXPECT_FALSE(q.noticeOnExit); }},
      {"no sound", with(13, "no sound"), [](auto& q) { EXPECT_FALSE(q.soundOn); }},
      {"No sound", with(13, "No sound"), [](auto& q) { EXPECT_TRUE(q.soundOn); }},
      {"TRUE", with(RESUME, "TRUE"),
       [](auto& q) { EXPECT_TRUE(q.resumeEnabled && q.resumePending); }},
      {"true", with(RESUME, "true"),
       [](auto& q) { EXPECT_FALSE(q.resumeEnabled || q.resumePending); }},
      {"40-character title", with(14, std::string(40, 't')),
       [](auto& q) {
         // The title is cut from 40 to 35 characters, and the width is measured after the cut.
         EXPECT_EQ(q.chapter(1).title.view(), std::string(35, 't'));
         EXPECT_EQ(q.titleWidth, 35);
       }},
      {"lastChapter 257", with(LAST, "257"), [](auto& q) { EXPECT_EQ(q.lastChapter, 1); }},
      {"negative line", with(LINE, "-42"), [](auto& q) { EXPECT_EQ(q.resumeLine, -42); }},
      {"colours as numbers", with(2, "  271 trailing words"),
       [](auto& q) { EXPECT_EQ(q.colours.textFg, 271); }},
      {"not a number", with(3, "x12"), [](auto& q) { EXPECT_EQ(q.colours.textBg, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same record is read into again for the next row, so a field left over from an earlier
    // row would show up here.
    load(crlfLines(c.lines));
    c.check(book);
  }
}

// An entry ends the list when its title is exactly QUIT and its file name is empty. The rows
// before the end miss one or the other: Quit differs in case, NOTQUIT.TXT is a file name, and
// Empty has another title.
TEST_F(BookFileTest, TheListEndsAtTheFirstQuitEntryWithoutAFile) {
  BookText b;
  b.entries = {{"Quit", ""}, {"quit smoking", "SMOKE.TXT"}, {"QUIT", "NOTQUIT.TXT"}, {"Empty", ""}};
  load(b.text());
  EXPECT_EQ(book.chapterCount, 5);
  EXPECT_EQ(book.chapter(3).fileName.view(), "NOTQUIT.TXT");
  EXPECT_TRUE(book.chapter(5).endsList());
  // The fields behind the list come out right only if the reader stopped at the fifth entry and
  // took the very next lines for them.
  EXPECT_EQ(book.lastChapter, 1);
  EXPECT_TRUE(book.resumeEnabled);
}

TEST_F(BookFileTest, NumberLinesSkipEmptyLinesInFront) {
  // An extra empty line before a number is passed over; an empty number line takes the next
  // line's number and every later field is read one line late.
  std::vector<std::string> l = chapters(1).lines();
  // The empty line goes in front of textFg's 15, the first of the numbers.
  l.insert(l.begin() + 2, "");
  load(crlfLines(l));
  EXPECT_EQ(book.colours.textFg, 15);
  EXPECT_EQ(book.colours.shadowColour, 0);
  EXPECT_EQ(book.headerLines[0].view(), "Header one");

  l = chapters(1).lines();
  l[2] = "";  // textFg's line left empty
  load(crlfLines(l));
  // The empty line is skipped, so textFg takes textBg's 1 and the later numbers move up by one.
  // The last colour is left with "Header one", and the headers begin with the second.
  EXPECT_EQ(book.colours.textFg, 1);
  EXPECT_EQ(book.colours.shadowColour, 0) << "read from the first header line: no number";
  EXPECT_EQ(book.headerLines[0].view(), "Header two");
}

TEST_F(BookFileTest, FilesThatDoNotFollowTheFormat) {
  struct Case {
    const char* name;
    std::string text;
    // The entries expected, the closing QUIT included; 0 where the row leaves the number open and
    // just the bounds are checked.
    int count;
    bool cut = true;  // the list did not end: our QUIT closes it
  };
  BookText noQuit = chapters(3);
  std::vector<std::string> l = noQuit.lines();
  l.resize(l.size() - 5);  // no QUIT entry, no resume lines: the file ends in the list
  // With its QUIT this book has 151 entries, while the table holds 101. The last place in the
  // table goes to the closing entry, so 100 chapters remain.
  BookText many = chapters(150);
  many.entries[100].first = std::string(30, 'w');  // the 101st, which QUIT takes the place of
  std::string truncated = chapters(4).text();
  // Half of the text ends within the first chapter's title, before any entry is complete.
  truncated.resize(truncated.size() / 2);
  // In the text of five chapters the list starts at byte 89 and TRUE at byte 197. A Ctrl-Z at 200
  // thus falls inside TRUE, after a complete list, while one at 100 falls between the first title
  // and its file name.
  const Case cases[] = {
      {"no QUIT entry", crlfLines(l), 4},
      {"more than 101 entries", many.text(), 101},
      {"truncated", truncated, 0},
      {"empty file", "", 1},
      {"Ctrl-Z after the list", chapters(5).text().insert(200, "\x1a"), 0, false},
      {"Ctrl-Z in the list", chapters(5).text().insert(100, "\x1a"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.text);
    const int count = book.chapterCount;
    if (c.count > 0) {
      EXPECT_EQ(count, c.count);
    }
    // Asserted rather than expected, because the count is used as an index right below.
    ASSERT_GE(count, 1);
    ASSERT_LE(count, 101);
    EXPECT_TRUE(book.chapter(count).endsList());
    // Measures the titles again without the closing entry. In the long book the widest one left is
    // "Chapter 100" with 11 characters; the 30 characters of the entry that QUIT replaced must not
    // count.
    std::size_t width = 1;
    for (int i = 1; i < count; ++i) {
      EXPECT_FALSE(book.chapter(i).endsList()) << i;
      width = std::max(width, book.chapter(i).title.size());
    }
    // QUIT itself is 4 characters wide, which is the least the width can be, even for an empty
    // file.
    EXPECT_EQ(book.titleWidth, std::max<std::size_t>(width, 4))
        << "measured on the list as it ends";
    EXPECT_EQ(book.listCut, c.cut);
    // A book read short is never written back.
    if (c.count != 101) {
      EXPECT_FALSE(book.resumeEnabled);
    }
  }
}

// An error in mid-read has to show in three places: in the returned error, in a record that keeps
// its old values, and in a file object that refuses the write-back. Otherwise a later save could
// put a half-read book over the real one.
TEST_F(BookFileTest, ABookThatCannotBeReadToItsEndIsNoBook) {
  // A regular file whose first read fails: nothing is mapped at address 0.
  book.bookTitle = "as it was";
  const base::FileError error = file.read("/proc/self/mem", book);
  EXPECT_EQ(error.why(), "Input/output error");
  EXPECT_EQ(book.bookTitle.view(), "as it was") << "the book untouched";
  EXPECT_FALSE(file.canWriteBack()) << "nothing to write back";
}

// Seventeen lines are fixed: the notice, the title, eight colours, three headers, the sound and
// three resume lines. The list adds two for an entry, and here it has n chapters, the long title
// and QUIT, so n = 0 gives 17 + 2 * 2 = 21 lines.
TEST_F(BookFileTest, ARoundTripWritesSeventeenPlusTwoNLines) {
  for (const int n : {0, 1, 12, 98}) {
    SCOPED_TRACE(n);
    BookText b = chapters(n);
    // One header to be trimmed, one that is nothing but spaces, and one that is over the 76
    // characters a header keeps.
    b.headers = {" Welcome ", "   ", std::string(80, 'h')};
    b.entries.insert(b.entries.begin(), {std::string(40, 't'), "LONGNAME.TXT"});
    b.lastChapter = "3";
    b.line = "1234";
    const std::string path = dir.write("book.cfg", b.text());
    ASSERT_FALSE(file.read(path, book).failed());
    file.write(book);
    const std::vector<std::string> saved = crlfSplit(slurp(path));
    ASSERT_EQ(saved.size(), 17U + 2U * static_cast<std::size_t>(n + 2));
    EXPECT_EQ(saved[10], "Welcome");
    EXPECT_EQ(saved[11], "");
    EXPECT_EQ(saved[12], std::string(76, 'h'));
    EXPECT_EQ(saved[14], std::string(35, 't'));
    EXPECT_EQ(saved[saved.size() - 3], "TRUE");
    // For n = 0 the list has two entries, yet the 3 comes back: a last chapter beyond the list is
    // written as it was read.
    EXPECT_EQ(saved[saved.size() - 2], "3");
    EXPECT_EQ(saved[saved.size() - 1], "1234");
    // The first save has already trimmed and cut what was too long, so a second round must find
    // nothing more to change, byte for byte.
    const std::string first = slurp(path);
    ASSERT_FALSE(file.read(path, book).failed());
    file.write(book);
    EXPECT_EQ(slurp(path), first) << "a saved book reads back the same";
  }
}

TEST_F(BookFileTest, ABookSavedByALinuxEditorReadsAsItsLinesAndIsWrittenBackCrLf) {
  BookText b = chapters(2);
  b.lastChapter = "2";
  b.line = "40";
  std::string text;
  // Lines end in a bare LF here. The reader takes them like CR LF lines, but the save writes CR LF
  // whatever it has read, so the file must end up equal to b.text().
  for (const std::string& l : b.lines()) text += l + "\n";
  const std::string path = dir.write("book.cfg", text);
  ASSERT_FALSE(file.read(path, book).failed());
  EXPECT_EQ(book.chapter(2).title.view(), "Chapter 2");
  EXPECT_EQ(book.lastChapter, 2);
  EXPECT_EQ(book.resumeLine, 40);
  file.write(book);
  EXPECT_EQ(slurp(path), b.text());
}

TEST_F(BookFileTest, AUtf8BookReadsAsCellsAndIsWrittenBackInUtf8) {
  struct Case {
    const char* name;
    // The three bytes in front of the text, or none; the save has to keep whichever it was.
    std::string bom;
  };
  for (const Case& c :
       {Case{"without a mark", ""}, Case{"with a byte-order mark", "\xEF\xBB\xBF"}}) {
    SCOPED_TRACE(c.name);
    BookText b = chapters(1);
    b.headers = {"\xE2\x95\x90 Caf\xC3\xA9 \xE2\x95\x90", "5 \xE2\x82\xAC", ""};
    b.entries.emplace_back("\xC2\xBD " + std::string(40, 't'), "caf\xC3\xA9.txt");
    b.line = "12";
    const std::string path = dir.write("book.cfg", c.bom + b.text());
    ASSERT_FALSE(file.read(path, book).failed());
    // In memory the text is one code page 437 byte for a character, as the screen cells need it:
    // the double line becomes CD and the accented e becomes 82.
    EXPECT_EQ(book.headerLines[0].view(), "\xCD Caf\x82 \xCD");
    // The euro sign has no place in code page 437, so the reader puts FE there. The save still has
    // to bring back the euro, which the cells alone could not tell it.
    EXPECT_EQ(book.headerLines[1].view(), "5 \xFE");
    // The limit counts characters and not bytes of the file: the one-half sign, a space and 33
    // letters make 35, although the sign takes two bytes in UTF-8.
    EXPECT_EQ(book.chapter(2).title.view(), "\xAB " + std::string(33, 't')) << "35 characters";
    // Unlike a title, the file name is not turned into code page 437, since its bytes have to
    // match the name in the folder.
    EXPECT_EQ(book.chapter(2).fileName.view(), "caf\xC3\xA9.txt") << "the name on disk";
    book.resumeLine = 40;
    file.write(book);
    b.line = "40";
    // The character without a glyph comes back as written; the title as the book keeps it.
    b.entries.back().first = "\xC2\xBD " + std::string(33, 't');
    EXPECT_EQ(slurp(path), c.bom + b.text());
  }
}

TEST_F(BookFileTest, AUtf8FileNameIsCutAtAWholeCharacterSoTheBookStaysUtf8) {
  // Cut at 12 bytes, the name would end in half a character, and once written back the book
  // would no longer read as UTF-8: its titles would turn to other characters.
  BookText b = chapters(1);
  // Eleven letters and a two-byte character make 13 bytes. The limit of 12 would split that
  // character, so it is dropped whole and 11 bytes remain.
  b.entries.emplace_back("Caf\xC3\xA9", "abcdefghijk\xC3\xB1");
  const std::string path = dir.write("book.cfg", b.text());
  ASSERT_FALSE(file.read(path, book).failed());
  EXPECT_EQ(book.chapter(2).fileName.view(), "abcdefghijk");
  ASSERT_EQ(file.write(book), book::BookFile::WriteBack::Written);

  // A second reader starts without anything remembered from the first, so what it finds comes from
  // the saved bytes alone.
  book::BookFile again;
  book::BookConfig reread;
  ASSERT_FALSE(again.read(path, reread).failed());
  EXPECT_EQ(again.encoding(), text::TextEncoding::Utf8);
  EXPECT_EQ(reread.chapter(2).title.view(), "Caf\x82");
  EXPECT_EQ(again.text(reread), file.text(book));
}

TEST_F(BookFileTest, ABookIsNeverSavedIntoTheOtherEncoding) {
  // The one byte that makes this book code page 437 stands in a colour line, which the save writes
  // back as a number: the rest would then read as UTF-8, and the title as other characters.
  BookText b = chapters(1);
  b.entries.emplace_back("Caf\xC3\xA9", "CH2.TXT");
  std::vector<std::string> lines = b.lines();
  // The line still reads as the number 15, but a lone E9 at its end is not valid UTF-8, so the
  // whole file is taken for code page 437.
  lines[2] += "\xE9";
  const std::string path = dir.write("book.cfg", crlfLines(lines));
  ASSERT_FALSE(file.read(path, book).failed());
  ASSERT_EQ(file.encoding(), text::TextEncoding::Cp437);
  const std::string before = slurp(path);
  book.resumeLine = 40;
  // Written out, that line would be a plain 15 and the last sign of code page 437 would be gone.
  // The bytes C3 A9 in the title would then turn into one character at the next read, so the save
  // is refused.
  EXPECT_EQ(file.write(book), book::BookFile::WriteBack::Kept);
  EXPECT_EQ(slurp(path), before);
}

TEST_F(BookFileTest, ACodePage437BookIsWrittenBackInCodePage437) {
  BookText b = chapters(1);
  // CD followed by a space cannot be UTF-8, which makes this a code page 437 book. Its bytes are
  // already what the cells hold and pass through unchanged.
  b.headers = {"\xCD Caf\x82 \xCD", "", ""};
  const std::string path = dir.write("book.cfg", b.text());
  ASSERT_FALSE(file.read(path, book).failed());
  EXPECT_EQ(book.headerLines[0].view(), "\xCD Caf\x82 \xCD");
  file.write(book);
  EXPECT_EQ(slurp(path), b.text());
}

// How a book lies before it is read, what happens to it while it is open, and what the write-back
// then does and leaves.
struct WriteBackCase {
  const char* name;
  std::function<std::string(const TempDir&)> lay;  // returns the name the book is read by
  // Runs between the read and the write, as another program might change the disk while the reader
  // is in the book.
  std::function<void(const TempDir&)> meanwhile;
  book::BookFile::WriteBack result;
  // Given the bytes as they were before the change, to compare with what is left.
  std::function<void(const TempDir&, const std::string& before)> leaves;
};

// Holds the same three members as BookFileTest, but on the fixture base that hands in a row.
struct WriteBackTest : ::testing::TestWithParam<WriteBackCase> {
  TempDir dir;
  book::BookFile file;
  book::BookConfig book;
};

// The place the book saves: its last line.
std::string savedLine(const std::string& path) {
  return crlfSplit(slurp(path)).back();
}

TEST_P(WriteBackTest, WritingBackNeverRisksTheBookNorAnythingElse) {
  const WriteBackCase& c = GetParam();
  const std::string name = c.lay(dir);
  ASSERT_FALSE(file.read(name, book).failed());
  const std::string before = slurp(name);
  book.resumeLine = 77;
  c.meanwhile(dir);
  // The question asked beforehand must agree with the write that follows: yes for a row that ends
  // in Written, no for Kept and for Replaced.
  EXPECT_EQ(file.canWriteBack(), c.result == book::BookFile::WriteBack::Written);
  EXPECT_EQ(file.write(book), c.result);
  c.leaves(dir, before);
}

const auto NOTHING = [](const TempDir&) {};

INSTANTIATE_TEST_SUITE_P(
    , WriteBackTest,
    ::testing::Values(
        WriteBackCase{"a read-only book is left as it is, by root too",
                      [](const TempDir& d) { return d.write("book.cfg", chapters(3).text()); },
                      [](const TempDir& d) { ::chmod(d.file("book.cfg").c_str(), 0444); },
                      book::BookFile::WriteBack::Kept,
                      [](const TempDir& d, const std::string& before) {
                        EXPECT_EQ(slurp(d.file("book.cfg")), before);
                      }},
        WriteBackCase{"a book in a read-only folder is left as it is, by root too",
                      [](const TempDir& d) {
                        std::filesystem::create_directory(d.file("ro"));
                        return d.write("ro/book.cfg", chapters(3).text());
                      },
                      [](const TempDir& d) { ::chmod(d.file("ro").c_str(), 0555); },
                      book::BookFile::WriteBack::Kept,
                      [](const TempDir& d, const std::string& before) {
                        EXPECT_EQ(slurp(d.file("ro/book.cfg")), before);
                        // One entry in the folder means that no temporary file was left next to
                        // the book. Afterwards the folder gets its write permission back, without
                        // which its content could not be removed.
                        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.file("ro")),
                                                std::filesystem::directory_iterator()),
                                  1);
                        ::chmod(d.file("ro").c_str(), 0755);
                      }},
        WriteBackCase{"a book deleted while open is not made again",
                      [](const TempDir& d) { return d.write("book.cfg", chapters(3).text()); },
                      [](const TempDir& d) { std::filesystem::remove(d.file("book.cfg")); },
                      book::BookFile::WriteBack::Kept,
                      [](const TempDir& d, const std::string&) {
                        EXPECT_FALSE(std::filesystem::exists(d.file("book.cfg")));
                      }},
        WriteBackCase{"a book swapped for a link to another file writes neither",
                      [](const TempDir& d) {
                        d.write("other.txt", "another file");
                        return d.write("book.cfg", chapters(3).text());
                      },
                      [](const TempDir& d) {
                        // The link is made under another name and renamed over the book, so
                        // book.cfg exists at every moment and simply becomes something else. The
                        // write must notice that the name no longer leads to the file that was
                        // read.
                        std::filesystem::create_symlink(d.file("other.txt"), d.file("swap"));
                        std::filesystem::rename(d.file("swap"), d.file("book.cfg"));
                      },
                      book::BookFile::WriteBack::Replaced,
                      [](const TempDir& d, const std::string&) {
                        EXPECT_EQ(slurp(d.file("other.txt")), "another file");
                        EXPECT_TRUE(std::filesystem::is_symlink(d.file("book.cfg")));
                      }},
        WriteBackCase{"through a link the file it names is written, the link and mode kept",
                      [](const TempDir& d) {
                        // The mode 0640 is set on purpose, so that a file newly made with default
                        // permissions would be told apart from the one that kept its own.
                        const std::string target = d.write("real.cfg", chapters(3).text());
                        ::chmod(target.c_str(), 0640);
                        std::filesystem::create_symlink(target, d.file("link.cfg"));
                        return d.file("link.cfg");
                      },
                      NOTHING, book::BookFile::WriteBack::Written,
                      [](const TempDir& d, const std::string&) {
                        EXPECT_TRUE(std::filesystem::is_symlink(d.file("link.cfg")));
                        EXPECT_EQ(savedLine(d.file("real.cfg")), "77");
                        struct stat st {};
                        ::stat(d.file("real.cfg").c_str(), &st);
                        EXPECT_EQ(st.st_mode & 0777, 0640U);
                      }},
        WriteBackCase{"a book with a second name is written under both",
                      [](const TempDir& d) {
                        std::string path = d.write("book.cfg", chapters(3).text());
                        // Both names lead to one file. A save that renamed a new file over
                        // book.cfg would leave again.cfg with the old line, so the new bytes have
                        // to reach the shared file itself.
                        std::filesystem::create_hard_link(path, d.file("again.cfg"));
                        return path;
                      },
                      NOTHING, book::BookFile::WriteBack::Written,
                      [](const TempDir& d, const std::string&) {
                        EXPECT_EQ(savedLine(d.file("book.cfg")), "77");
                        EXPECT_EQ(savedLine(d.file("again.cfg")), "77");
                      }}),
    RowName());

TEST_F(BookFileTest, AWriteThatFailsPartWayLeavesTheBookWholeAndNoLitter) {
  // The disk is full, or the file size limit met: the signal that limit sends is no end either.
  const std::string text = chapters(3).text();
  const std::string path = dir.write("full.cfg", text);
  ASSERT_FALSE(file.read(path, book).failed());
  book.resumeLine = 55;
  // The size limit holds for a whole process and would hit the tests that follow, so it is set in
  // a child. The child has the already read book from the parent's memory.
  const pid_t child = fork();
  if (child == 0) {
    // 64 bytes are less than half of this book, so the write starts and then meets the limit.
    const rlimit small{64, 64};
    setrlimit(RLIMIT_FSIZE, &small);
    // The result travels as the exit code, since a failed check in the child would not reach the
    // parent. _exit skips the destructors, so the child does not remove the temporary folder that
    // the parent still looks into.
    _exit(file.write(book) == book::BookFile::WriteBack::Failed ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Had the limit's signal ended the child, WIFEXITED would be false; a normal exit with 0 shows
  // that the write came back with Failed.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(slurp(path), text);
  // The book is the one entry left, so the partly written file is gone.
  EXPECT_EQ(dir.entries(), 1U);
}

// The book read by the program, its pieces driven directly.
struct BookTest : ::testing::Test {
  Scenario s;
  // Points into the program that s holds, so it is good for as long as s lives. It is set in
  // SetUp, before the body of a test runs.
  shell::Program* p = nullptr;
  void SetUp() override { p = &s.build(); }
  void load(const std::string& text) { p->loadConfig(s.dir.write("book.cfg", text)); }
};

TEST_F(BookTest, TheColoursTheSoundAndTheLineGoWhereTheyAreUsedAndComeBackFromThere) {
  BookText b = chapters(2);
  b.sound = "sound on";
  b.line = "321";
  std::vector<std::string> l = b.lines();
  // The colours become 1 to 8, all different, so that two of them swapped on the way would be
  // noticed.
  for (std::size_t i = 0; i < 8; ++i) l[2 + i] = std::to_string(i + 1);
  load(crlfLines(l));
  ASSERT_TRUE(p->book.configLoaded);
  const toolkit::ColourScheme& c = p->toolkit.colours;
  EXPECT_EQ((std::vector<int>{c.textFg, c.textBg, c.boxFg, c.boxBg, c.highlightFg, c.highlightBg,
                              c.frameColour, c.shadowColour}),
            (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(p->toolkit.sound.soundOn);
  EXPECT_EQ(p->window.currentLine(), 321);

  // As the reader leaves them, not as the book was read.
  p->toolkit.colours.boxBg = 12;
  p->toolkit.sound.soundOn = false;
  p->window.setCurrentLine(654);
  p->saveConfig();
  const std::vector<std::string> saved = crlfSplit(slurp((s.dir.path() / "book.cfg").string()));
  ASSERT_EQ(saved.size(), l.size());
  EXPECT_EQ(saved[5], "12");
  EXPECT_EQ(saved[13], "no sound");
  EXPECT_EQ(saved.back(), "654");
}

// The book holds a 32-bit line; a reader further on in a longer chapter is kept at the furthest.
TEST_F(BookTest, APlacePastTwoToThe31LinesIsSavedAsTheLargestLine) {
  load(chapters(1).text());
  // This is 3221225472, which fits the window's line but not a signed 32-bit number. The save
  // holds it at the largest value instead of letting it wrap to a negative line.
  p->window.setCurrentLine(std::int64_t{3} << 30);
  p->saveConfig();
  EXPECT_EQ(crlfSplit(slurp((s.dir.path() / "book.cfg").string())).back(), "2147483647");
}

// The picker, driven with keys typed one after another.
struct PickerTest : BookTest {
  // Takes the number of entries on the list, QUIT included, and so writes one chapter less.
  void entries(int n) {
    load(chapters(n - 1).text());
    ASSERT_EQ(p->book.chapterCount, n);
  }
  // Only queues the keys; they are read once pick runs. The gap keeps an Esc apart from the key
  // after it, as the two together could be taken for an Alt key.
  void type(const std::vector<std::string>& keys) {
    for (const std::string& k : keys) s.terminal.after(60).bytes(k);
  }
  // The picker starts from this number and leaves its answer in it, counted from 1. Two picks in a
  // row go on from one another unless a test sets it again.
  std::int16_t& selection() { return p->toolkit.boxes.menuSelection; }
  // Returns when a key or click ends the picker, so that key has to be queued beforehand. Frames
  // are kept from here on and add up over several picks.
  void pick() {
    s.terminal.keepFrames = true;
    p->menu.picker.chapterPicker();
  }
};

const std::string UP = "\x1b[A", DOWN = "\x1b[B", PGUP = "\x1b[5~", PGDN = "\x1b[6~";

TEST_F(PickerTest, ShortListWrapsLongListDoesNot) {
  entries(12);
  selection() = 1;
  type({UP, "\r"});
  pick();
  EXPECT_EQ(selection(), 12);
  // Starts on entry 12, where the pick before has left the bar, and wraps forward to 1.
  type({DOWN, "\r"});
  pick();
  EXPECT_EQ(selection(), 1);

  // With 13 entries the list counts as a long one, and both ends hold the bar.
  entries(13);
  selection() = 1;
  type({UP, "\r"});
  pick();
  EXPECT_EQ(selection(), 1) << "Up on the first entry stays";
  selection() = 13;
  type({DOWN, "\r"});
  pick();
  EXPECT_EQ(selection(), 13) << "Down on the last entry stays";
  EXPECT_EQ(p->toolkit.input.currentKey, toolkit::KEY_ENTER);
  EXPECT_EQ(trimmed(rowText(s.terminal.frames.back(), 10)).find("Chapter 1"),
            trimmed(rowText(s.terminal.frames.back(), 10)).find("Chapter"))
      << "no scrolling";
}

TEST_F(PickerTest, PagesOfTwelve) {
  entries(30);
  selection() = 1;
  // The bar goes on from the last pick: 1, 13, 25, and then 37, which is held at the last entry,
  // 30.
  for (const int expect : {13, 25, 30}) {
    type({PGDN, "\r"});
    pick();
    EXPECT_EQ(selection(), expect);
  }
  // The way back runs 30, 18, 6 and then below the first entry, held at 1. Ending with Esc does
  // not undo the movement; the caller tells it from Enter by the key.
  for (const int expect : {18, 6, 1}) {
    type({PGUP, "\x1b"});
    pick();
    EXPECT_EQ(selection(), expect);
    EXPECT_EQ(p->toolkit.input.currentKey, toolkit::KEY_ESC);
  }
}

TEST_F(PickerTest, TheRowsShownAroundTheBar) {
  entries(30);
  struct Case {
    std::int16_t entry;
    int firstShown;
    int barRow;
  };
  // Thirteen rows are shown, with the bar on the seventh where the list allows it: entry 20 puts
  // 20 - 6 = 14 on top. Entry 27 would start at 21, but the last full page starts at 18, so the
  // bar sits on row 10. Entry 3 would start before the list, so it starts at 1.
  for (const Case& c : {Case{20, 14, 7}, {27, 18, 10}, {3, 1, 3}}) {
    SCOPED_TRACE(c.entry);
    selection() = c.entry;
    type({"\r"});
    s.terminal.frames.clear();
    pick();
    const terminal::CellBytes& shown = s.terminal.frames.back();  // while waiting for the key
    const int top = p->toolkit.boxes.boxTop;
    const int left = p->toolkit.boxes.boxLeft;
    EXPECT_EQ(top, 9);
    // The space after the number keeps "Chapter 1" from matching "Chapter 14".
    EXPECT_NE(rowText(shown, top + 1).find("Chapter " + std::to_string(c.firstShown) + " "),
              std::string::npos);
    EXPECT_EQ(cellAttribute(shown, left + 1, top + c.barRow), 0x70);
    // Looks at a row without the bar, the first unless the bar is there, which must have the plain
    // box colours.
    EXPECT_EQ(cellAttribute(shown, left + 1, top + (c.barRow == 1 ? 2 : 1)), 0x2F);
  }
}

TEST_F(PickerTest, LettersThatLookLikeArrowsMoveNothing) {
  entries(30);
  selection() = 10;
  // H and P have the codes 0x48 and 0x50, which a PC keyboard sends as scan codes for Up and Down,
  // and ~ ends the page keys' sequences. Typed as characters, none of them may move the bar.
  type({"H", "P", "~", "\r"});
  pick();
  EXPECT_EQ(selection(), 10);
}

// The pointer in both lists: the short one (12 entries on rows 11-22) and the long one (30
// entries, rows 10-22 showing 4-16 around the bar on 10). Column 38 is inside either bar.
TEST_F(PickerTest, ThePointerPutsTheBarAClickOpensTheWheelSteps) {
  using Gestures = std::function<void(ScriptedTerminal&)>;
  // Press and release on one cell; button 0 is the left one and 2 the right one. The returned
  // function holds copies of its arguments, because it runs after this call is over.
  const auto click = [](int column, int row, int button = 0) {
    return [=](ScriptedTerminal& t) {
      t.after(60).mousePress(button, column, row).after(20).mouseRelease(button, column, row);
    };
  };
  // Moves the pointer through the cells and then sends the keys. Enter is the default, so that the
  // picker ends with the bar where the pointer left it.
  const auto moves = [](const std::vector<std::pair<int, int>>& cells,
                        const std::vector<std::string>& keys = {"\r"}) {
    return [=](ScriptedTerminal& t) {
      for (const auto& [column, row] : cells) t.after(60).mouseMove(column, row);
      for (const std::string& key : keys) t.after(60).bytes(key);
    };
  };
  // Turns the wheel at column 60, row 3, away from the list, so the steps come from the wheel and
  // not from the pointer's place.
  const auto wheel = [](const std::vector<bool>& ups) {
    return [=](ScriptedTerminal& t) {
      for (const bool up : ups) t.after(60).wheel(up, 60, 3);
      t.after(60).bytes("\r");
    };
  };
  struct Case {
    const char* name;
    int entries;
    Gestures gestures;
    std::int16_t chosen;
    terminal::Key endKey;
  };
  using toolkit::KEY_ENTER, toolkit::KEY_ESC;
  // The bar starts on 10. On the short list row 18 is entry 8, as row 11 is entry 1. On the long
  // one row 22 is entry 16 and row 21 is then 15: had the list centred itself again around 16, the
  // second move would have met another entry.
  const Case cases[] = {
      {"short: seven rows down is seven entries", 12, moves({{38, 11}, {38, 18}}), 8, KEY_ENTER},
      {"short: off the list the bar stays", 12, moves({{38, 13}, {38, 24}, {2, 14}}), 3, KEY_ENTER},
      {"short: the frame is no entry", 12, moves({{38, 13}, {33, 15}, {46, 16}}), 3, KEY_ENTER},
      {"short: a click on an entry opens it", 12, click(38, 14), 4, KEY_ENTER},
      {"short: a click off the list is Enter", 12, click(5, 3), 10, KEY_ENTER},
      {"short: a right click is Esc", 12, click(38, 14, 2), 10, KEY_ESC},
      {"short: the wheel steps and wraps", 12, wheel({false, false, true, true, true}), 9,
       KEY_ENTER},
      {"short: wheel notches in one read", 12,
       [](ScriptedTerminal& t) {
         // Three wheel-down reports arrive at once and each must count: 10 goes to 11, 12 and
         // around to 1. Were they merged into one step, the bar would stop at 11.
         t.after(60).bytes("\x1b[<65;60;3M\x1b[<65;60;3M\x1b[<65;60;3M");
         t.after(60).bytes("\r");
       },
       1, KEY_ENTER},
      {"short: an arrow after the pointer", 12, moves({{38, 13}}, {DOWN, "\r"}), 4, KEY_ENTER},
      {"long: onto an entry", 30, moves({{38, 12}}), 6, KEY_ENTER},
      {"long: the list stays under the pointer", 30, moves({{38, 22}, {38, 21}}), 15, KEY_ENTER},
      {"long: a click on an entry opens it", 30, click(38, 20), 14, KEY_ENTER},
      {"long: a click off the list is Enter", 30, click(5, 3), 10, KEY_ENTER},
      {"long: the wheel steps", 30, wheel({false, false, false, true}), 12, KEY_ENTER},
      {"long: the wheel stops at the end", 30,
       [](ScriptedTerminal& t) {
         // The End key puts the bar on 30, and the three steps down after it must leave it there.
         t.after(60).bytes("\x1b[F");
         for (int i = 0; i < 3; ++i) t.after(60).wheel(false, 60, 3);
         t.after(60).bytes("\r");
       },
       30, KEY_ENTER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Loads a fresh book for the row, after which the bar is put on 10, so a row does not depend
    // on where the last one ended.
    entries(c.entries);
    selection() = 10;
    // Each starts off every list, so that its first move is one.
    s.terminal.after(60).mouseMove(80, 1);
    c.gestures(s.terminal);
    pick();
    EXPECT_EQ(selection(), c.chosen);
    EXPECT_EQ(p->toolkit.input.currentKey, c.endKey);
  }
}

TEST_F(PickerTest, AStartOutsideTheListIsClampedAtTheFirstEvent) {
  entries(30);
  selection() = 0;
  type({"\r"});
  pick();
  EXPECT_EQ(selection(), 1);
  selection() = 200;
  type({"\r"});
  pick();
  EXPECT_EQ(selection(), 30);
  // On a short list a start beyond the end goes to the first entry, as stepping past the end does
  // there, while the long list above holds it at the last.
  entries(5);
  selection() = 9;
  type({"\r"});
  pick();
  EXPECT_EQ(selection(), 1);
}

// Whole book runs.
struct MenuTest : ::testing::Test {
  Scenario s;
  std::string bookPath;
  // Writes the book under the name that a start without arguments opens, with both chapters beside
  // it: 30 lines in the first, enough for more than one page, and 600 in the second.
  void book(const BookText& b) {
    bookPath = s.dir.write("book.cfg", b.text());
    s.dir.write("CH1.TXT", numberedLines(30));
    s.dir.write("CH2.TXT", numberedLines(600));
  }
  void type(const std::vector<std::string>& keys) {
    for (const std::string& k : keys) s.terminal.after(60).bytes(k);
  }
  // Searches every frame kept so far, so keepFrames must be on before the run. Where a test runs
  // twice it clears the frames in between, or the first run's text would still be found.
  bool shown(std::string_view text) const {
    for (const auto& f : s.terminal.frames) {
      if (frameShows(f, text)) return true;
    }
    return false;
  }
  // The book, with its chapters, in a folder "ro" that neither it nor the folder lets anyone
  // write, read from there; its path.
  std::string readOnlyBook(const BookText& b) {
    // All files are written before the folder's mode is changed, because afterwards nothing could
    // be made in it.
    std::string path = s.dir.write("ro/book.cfg", b.text());
    s.dir.write("ro/CH1.TXT", numberedLines(30));
    s.dir.write("ro/CH2.TXT", numberedLines(600));
    ::chmod(path.c_str(), 0444);
    readOnlyFolder = s.dir.file("ro");
    ::chmod(readOnlyFolder.c_str(), 0555);
    s.workDir = "ro";
    return path;
  }
  void TearDown() override {
    if (!readOnlyFolder.empty()) ::chmod(readOnlyFolder.c_str(), 0755);  // for its removal
  }
  std::string readOnlyFolder;
};

// The offer is made for a place past the start: a later chapter, or a line above 25 in the first
// one. The saved flag has to allow it as well.
TEST_F(MenuTest, TheResumeOffer) {
  struct Case {
    const char* name;
    std::string lastChapter, line, resume;
    bool offered;
  };
  for (const Case& c : {Case{"line 26", "1", "26", "TRUE", true},
                        {"chapter 2", "2", "0", "TRUE", true},
                        {"line 25 of chapter 1", "1", "25", "TRUE", false},
                        {"no resume", "2", "300", "FALSE", false}}) {
    SCOPED_TRACE(c.name);
    // A scenario of its own for the row, since a run uses up the script and leaves its program
    // behind.
    Scenario t;
    BookText b = chapters(2);
    b.lastChapter = c.lastChapter;
    b.line = c.line;
    b.resume = c.resume;
    t.dir.write("book.cfg", b.text());
    t.terminal.keepFrames = true;
    // The n is typed only where the question is expected; without the question it would go to the
    // menu instead.
    if (c.offered) t.terminal.after(60).key('n');
    t.terminal.after(60).key('\x1b').after(60).key('y');
    EXPECT_EQ(t.run({}), 0);
    bool offer = false;
    for (const auto& f : t.terminal.frames) {
      offer = offer || frameShows(f, "Resume at previous location? (y/n)");
    }
    EXPECT_EQ(offer, c.offered);
  }
}

TEST_F(MenuTest, YesResumesAtTheSavedLineThenTheMenuAndTheBookIsSaved) {
  BookText b = chapters(2);
  b.lastChapter = "2";
  b.line = "500";
  book(b);
  // Names a places file that must not come into being, not even its folder, as the book itself
  // takes the place.
  s.placesFile = s.dir.file("state/places");
  s.terminal.keepFrames = true;
  type({"y"});
  type({"\x1b[B", "\x1b"});  // one line down in the chapter, then leave it
  type({"\x1b", "y"});       // Esc in the menu, yes to the question
  EXPECT_EQ(s.run({}), 0);
  EXPECT_TRUE(shown("line 501"));
  const std::vector<std::string> saved = crlfSplit(slurp(bookPath));
  ASSERT_EQ(saved.size(), 17U + 2U * 3U);
  EXPECT_EQ(saved[saved.size() - 2], "2");
  // Resumed at 500 and one line down gives 501.
  EXPECT_EQ(saved[saved.size() - 1], "501");
  EXPECT_FALSE(std::filesystem::exists(s.dir.path() / "state")) << "a writable book keeps its own";
}

// A write-back that fails (the file size limit met, as a full disk would) leaves the book as it
// was and says so once the terminal is given back, with a failure status.
TEST_F(MenuTest, APlaceThatCannotBeSavedIsSaidAtTheEnd) {
  BookText b = chapters(2);
  b.line = "0";
  book(b);
  const std::string before = slurp(bookPath);
  type({"\r", "\x1b[B", "\x1b"});  // chapter 1, one line down, back to the menu
  type({"\x1b", "y"});
  const pid_t child = fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit's signal is ignored above, so a write beyond 64 bytes returns the error "File too
    // large" and the program can report it.
    const rlimit small{64, 64};
    setrlimit(RLIMIT_FSIZE, &small);
    const int code = s.run({});
    const std::string& why = s.program->failure();
    const std::string expected = "the place was not saved: cannot write ";
    // Both ends of the message are checked and the path between them is left out. The parent
    // learns just whether everything matched.
    _exit(code == shell::EXIT_UNREADABLE && why.starts_with(expected) &&
                  why.ends_with("File too large")
              ? 0
              : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(slurp(bookPath), before);
}

TEST_F(MenuTest, ABookReadFromAnotherFolderFindsItsChaptersBesideIt) {
  BookText b;
  b.resume = "FALSE";
  b.entries = {{"Beside", "ch1.txt"}, {"Both", "CH2.TXT"}, {"Tool", "tool.exe"}};
  // The folder and the name are given in another case at the start, so the book itself has to be
  // found the DOS way too.
  s.dir.write("tour/Book.cfg", b.text());
  s.dir.write("tour/CH1.TXT", crlfLines({"beside line 1", "beside line 2"}));
  s.dir.write("tour/CH2.TXT", crlfLines({"there line 1"}));
  // CH2.TXT exists in both places with different text, which shows which one was opened.
  s.dir.write("here/CH2.TXT", crlfLines({"here line 1"}));
  // A program beside the book runs in the book's folder, as if quire were started there.
  const std::string tool =
      s.dir.write("tour/TOOL.EXE", "#!/bin/sh\npwd > " + s.dir.file("ran.log") + "\n");
  ::chmod(tool.c_str(), 0755);
  s.workDir = "here";
  s.terminal.keepFrames = true;
  type({"\r"});                      // Beside
  type({"G", "b", "e", "s", "\r"});  // every chapter searched, this one among them
  type({"q"});                       // abandon at its box: the menu again
  type({"\x1b[B", "\r", "\x1b"});    // Both: the current folder's comes first
  type({"\x1b[B", "\r"});            // Tool
  type({"\x1b", "y"});
  EXPECT_EQ(s.run({"../TOUR/BOOK.CFG"}), 0);
  EXPECT_EQ(s.program->failure(), "");
  EXPECT_TRUE(shown("beside line 2"));
  EXPECT_TRUE(shown("Match found in Beside"));
  EXPECT_TRUE(shown("here line 1"));
  EXPECT_FALSE(shown("there line 1"));
  EXPECT_EQ(slurp(s.dir.file("ran.log")),
            std::filesystem::canonical(s.dir.path() / "tour").string() + "\n");
  // The folder handed to the runner is the one found on the disk, tour, and not TOUR as typed.
  EXPECT_EQ(s.runner.lastWorkingDirectory, "../tour");
}

// Needs a book this process cannot write: not so for root while the write probe lets root write.
TEST_F(MenuTest, AReadOnlyBookKeepsThePlaceForThisUserAndOffersItAgain) {
  BookText b = chapters(2);
  b.entries = {{"Chapter 1", "CH1.TXT"}, {"Chapter 2", "CH2.TXT"}};
  const std::string path = readOnlyBook(b);
  ASSERT_FALSE(base::HeldFile(path).rewritable());
  // Neither folder of this path exists yet; the run has to make them.
  s.placesFile = s.dir.file("state/quire/places");
  s.terminal.keepFrames = true;
  type({"\x1b[B", "\r", "\x1b[6~", "\x1b"});  // chapter 2, a page on, back to the menu
  type({"\x1b", "y"});
  EXPECT_EQ(s.run({}), 0);
  EXPECT_FALSE(shown("Resume at previous location? (y/n)"));
  EXPECT_EQ(slurp(path), b.text()) << "the book is left as it is";
  const std::string key = std::filesystem::canonical(path).string();
  EXPECT_EQ(slurp(s.placesFile), key + "\t2\t47\n");

  // The next start offers that place exactly as a saved one.
  s.terminal.frames.clear();
  type({"y", "\x1b[B", "\x1b"});  // resume there, one line on
  type({"\x1b", "y"});
  EXPECT_EQ(s.run({}), 0);
  EXPECT_TRUE(shown("Resume at previous location? (y/n)"));
  EXPECT_TRUE(shown("line 48"));
  // The book's line is replaced and not added a second time: 47 and one line on make 48.
  EXPECT_EQ(slurp(s.placesFile), key + "\t2\t48\n");

  // A malformed places file is no place, and no failure either.
  s.dir.write("state/quire/places", "\x01\x02 not a place\n");
  s.terminal.frames.clear();
  type({"\x1b", "y"});
  EXPECT_EQ(s.run({}), 0);
  EXPECT_FALSE(shown("Resume at previous location? (y/n)"));
  EXPECT_EQ(slurp(s.placesFile), "\x01\x02 not a place\n" + key + "\t1\t0\n");
}

// A place that cannot be kept is said once the terminal is given back, with a failure status.
TEST_F(MenuTest, APlacesFileThatIsALinkIsLeftAsItIsAndSaidAtTheEnd) {
  readOnlyBook(chapters(2));
  const std::string target = s.dir.write("elsewhere", "someone else's\n");
  std::filesystem::create_directories(s.dir.path() / "state/quire");
  // The link leads to an existing file with content, so reading or writing through it would be
  // seen.
  std::filesystem::create_symlink(target, s.dir.file("state/quire/places"));
  s.placesFile = s.dir.file("state/quire/places");
  type({"\x1b", "y"});
  EXPECT_EQ(s.run({}), shell::EXIT_UNREADABLE);
  EXPECT_EQ(
      s.program->failure(),
      s.placesFile + " is a symbolic link; not read or written through it; the place was not kept");
  EXPECT_EQ(slurp(target), "someone else's\n");
  EXPECT_TRUE(std::filesystem::is_symlink(s.placesFile));
}

TEST_F(MenuTest, TheQuitQuestion) {
  struct Case {
    const char* name;
    std::function<void(ScriptedTerminal&)> answer;
    // False where the answer leads back to the menu; the script then asks once more to end the
    // run.
    bool quits;
  };
  const Case cases[] = {
      {"y", [](auto& t) { t.after(60).key('y'); }, true},
      {"Y", [](auto& t) { t.after(60).key('Y'); }, true},
      {"Enter", [](auto& t) { t.after(60).key('\r'); }, true},
      {"Esc", [](auto& t) { t.after(60).key('\x1b'); }, true},
      {"left click", [](auto& t) { t.after(60).mousePress(0, 41, 13); }, true},
      {"right click", [](auto& t) { t.after(60).mousePress(2, 41, 13); }, true},
      {"n", [](auto& t) { t.after(60).key('n'); }, false},
      {"x", [](auto& t) { t.after(60).key('x'); }, false},
      // The pointer may go to the y or the n: a movement answers nothing, the y after it does.
      {"movement, then y", [](auto& t) { t.after(60).mouseMove(41, 20).after(60).key('y'); }, true},
      // The question's y is at (42, 12), its n at (44, 12).
      {"left click on the y", [](auto& t) { t.after(60).mousePress(0, 42, 12); }, true},
      {"left click on the n", [](auto& t) { t.after(60).mousePress(0, 44, 12); }, false},
      {"right click on the n",
       [](auto& t) { t.after(60).mousePress(2, 44, 12).after(20).mouseRelease(2, 44, 12); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario t;
    t.dir.write("book.cfg", chapters(2).text());
    t.terminal.mouseMove(41, 13);
    // Esc in the menu brings up the question that the row then answers.
    t.terminal.after(60).key('\x1b');
    c.answer(t.terminal);
    if (!c.quits) {
      // Lets go of a button that the answer may have left pressed, then leaves the menu with a
      // plain y. This makes the question appear twice in these rows.
      t.terminal.after(60).mouseRelease(0, 41, 20);
      t.terminal.after(60).key('\x1b').after(60).key('y');
    }
    t.terminal.keepFrames = true;
    EXPECT_EQ(t.run({}), 0);
    int questions = 0;
    for (std::size_t i = 0; i < t.terminal.frames.size(); ++i) {
      const bool asked = frameShows(t.terminal.frames[i], "Quit? (y/n)");
      const bool before = i > 0 && frameShows(t.terminal.frames[i - 1], "Quit? (y/n)");
      // Counts the frames in which the question appears after one without it, as it stays on the
      // screen for several frames.
      questions += asked && !before ? 1 : 0;
    }
    EXPECT_EQ(questions, c.quits ? 1 : 2);
  }
}

TEST_F(MenuTest, ChoosingTheQuitEntryEndsWithoutAQuestion) {
  BookText b = chapters(2);
  b.lastChapter = "2";
  b.line = "7";
  book(b);
  s.terminal.keepFrames = true;
  type({"n"});                       // no resume: the bar starts on entry 2
  type({"\x1b[A", "\r"});            // up to 1, Enter: chapter 1 opens
  type({"\x1b"});                    // leave it
  type({"\x1b[B", "\x1b[B", "\r"});  // down to QUIT
  EXPECT_EQ(s.run({}), 0);
  EXPECT_FALSE(shown("Quit? (y/n)"));
  const std::vector<std::string> saved = crlfSplit(slurp(bookPath));
  EXPECT_EQ(saved[saved.size() - 2], "1") << "the last chapter read, not the QUIT entry";
  EXPECT_EQ(saved[saved.size() - 1], "24");
}

TEST_F(MenuTest, AnEmptyFileNameClosedWithEscEndsAtOnceWithoutWriting) {
  BookText b;
  b.entries = {{"Nothing here", ""}};
  book(b);
  const std::string before = slurp(bookPath);
  s.terminal.keepFrames = true;
  // Enter opens the entry without a file and brings the message; Esc then closes the message and
  // ends the program, so no quit question needs an answer.
  type({"\r", "\x1b"});
  EXPECT_EQ(s.run({}), 0);
  EXPECT_TRUE(shown("File not listed."));
  EXPECT_EQ(slurp(bookPath), before);
  EXPECT_FALSE(s.terminal.cursor.visible) << "no shutdown screen";
}

TEST_F(MenuTest, ABookWhoseListIsCutAtTheTableIsNeverWrittenBack) {
  // 101 entries and no QUIT among them, then resume lines that ask for the write-back.
  std::vector<std::string> lines = chapters(101).lines();
  // Takes out QUIT and its empty file name and leaves the three resume lines, which still say
  // TRUE.
  lines.erase(lines.end() - 5, lines.end() - 3);
  bookPath = s.dir.write("book.cfg", crlfLines(lines));
  const std::string before = slurp(bookPath);
  type({"\x1b", "y"});
  EXPECT_EQ(s.run({}), 0);
  // In memory the closing QUIT has taken the place of entry 101. Saving that list would lose the
  // chapter from the file, so the bytes must be the same as before.
  EXPECT_EQ(slurp(bookPath), before);
}

TEST_F(MenuTest, AWideHeaderLineStaysOnTheScreen) {
  BookText b = chapters(1);
  b.headers = {std::string(76, 'W'), "", ""};
  book(b);
  s.terminal.keepFrames = true;
  type({"\x1b", "y"});
  EXPECT_EQ(s.run({}), 0);
  bool header = false;
  for (const auto& f : s.terminal.frames) {
    // The frame's corners, 201 and 187, stand in columns 1 and 80, and the 76 letters fill columns
    // 3 to 78, so the widest header just fits in 80 columns. Both are looked for in the same
    // frame.
    header = header || (cellChar(f, 1, 2) == 201 && cellChar(f, 80, 2) == 187 &&
                        rowText(f, 3).substr(2, 76) == std::string(76, 'W'));
  }
  EXPECT_TRUE(header);
}

}  // namespace
}  // namespace quire::testing
