// A book of files the reader named, or of a folder's files: what its menu lists, and what a
// folder holds for it.
#include "book/file_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

namespace quire::book {
namespace {

using testing::TempDir;

// Chapters count from 1, and the closing QUIT entry is one of them, so it is in the result.
std::vector<std::string> titles(const BookConfig& book) {
  std::vector<std::string> t;
  for (int n = 1; n <= book.chapterCount; ++n) t.push_back(book.chapter(n).title.str());
  return t;
}

// Numbered from 1, so that chapter n of a book made from these is fn.txt.
std::vector<std::string> fileNames(int n) {
  std::vector<std::string> names;
  for (int i = 1; i <= n; ++i) names.push_back("/notes/f" + std::to_string(i) + ".txt");
  return names;
}

// The current folder for one scope.
class InFolder {
 public:
  // The current folder belongs to the whole process, so it has to be put back even when a test
  // leaves its scope early.
  explicit InFolder(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }
  ~InFolder() { std::filesystem::current_path(before_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  // Members are initialised before the constructor's body runs, so this holds the folder from
  // before the change.
  std::filesystem::path before_ = std::filesystem::current_path();
};

TEST(ListBookTest, TheMenuListsTheNamesAsGivenMadeSafeAndCut) {
  // A folder short enough to be named whole, wherever the tests are built.
  const InFolder in("/usr");
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::vector<std::string> titles;  // QUIT after them
    std::string header;
    std::vector<std::string> files = {};  // the entries' files; the paths when empty
  };
  // Two of the rows in numbers: a name of 40 x and ".txt" has 44 characters and keeps its first
  // 35; a folder of 71 characters is shown as three dots and its last 62, which makes 65. Names
  // are compared after tidying, so "/n/./a" is the same file as "/n/a".
  const Case cases[] = {
      {"in the order given", {"/n/b.txt", "/n/a.txt"}, {"b.txt", "a.txt"}, "2 files in /n"},
      {"the folder from the current one",
       {"a.txt", "sub/../b.txt"},
       {"a.txt", "b.txt"},
       "2 files in /usr"},
      {"cut to 35 characters",
       {"/n/" + std::string(40, 'x') + ".txt", "/n/b"},
       {std::string(35, 'x'), "b"},
       "2 files in /n"},
      // Escape, line feed, a byte that is no UTF-8 and a C1 code in UTF-8: written out, never
      // raw; a UTF-8 letter as the screen's glyph for it.
      {"hostile names",
       {"/n/\x1b[2Jclear", "/n/two\nlines", "/n/CAF\x90", "/n/caf\xc3\xa9", "/n/\xc2\x9b_c1"},
       {"\\x1b[2Jclear", "two\\x0alines", "CAF\\x90", "caf\x82", "\\xc2\\x9b_c1"},
       "5 files in /n"},
      {"a file named twice is listed where it was first",
       {"/n/a", "/n/b", "/n/./a", "/n/a"},
       {"a", "b"},
       "2 files in /n",
       {"/n/a", "/n/b"}},
      {"files of several folders by their paths",
       {"/n/a", "/m/a", "/m/b"},
       {"/n/a", "/m/a", "/m/b"},
       "3 files in 2 folders"},
      {"a long folder by its end",
       {"/" + std::string(70, 'd') + "/a", "/" + std::string(70, 'd') + "/b"},
       {"a", "b"},
       "2 files in ..." + std::string(62, 'd')},
      {"a quit in a name ends nothing", {"/n/QUIT", "/n/b"}, {"QUIT", "b"}, "2 files in /n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BookConfig book;
    // Switched on first, so that the check below proves that makeListBook switches it off.
    book.resumeEnabled = true;
    // The value returned is the number of files left out of the menu.
    EXPECT_EQ(makeListBook(c.paths, book), 0U);
    std::vector<std::string> expected = c.titles;
    expected.emplace_back("QUIT");
    EXPECT_EQ(titles(book), expected);
    EXPECT_EQ(book.headerLines[0].str(), c.header);
    EXPECT_EQ(book.headerLines[0].size(), c.header.size());
    EXPECT_TRUE(book.headerLines[1].empty());
    // The files are kept as they were given, relative paths and odd bytes included; only the
    // titles are made safe and cut.
    EXPECT_EQ(book.listedFiles, c.files.empty() ? c.paths : c.files);
    // Stops before the last chapter, which is QUIT and has no file. Chapter n goes with
    // listedFiles[n - 1].
    for (int n = 1; n < book.chapterCount; ++n) {
      EXPECT_EQ(book.chapterFile(n), book.listedFiles[static_cast<std::size_t>(n - 1)]);
    }
    EXPECT_EQ(book.chapterFile(book.chapterCount), "");
    EXPECT_FALSE(book.resumeEnabled) << "a book of files keeps no place";
    // QUIT counts towards the width: with the titles "a" and "b" the widest is 4.
    std::size_t widest = 0;
    for (const std::string& t : expected) widest = std::max(widest, t.size());
    EXPECT_EQ(book.titleWidth, widest);
  }
}

TEST(ListBookTest, TheFirstHundredFilesAreListedAndTheRestCounted) {
  for (const int given : {100, 101, 250}) {
    SCOPED_TRACE(given);
    BookConfig book;
    const std::vector<std::string> paths = fileNames(given);
    // 100 files leave none over, 101 leave 1 and 250 leave 150.
    EXPECT_EQ(makeListBook(paths, book), static_cast<std::size_t>(given - 100));
    // QUIT takes one of the chapters, so the limit is reached with 100 files and the entry after
    // them.
    EXPECT_EQ(book.chapterCount, MAX_CHAPTERS);
    EXPECT_EQ(book.chapter(100).title.str(), "f100.txt");
    EXPECT_EQ(book.chapter(101).title.str(), "QUIT");
    EXPECT_EQ(book.listedFiles.size(), 100U);
    // The header counts the files listed, not those given; the rest is known only from the value
    // returned.
    EXPECT_EQ(book.headerLines[0].str(), "100 files in /notes");
  }
}

// GoogleTest makes a new fixture for each test, so each one starts with an empty folder of its
// own.
struct FolderTest : ::testing::Test {
  TempDir dir;
  std::string folder() const { return dir.path().string(); }
};

TEST_F(FolderTest, ItsRegularFilesByNameAndNothingElse) {
  for (const char* name : {"b.txt", "B.txt", "a", "\xc3\xa9t\xc3\xa9", "~tilde", "x.exe"}) {
    dir.write(name, "text\n");
  }
  dir.write(".hidden", "secret\n");
  // Files in folders below are not looked for, whether the folder is hidden or not.
  dir.write("sub/inner.txt", "inner\n");
  dir.write(".dotdir/inner.txt", "inner\n");
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  // Links are left out, to a file within the folder or outside it, or to nothing.
  std::filesystem::create_symlink("a", dir.file("link-in"));
  std::filesystem::create_symlink("/etc/passwd", dir.file("link-out"));
  std::filesystem::create_symlink("nothing", dir.file("link-dangling"));
  const FolderContents contents = readFolder(folder());
  EXPECT_FALSE(contents.error);
  EXPECT_EQ(contents.book, "");
  // The order is by unsigned byte value: B is 0x42, a is 0x61, ~ is 0x7e, and the accented name
  // starts with 0xc3 and comes last. Compared as signed chars it would come first.
  EXPECT_EQ(contents.files, (std::vector<std::string>{"B.txt", "a", "b.txt", "x.exe", "~tilde",
                                                      "\xc3\xa9t\xc3\xa9"}));
  // The count is of the files that qualify, so the hidden file, the folders, the FIFO and the
  // links are not in it.
  EXPECT_EQ(contents.fileCount, 6U);
}

TEST_F(FolderTest, ItsBookInAnyLetterCase) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::string book;
  };
  // When both spellings are there the lower-case one is taken, though "BOOK.CFG" sorts before it,
  // so taking the first match by name would not do.
  for (const Case& c : {Case{"lower", {"book.cfg"}, "book.cfg"},
                        {"upper", {"BOOK.CFG"}, "BOOK.CFG"},
                        {"mixed", {"Book.Cfg", "ch1.txt"}, "Book.Cfg"},
                        {"its own case first", {"BOOK.CFG", "book.cfg"}, "book.cfg"},
                        {"a name that only holds it", {"mybook.cfg", "book.cfg.txt"}, ""}}) {
    SCOPED_TRACE(c.name);
    // A folder for each row, not the fixture's, or the book of one row would still be there for
    // the next.
    TempDir here;
    for (const std::string& f : c.files) here.write(f, "N\r\n");
    EXPECT_EQ(readFolder(here.path().string()).book, c.book);
  }
}

TEST_F(FolderTest, AFolderOfManyFilesKeepsTheFirstHundredByName) {
  // Written in an order of their own, so that the folder's order is not the names'.
  for (int i = 300; i >= 1; --i) {
    // Padded to three digits, 7 as f007 and 42 as f042, so that the order by name is the order by
    // number; without that f10 would come before f2.
    dir.write("f" + std::string(i < 100 ? (i < 10 ? "00" : "0") : "") + std::to_string(i), "");
  }
  const FolderContents contents = readFolder(folder());
  // Every file is counted, though only the first hundred names are kept.
  EXPECT_EQ(contents.fileCount, 300U);
  ASSERT_EQ(contents.files.size(), MAX_LISTED_FILES);
  EXPECT_EQ(contents.files.front(), "f001");
  // The files were written from 300 down, so f100 at the end shows that the hundred are chosen by
  // name and are not simply the first ones met.
  EXPECT_EQ(contents.files.back(), "f100");
}

TEST_F(FolderTest, AFolderThatCannotBeReadSaysWhy) {
  EXPECT_EQ(readFolder(dir.file("missing")).error, std::errc::no_such_file_or_directory);
  // The mode is taken away once the file is inside and given back at the end, since only root
  // could list or empty the folder without it.
  dir.write("shut/a.txt", "");
  ::chmod(dir.file("shut").c_str(), 0);
  // access tells whether the mode binds this user at all; where it does not, the check is passed
  // over.
  if (::access(dir.file("shut").c_str(), R_OK) != 0) {  // root reads it all the same
    EXPECT_EQ(readFolder(dir.file("shut")).error, std::errc::permission_denied);
  }
  ::chmod(dir.file("shut").c_str(), 0755);
}

}  // namespace
}  // namespace quire::book
