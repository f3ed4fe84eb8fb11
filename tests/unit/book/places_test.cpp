// The user's places file: one line per book that cannot keep its own place.
#include "book/places.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <vector>

#include "base/file_lock.h"
#include "support/files.h"
#include "support/rows.h"

namespace quire::testing {
namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PlacesTest, KeptPlacesAreFoundAgainAndOnlyTheirOwnLineChanges) {
  TempDir dir;
  // Made with the folders above it, none of which is there yet.
  const book::Places places(dir.file("state/quire/places"));
  std::string why;
  EXPECT_EQ(places.find("/books/a/book.cfg"), std::nullopt);
  ASSERT_TRUE(places.keep("/books/a/book.cfg", {3, 120}, why)) << why;
  ASSERT_TRUE(places.keep("/books/b with\tblanks/BOOK.CFG", {1, -2}, why)) << why;
  ASSERT_TRUE(places.keep("/books/a/book.cfg", {4, 7}, why)) << why;
  EXPECT_EQ(places.find("/books/a/book.cfg"), (book::Place{4, 7}));
  EXPECT_EQ(places.find("/books/b with\tblanks/BOOK.CFG"), (book::Place{1, -2}));
  EXPECT_EQ(places.find("/books/a"), std::nullopt);
  EXPECT_EQ(slurp(places.file()),
            "/books/a/book.cfg\t4\t7\n/books/b with\tblanks/BOOK.CFG\t1\t-2\n");
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("state/quire").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700U) << "a user's state is their own";
  EXPECT_EQ(dir.entries(), 1U) << "no temporary file is left";
}

struct MalformedCase {
  const char* name;
  const char* line;
  friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
};

class MalformedLines : public ::testing::TestWithParam<MalformedCase> {};

// A line not of the form is never a place, and a later keep leaves it as it stood.
TEST_P(MalformedLines, AreIgnoredAndKept) {
  TempDir dir;
  const std::string line = GetParam().line;
  const std::string file = dir.write("places", line + "\n/b.cfg\t2\t30\n");
  const book::Places places(file);
  EXPECT_EQ(places.find("/a.cfg"), std::nullopt);
  EXPECT_EQ(places.find("/b.cfg"), (book::Place{2, 30}));
  std::string why;
  ASSERT_TRUE(places.keep("/b.cfg", {2, 31}, why)) << why;
  EXPECT_EQ(slurp(file), line + "\n/b.cfg\t2\t31\n");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MalformedLines,
    ::testing::Values(MalformedCase{"blanks for tabs", "/a.cfg 2 30"},
                      MalformedCase{"one number", "/a.cfg\t30"},
                      MalformedCase{"a relative path", "a.cfg\t2\t30"},
                      MalformedCase{"no path", "\t2\t30"},
                      MalformedCase{"a chapter beyond 255", "/a.cfg\t256\t30"},
                      MalformedCase{"a negative chapter", "/a.cfg\t-1\t30"},
                      MalformedCase{"a line beyond 32 bits", "/a.cfg\t2\t2147483648"},
                      MalformedCase{"a plus sign", "/a.cfg\t2\t+30"},
                      MalformedCase{"letters after the line", "/a.cfg\t2\t30x"},
                      MalformedCase{"an empty line number", "/a.cfg\t2\t"},
                      MalformedCase{"a carriage return", "/a.cfg\t2\t30\r"},
                      MalformedCase{"binary bytes",
                                    "\x7f"
                                    "ELF\x01\x02\t\x03"}),
    RowName());

TEST(PlacesTest, WhatCannotBeReadOrWrittenIsNeverFatal) {
  TempDir dir;
  std::string why;
  // No state folder at all: nothing is found and nothing kept, and there is nothing to say.
  EXPECT_EQ(book::Places("").find("/a.cfg"), std::nullopt);
  EXPECT_FALSE(book::Places("").keep("/a.cfg", {1, 30}, why));
  EXPECT_EQ(why, "");

  // A path that cannot stand on one line, or is not absolute, is not kept.
  const book::Places places(dir.file("places"));
  EXPECT_FALSE(places.keep("/two\nlines.cfg", {1, 30}, why));
  EXPECT_FALSE(places.keep("book.cfg", {1, 30}, why));
  EXPECT_EQ(why, "");
  EXPECT_EQ(dir.entries(), 0U);

  // A folder where the file should be.
  fs::create_directory(dir.path() / "folder");
  const book::Places folder(dir.file("folder"));
  EXPECT_EQ(folder.find("/a.cfg"), std::nullopt);
  EXPECT_FALSE(folder.keep("/a.cfg", {1, 30}, why));
  EXPECT_EQ(why, dir.file("folder") + ": not a regular file; the place was not kept");

  // A file where a folder above it should be.
  dir.write("plain", "");
  EXPECT_FALSE(book::Places(dir.file("plain/quire/places")).keep("/a.cfg", {1, 30}, why));
  EXPECT_EQ(why,
            "cannot make " + dir.file("plain/quire") + ": Not a directory; the place was not kept");
}

// n lines, one place each, of about 20 bytes.
std::string placeLines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i)
    text += "/books/" + std::to_string(i) + ".cfg\t1\t" + std::to_string(i) + "\n";
  return text;
}

TEST(PlacesTest, ALargeFileKeepsEveryOtherLineAndOneBeyondTheBoundIsLeftAsItIs) {
  TempDir dir;
  std::string why;
  // Past the 1 MiB that once read as empty, and so was rewritten as the one line kept.
  const std::string large = placeLines(100000);
  ASSERT_GT(large.size(), std::size_t{1} << 20U);
  const book::Places places(dir.write("places", large));
  EXPECT_EQ(places.find("/books/99999.cfg"), (book::Place{1, 99999}));
  ASSERT_TRUE(places.keep("/books/new.cfg", {2, 5}, why)) << why;
  EXPECT_EQ(slurp(places.file()), large + "/books/new.cfg\t2\t5\n");

  // Beyond the bound it is no file of quire's: neither read nor touched, and said.
  const std::string huge = placeLines(10) + std::string(book::Places::MAX_FILE_BYTES, 'x') + "\n";
  dir.write("places", huge);
  EXPECT_EQ(places.find("/books/1.cfg"), std::nullopt);
  EXPECT_FALSE(places.keep("/books/new.cfg", {2, 6}, why));
  EXPECT_EQ(why, places.file() +
                     " is over 16 MiB, too large to be quire's; left as it is; the place was not "
                     "kept");
  EXPECT_TRUE(slurp(places.file()) == huge) << "the file is as it was";
}

// A link where the file or its lock file should be: what it names is neither read, written nor
// made, and the link stays.
TEST(PlacesTest, ASymbolicLinkIsNeverReadNorWrittenThrough) {
  struct Case {
    const char* name;
    const char* link;  // the name in the state folder that is a link
    bool targetExists;
    const char* why;  // after the places file's name
  };
  const Case cases[] = {
      {"the places file linked to another file", "places", true,
       " is a symbolic link; not read or written through it; the place was not kept"},
      {"the places file a dangling link", "places", false,
       " is a symbolic link; not read or written through it; the place was not kept"},
      {"the lock file a dangling link", "places.lock", false,
       ".lock: Too many levels of symbolic links; the place was not kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir.file("elsewhere");
    if (c.targetExists) dir.write("elsewhere", "/a.cfg\t2\t30\n");
    fs::create_directories(dir.path() / "state");
    fs::create_symlink(target, dir.path() / "state" / c.link);
    const book::Places places(dir.file("state/places"));
    std::string why;
    if (std::string_view(c.link) == "places") {
      EXPECT_EQ(places.find("/a.cfg"), std::nullopt);
    }
    EXPECT_FALSE(places.keep("/a.cfg", {3, 40}, why));
    const std::string cannotLock = "cannot lock " + places.file();
    EXPECT_EQ(why, (std::string_view(c.link) == "places" ? places.file() : cannotLock) + c.why);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "state" / c.link));
    EXPECT_EQ(fs::exists(target), c.targetExists);
    if (c.targetExists) {
      EXPECT_EQ(slurp(target), "/a.cfg\t2\t30\n");
    }
  }
}

TEST(PlacesTest, AKeepWaitsForAnotherHolderOfTheLockOnlySoLong) {
  TempDir dir;
  const book::Places places(dir.write("places", "/a.cfg\t2\t30\n"), std::chrono::milliseconds(200));
  const base::FileLock other(places.file() + ".lock", std::chrono::milliseconds(0), "");
  ASSERT_TRUE(other.held()) << other.error();
  std::string why;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(places.keep("/b.cfg", {1, 1}, why));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(
      why, places.file() +
               ".lock is held by another program that has changed nothing for 0.2 s; the place was "
               "not kept");
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
  EXPECT_EQ(slurp(places.file()), "/a.cfg\t2\t30\n");
}

// Each of n processes keeps its own book's place at the same moment, as quires ending together do.
struct EndingTogether : ::testing::TestWithParam<int> {};

TEST_P(EndingTogether, EveryProcessKeepsItsPlace) {
  const int n = GetParam();
  TempDir dir;
  const std::string file = dir.write("state/places", "/kept/before.cfg\t1\t1\nnot a place\n");
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < n; ++i) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(gate[1]);
      char byte = 0;
      // Every child waits here until the gate's last writer closes it.
      if (::read(gate[0], &byte, 1) != 0) _exit(2);
      std::string why;
      _exit(book::Places(file).keep("/books/" + std::to_string(i) + ".cfg",
                                    {1, static_cast<std::int32_t>(i)}, why)
                ? 0
                : 1);
    }
    ASSERT_GT(child, 0);
    children.push_back(child);
  }
  ::close(gate[0]);
  const auto start = std::chrono::steady_clock::now();
  ::close(gate[1]);
  int succeeded = 0;
  for (const pid_t child : children) {
    int status = -1;
    ::waitpid(child, &status, 0);
    succeeded += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  const book::Places places(file);
  int found = 0;
  for (int i = 0; i < n; ++i) {
    const auto place = places.find("/books/" + std::to_string(i) + ".cfg");
    found += place == book::Place{1, static_cast<std::int32_t>(i)} ? 1 : 0;
  }
  std::printf("%d processes ending together: %d kept, %d found, in %lld ms\n", n, succeeded, found,
              static_cast<long long>(ms.count()));
  EXPECT_EQ(succeeded, n);
  EXPECT_EQ(found, n);
  EXPECT_EQ(places.find("/kept/before.cfg"), (book::Place{1, 1}));
  EXPECT_EQ(slurp(file).find("/kept/before.cfg\t1\t1\nnot a place\n"), 0U);
}

INSTANTIATE_TEST_SUITE_P(, EndingTogether, ::testing::Values(2, 10, 100),
                         [](const auto& row) { return std::to_string(row.param) + "Processes"; });

}  // namespace
}  // namespace quire::testing
