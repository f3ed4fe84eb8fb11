/*
 * Checks how names written the DOS way, in any letter case and with either separator, are matched
 * to names on a case-sensitive disk. The tests build small trees in a temporary folder and compare
 * the names that come back as text, so spelling and the relative or absolute form count too. They
 * go from a plain name, through a chapter name that may lie here or beside the book, to a program
 * name that may also lie along a search path. Relative names need the process moved into the
 * temporary folder and back again.
 */
#include "programs/dos_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "programs/process_runner.h"
#include "support/files.h"
#include "support/rows.h"

namespace quire::programs {
namespace {

TEST(DosNamesTest, FindsNamesInAnyCaseWithEitherSeparator) {
  testing::TempDir dir;
  dir.write("menu.bat", "");
  dir.write("sub/File.txt", "");
  dir.write("Deep/Er/x.TXT", "");
  // Two names that differ in case alone have to exist together here, so the test needs a file
  // system that tells case apart. In byte order B comes before b, which makes Both.txt the first
  // of the two.
  dir.write("exact/Both.txt", "");
  dir.write("exact/both.txt", "");
  // The bytes C9 and E9 are no ASCII letters. A name may differ from this folder in its t, but one
  // that starts with E9 in place of C9 finds nothing.
  dir.write("\xc9t\xe9/a", "");
  const std::string root = dir.path().string();

  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {root + "/MENU.BAT", root + "/menu.bat"},
      {root + "\\SUB\\FILE.TXT", root + "/sub/File.txt"},
      {root + "/deep\\ER/X.txt", root + "/Deep/Er/x.TXT"},
      {root + "/exact/both.txt", root + "/exact/both.txt"},  // the exact match wins
      {root + "/EXACT/BOTH.TXT", root + "/exact/Both.txt"},  // else the first in name order
      {root + "/sub/", root + "/sub/"},
      {root + "/SUB/", root + "/sub/"},
      // Only ASCII letters fold.
      {root + "/\xc9T\xe9/A", root + "/\xc9t\xe9/a"},
      {root + "/\xe9T\xe9/A", root + "/\xe9T\xe9/A"},
      // Without a match, the name as given with "/" separators.
      {root + "\\SUB\\MISSING.TXT", root + "/SUB/MISSING.TXT"},
      {root + "/menu.bat/x", root + "/menu.bat/x"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(programs::resolveDosName(c.name), c.expected);
  }
}

TEST(DosNamesTest, RelativeNamesStayRelative) {
  testing::TempDir dir;
  dir.write("Book/CHAPTER.TXT", "");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(programs::resolveDosName("book\\chapter.txt"), "Book/CHAPTER.TXT");
  // The parts . and .. stay as written and the path is not shortened; the named parts take the
  // disk's spelling, so BOOK and book both become Book.
  EXPECT_EQ(programs::resolveDosName("./BOOK/../book/Chapter.txt"), "./Book/../Book/CHAPTER.TXT");
  // The process leaves the folder before dir is destroyed, and later tests start from where this
  // one did.
  std::filesystem::current_path(before);
}

// The current folder holds here/, the book lies in books/Tour/ (reached as "books/tour").
struct ChapterNameCase {
  const char* name;
  const char* chapter;
  const char* bookFolder;
  const char* path;  // relative to the current folder
  // True when the file was found through the book's folder; a name that is found nowhere gives
  // false as well.
  bool besideBook;
  friend void PrintTo(const ChapterNameCase& c, std::ostream* os) { *os << c.name; }
};

class ChapterNames : public ::testing::TestWithParam<ChapterNameCase> {};

TEST_P(ChapterNames, FromTheCurrentFolderFirstThenBesideTheBook) {
  const ChapterNameCase& c = GetParam();
  testing::TempDir dir;
  dir.write("ONLY.TXT", "");
  dir.write("BOTH.TXT", "");
  dir.write("here/Inner.txt", "");
  dir.write("books/Tour/BOTH.TXT", "");
  dir.write("books/Tour/Beside.txt", "");
  dir.write("books/Tour/Pics/CAT.PCX", "");
  // The current folder has a here/ too, but without this file. HERE\DEEP.TXT must therefore be
  // judged as a whole path, not by its first part, to end up at books/Tour/here/Deep.txt.
  dir.write("books/Tour/here/Deep.txt", "");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const programs::FoundName found = programs::resolveChapterName(c.chapter, c.bookFolder);
  std::filesystem::current_path(before);
  EXPECT_EQ(found.path, c.path);
  EXPECT_EQ(found.besideBook, c.besideBook);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ChapterNames,
    ::testing::Values(ChapterNameCase{"found here", "only.txt", "books/tour", "ONLY.TXT", false},
                      ChapterNameCase{"here wins over beside the book", "BOTH.TXT", "books/Tour",
                                      "BOTH.TXT", false},
                      ChapterNameCase{"beside the book in any case", "BESIDE.TXT", "books/Tour",
                                      "books/Tour/Beside.txt", true},
                      ChapterNameCase{"the book folder in any case too", "beside.txt", "BOOKS/TOUR",
                                      "books/Tour/Beside.txt", true},
                      ChapterNameCase{"a backslash below the book folder", "pics\\cat.pcx",
                                      "books/Tour", "books/Tour/Pics/CAT.PCX", true},
                      ChapterNameCase{"a folder here without the file is passed over",
                                      "HERE\\DEEP.TXT", "books/Tour", "books/Tour/here/Deep.txt",
                                      true},
                      ChapterNameCase{"missing everywhere: the name as given", "GONE\\X.TXT",
                                      "books/Tour", "GONE/X.TXT", false},
                      ChapterNameCase{"no book folder", "BESIDE.TXT", "", "BESIDE.TXT", false},
                      ChapterNameCase{"an absolute name is not looked for beside the book",
                                      "/BESIDE.TXT", "books/Tour", "/BESIDE.TXT", false},
                      ChapterNameCase{"an empty name", "", "books/Tour", "", false}),
    testing::RowName());

// The tree holds HERE.EXE here and beside the book, and the tool beside the book and in bin, so
// each pair shows which place is asked first.
TEST(ProgramSearchTest, AsWrittenThenBesideTheBookThenAlongThePath) {
  testing::TempDir dir;
  const std::string bin = dir.file("bin");
  dir.write("HERE.EXE", "");
  dir.write("book/HERE.EXE", "");
  dir.write("book/command.com", "");
  dir.write("book/Tool.exe", "");
  dir.write("bin/TOOL.EXE", "");
  dir.write("bin/PATHONLY.EXE", "");
  // Writing x makes DIR.EXE a folder beside the book. The search has to pass it over and go on to
  // the real file in bin.
  dir.write("book/DIR.EXE/x", "");  // a folder is no program
  dir.write("bin/DIR.EXE", "");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  struct Case {
    const char* name;
    std::string path;
    bool besideBook;
  };
  // The first row spells out Case so that the list's element type can be deduced; the others are
  // plain braces. A program found nowhere gives an empty path, unlike a chapter, whose name comes
  // back as given.
  for (const Case& c : {Case{"here.exe", "HERE.EXE", false},
                        {"COMMAND.COM", "book/command.com", true},
                        {"tool.exe", "book/Tool.exe", true},
                        {"pathonly.exe", bin + "/PATHONLY.EXE", false},
                        {"DIR.EXE", bin + "/DIR.EXE", false},
                        {"NOWHERE.EXE", "", false}}) {
    SCOPED_TRACE(c.name);
    const programs::FoundName found = programs::findProgram(c.name, "book", bin);
    EXPECT_EQ(found.path, c.path);
    EXPECT_EQ(found.besideBook, c.besideBook);
  }
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace quire::programs
