// The user's places file: one line per book that cannot keep its own place.
#include "book/places.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <sstream>

#include "support/rows.h"
#include "support/scenario.h"

namespace quire::testing {
namespace {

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
  EXPECT_EQ(places.find("/books/a/book.cfg"), std::nullopt);
  ASSERT_TRUE(places.keep("/books/a/book.cfg", {3, 120}));
  ASSERT_TRUE(places.keep("/books/b with\tblanks/BOOK.CFG", {1, -2}));
  ASSERT_TRUE(places.keep("/books/a/book.cfg", {4, 7}));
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
  ASSERT_TRUE(places.keep("/b.cfg", {2, 31}));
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
  // No state folder at all: nothing is found and nothing kept.
  EXPECT_EQ(book::Places("").find("/a.cfg"), std::nullopt);
  EXPECT_FALSE(book::Places("").keep("/a.cfg", {1, 30}));

  // A path that cannot stand on one line, or is not absolute, is not kept.
  const book::Places places(dir.file("places"));
  EXPECT_FALSE(places.keep("/two\nlines.cfg", {1, 30}));
  EXPECT_FALSE(places.keep("book.cfg", {1, 30}));
  EXPECT_EQ(dir.entries(), 0U);

  // A folder where the file should be.
  std::filesystem::create_directory(dir.path() / "folder");
  const book::Places folder(dir.file("folder"));
  EXPECT_EQ(folder.find("/a.cfg"), std::nullopt);
  EXPECT_FALSE(folder.keep("/a.cfg", {1, 30}));

  // A file where a folder above it should be.
  dir.write("plain", "");
  EXPECT_FALSE(book::Places(dir.file("plain/quire/places")).keep("/a.cfg", {1, 30}));

  // Too large to be one of ours: read as empty, and replaced by a keep.
  const std::string huge = dir.write("huge", "/a.cfg\t2\t30\n" + std::string(2U << 20U, 'x'));
  EXPECT_EQ(book::Places(huge).find("/a.cfg"), std::nullopt);
  ASSERT_TRUE(book::Places(huge).keep("/b.cfg", {1, 26}));
  EXPECT_EQ(slurp(huge), "/b.cfg\t1\t26\n");
}

}  // namespace
}  // namespace quire::testing
