// The demo book that ships with quire reads as a book should, and its scrambled chapter is what
// its plain source says.
#include <gtest/gtest.h>

#include <filesystem>

#include "programs/dos_names.h"
#include "programs/process_runner.h"
#include "support/scenario.h"
#include "tools/scramble_file.h"

namespace quire::testing {
namespace {

const std::filesystem::path DEMO = std::filesystem::path(QUIRE_SOURCE_DIR) / "examples" / "demo";

// Chapters are numbered from 1, and chapterCount includes the closing end-of-list entry, which
// names no file. A count of 13 is therefore twelve chapters, and both loops in this file stop
// before chapterCount.
TEST(DemoBook, EveryEntryNamesAFileOfTheBook) {
  Scenario s;
  shell::Program& p = s.build();
  p.loadConfig((DEMO / "book.cfg").string());
  const book::BookConfig& book = p.book;
  ASSERT_GE(book.chapterCount, 13) << "enough entries for the scrolling list";
  EXPECT_TRUE(book.chapter(book.chapterCount).endsList());
  EXPECT_TRUE(book.resumeEnabled);
  for (int i = 1; i < book.chapterCount; ++i) {
    const std::string name(book.chapter(i).fileName.view());
    SCOPED_TRACE(name);
    // An empty name would leave only the folder's path to resolve, so the test stops here.
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(programs::resolveDosName((DEMO / name).string())));
  }
}

// quire DEMO/book.cfg from any folder: each entry and the batch files' interpreter beside it.
TEST(DemoBook, EveryEntryIsFoundBesideTheBookFromAnotherFolder) {
  Scenario s;
  // The working folder belongs to the whole process, so it is kept here and set back once the
  // lookups are done.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(s.dir.path());
  shell::Program& p = s.build();
  // Capitals here, small letters in the test above: both spellings must load the same config, even
  // where the file system tells them apart.
  p.loadConfig((DEMO / "BOOK.CFG").string());
  const book::BookConfig& book = p.book;
  ASSERT_TRUE(p.book.configLoaded);
  EXPECT_EQ(book.folder, DEMO.string());
  for (int i = 1; i < book.chapterCount; ++i) {
    const std::string name(book.chapter(i).fileName.view());
    SCOPED_TRACE(name);
    const programs::FoundName found = programs::resolveChapterName(name, book.folder);
    EXPECT_TRUE(found.besideBook);
    EXPECT_TRUE(std::filesystem::is_regular_file(found.path));
  }
  EXPECT_TRUE(programs::findProgram("command.com", book.folder, "").besideBook);
  std::filesystem::current_path(before);
}

TEST(DemoBook, TheScrambledChapterDecodesToItsSource) {
  Scenario s;
  const std::string out = (s.dir.path() / "plain.txt").string();
  std::string error;
  // The decoded text goes to the scenario's own folder, so the source tree stays as it was.
  ASSERT_TRUE(tools::decodeFile((DEMO / "SECRET.TXT").string(), out, error)) << error;
  EXPECT_EQ(slurp(out), slurp((DEMO / "SECRET.SRC").string()));
}

}  // namespace
}  // namespace quire::testing
