// quire-check as an author runs it: a book written on Linux with the usual slips, in both forms,
// and the demo book clean whether or not the machine has the DOS emulator.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/flat_json.h"

namespace quire::e2e {
namespace {

namespace fs = std::filesystem;

struct CheckRun {
  int status = -1;
  std::vector<std::string> out;
  std::vector<std::string> err;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// quire-check in the folder, with a PATH of one folder that holds nothing.
CheckRun runCheck(const TempDir& dir, std::vector<std::string> arguments) {
  fs::create_directories(dir.path() / "empty-bin");
  std::vector<std::string> argv = {"/usr/bin/env", "-C", dir.path().string(),
                                   "PATH=" + (dir.path() / "empty-bin").string(),
                                   QUIRE_CHECK_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const PlainRun run = runPlain(argv, Stream::Null, Stream::Pipe);
  CheckRun result;
  if (run.status && WIFEXITED(*run.status)) result.status = WEXITSTATUS(*run.status);
  result.out = linesOf(run.out);
  result.err = linesOf(run.err);
  return result;
}

// LF line ends, a last entry titled "Quit", a euro sign, a Latin-1 chapter, a missing file.
void writeBadBook(const TempDir& dir) {
  dir.write("book.cfg",
            "N\nA bad book\n15\n1\n15\n2\n0\n7\n14\n0\nHeader one\nHeader two\nHeader three\n"
            "sound on\nMenus\nMENUS.TXT\nPrices\nPRICES.TXT\nRecipes\nRECIPES.TXT\nGone\n"
            "GONE.TXT\nQuit\n\nTRUE\n1\n0\n");
  dir.write("MENUS.TXT", "The menus of the house.\n");
  dir.write("PRICES.TXT", "Soup\n\nA bowl of soup costs 5 \xE2\x82\xAC, with bread.\n");
  dir.write("RECIPES.TXT",
            "Desserts\n\nCr\xE8me br\xFBl\xE9"
            "e, with a caf\xE9.\n");
}

const std::vector<std::string> BAD_BOOK_LINES = {
    "PRICES.TXT:3:24: U+20AC '\xE2\x82\xAC' has no code page 437 glyph; it shows as \xE2\x96\xA0",
    "RECIPES.TXT:3:3: warning: looks like Latin-1, not code page 437: \"Cr\xC3\xA8me\" shows as "
    "\"Cr\xCE\xA6me\"; convert it to UTF-8 with iconv -f latin1 -t utf-8 RECIPES.TXT",
    "book.cfg:22: GONE.TXT is not found",
    "book.cfg:23: no entry's title holds \"QUIT\" in capitals; the list ends at the first that "
    "does",
};

TEST(CheckTool, SaysEachSlipOfABookWrittenOnLinuxOnce) {
  const TempDir dir;
  writeBadBook(dir);
  const CheckRun run = runCheck(dir, {"book.cfg"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, BAD_BOOK_LINES);
  EXPECT_EQ(run.err, std::vector<std::string>{});
  // The LF line ends only with the summary, as a note on standard error.
  const CheckRun summary = runCheck(dir, {"--summary", "book.cfg"});
  EXPECT_EQ(summary.status, 1);
  EXPECT_EQ(summary.err,
            std::vector<std::string>{"book.cfg:1: note: lines end with LF; quire "
                                     "reads them, but writes the book back with CR LF"});
}

TEST(CheckTool, WritesOneJsonObjectALine) {
  const TempDir dir;
  writeBadBook(dir);
  const CheckRun run = runCheck(dir, {"--format=json", "book.cfg"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, std::vector<std::string>{});
  ASSERT_EQ(run.out.size(), BAD_BOOK_LINES.size());
  // With the summary, standard output is still JSON only: the note is one of its objects, the
  // summary's lines go to standard error.
  const CheckRun summary = runCheck(dir, {"--format=json", "--summary", "book.cfg"});
  ASSERT_EQ(summary.out.size(), BAD_BOOK_LINES.size() + 1);
  for (const std::string& l : summary.out)
    EXPECT_NE(testing::FlatJson::parse(l), std::nullopt) << l;
  ASSERT_EQ(summary.err.size(), 4U);
  EXPECT_EQ(summary.err[0], "chapters: 4 (4 text, 0 programs or batch files, 0 pictures)");
  const CheckRun gcc = runCheck(dir, {"--format=gcc", "book.cfg"});
  EXPECT_EQ(gcc.out, BAD_BOOK_LINES);
  for (std::size_t i = 0; i < run.out.size(); ++i) {
    SCOPED_TRACE(run.out[i]);
    const auto object = testing::FlatJson::parse(run.out[i]);
    ASSERT_NE(object, std::nullopt);
    const auto& o = *object;
    ASSERT_EQ(o.size(), 5U);
    // The same finding as the editors' line says.
    const std::string column = o.at("column") ? ":" + *o.at("column") : "";
    const std::string severity = *o.at("severity");
    EXPECT_TRUE(severity == "error" || severity == "warning") << severity;
    EXPECT_EQ(*o.at("file") + ":" + *o.at("line") + column + ": " +
                  (severity == "error" ? "" : severity + ": ") + *o.at("message"),
              BAD_BOOK_LINES[i]);
  }
}

TEST(CheckTool, TheDemoIsCleanWithOrWithoutTheDosEmulator) {
  const TempDir dir;
  const std::string demo = (fs::path(QUIRE_SOURCE_DIR) / "examples" / "demo" / "book.cfg").string();
  const CheckRun without = runCheck(dir, {demo});
  EXPECT_EQ(without.status, 0);
  EXPECT_EQ(without.out, std::vector<std::string>{});
  EXPECT_EQ(without.err,
            std::vector<std::string>{
                demo + ":48: note: HELLO.COM is a DOS program, and dosbox is not found on PATH"});
  const std::vector<std::string> argv = {QUIRE_CHECK_BINARY, demo};
  const PlainRun with = runPlain(argv, Stream::Null, Stream::Pipe);
  ASSERT_TRUE(with.status.has_value());
  EXPECT_TRUE(WIFEXITED(*with.status) && WEXITSTATUS(*with.status) == 0) << with.out << with.err;
  EXPECT_EQ(with.out, "");
}

TEST(CheckTool, RefusesAFormatItDoesNotWrite) {
  const TempDir dir;
  const CheckRun run = runCheck(dir, {"--format=xml", "book.cfg"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, std::vector<std::string>{
                         "usage: quire-check [--summary] [--format=gcc|--format=json] BOOK.CFG"});
}

}  // namespace
}  // namespace quire::e2e
