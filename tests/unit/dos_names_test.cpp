/*
 * Checks resolveDosName against real files in a temporary folder. Each part of a path is matched
 * with ASCII case ignored and either separator accepted, and the result has forward slashes and
 * the names as they stand on disk. One test gives absolute names from a table, the other moves the
 * process into the folder to give relative ones.
 */
#include "platform/dos_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/scenario.h"

namespace quire::platform {
namespace {

TEST(DosNamesTest, FindsNamesInAnyCaseWithEitherSeparator) {
  testing::TempDir dir;
  dir.write("menu.bat", "");
  dir.write("sub/File.txt", "");
  dir.write("Deep/Er/x.TXT", "");
  dir.write("exact/Both.txt", "");
  dir.write("exact/both.txt", "");
  dir.write("\xc9t\xe9/a", "");
  const std::string root = dir.path().string();

  struct Case {
    std::string name;
    std::string expected;
  };
  // A match is all or nothing: sub exists, yet SUB/MISSING.TXT keeps its capitals because its last
  // part is not found.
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
    EXPECT_EQ(resolveDosName(c.name), c.expected);
  }
}

TEST(DosNamesTest, RelativeNamesStayRelative) {
  testing::TempDir dir;
  dir.write("Book/CHAPTER.TXT", "");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(resolveDosName("book\\chapter.txt"), "Book/CHAPTER.TXT");
  EXPECT_EQ(resolveDosName("./BOOK/../book/Chapter.txt"), "./Book/../Book/CHAPTER.TXT");
  // The working directory belongs to the whole process, so it is put back before the temporary
  // folder goes and other tests run.
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace quire::platform
