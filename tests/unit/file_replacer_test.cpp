// Replacing a file whole: what is there before the commit, and what the replacement leaves.
#include "platform/file_replacer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/scenario.h"

namespace quire::platform {
namespace {

namespace fs = std::filesystem;
using testing::slurp;

struct FileReplacerTest : ::testing::Test {
  testing::TempDir dir;

  // The chain stops at the first step that fails, so a failed write is never followed by a commit.
  static bool replace(FileReplacer& out, std::string_view text) {
    return out.begin() && out.write(text) && out.commit();
  }
};

TEST_F(FileReplacerTest, NothingChangesBeforeTheCommitAndADroppedReplacementLeavesNoTrace) {
  const std::string target = dir.write("book.cfg", "old");
  {
    // The inner scope ends without a commit, so it is the destructor that has to take the
    // temporary file away.
    FileReplacer out(target);
    ASSERT_TRUE(out.begin()) << out.error();
    ASSERT_TRUE(out.write(std::string(100000, 'n'))) << out.error();
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(dir.entries(), 2U) << "the temporary file lies beside the target";
  }
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(dir.entries(), 1U);

  FileReplacer out(target);
  ASSERT_TRUE(replace(out, "new")) << out.error();
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(dir.entries(), 1U);
}

TEST_F(FileReplacerTest, WhatAReplacementLeaves) {
  struct Case {
    const char* name;
    std::function<std::string()> prepare;  // returns the name given to the replacer
    // Relative to the fixture folder; it differs from the given name only where a link is
    // followed.
    std::string replaced;                  // the file that then holds the new text
    // Whether the given name is still a symbolic link after the commit.
    bool linkKept;
    mode_t mode;
  };
  const Case cases[] = {
      {"an existing file keeps its mode",
       [&] {
         // chmod is not subject to the umask, so 0604 stands; a file merely created under 027
         // could not have the read bit for others, which shows the mode is carried over.
         std::string p = dir.write("kept.txt", "old");
         ::chmod(p.c_str(), 0604);
         return p;
       },
       "kept.txt", false, 0604},
      {"a new file takes the umask", [&] { return dir.file("new.txt"); }, "new.txt", false, 0640},
      {"through a link, the file it names",
       [&] {
         std::string p = dir.write("named.txt", "old");
         ::chmod(p.c_str(), 0600);
         fs::create_symlink(p, dir.file("link.txt"));
         return dir.file("link.txt");
       },
       "named.txt", true, 0600},
      {"a dangling link is replaced itself",
       [&] {
         // The link's target is never created, so there is no file to follow it to and no old mode
         // to keep.
         fs::create_symlink(dir.file("nothing.txt"), dir.file("dangling.txt"));
         return dir.file("dangling.txt");
       },
       "dangling.txt", false, 0640},
  };
  // With 027 a new file asked for as 0666 comes out as 0640, the mode expected where there is no
  // old file. The umask is process-wide, hence the restore at the end.
  const mode_t before = ::umask(027);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string given = c.prepare();
    FileReplacer out(given);
    ASSERT_TRUE(replace(out, "new")) << out.error();
    // Compares the files themselves, not the spelling of their paths.
    EXPECT_TRUE(fs::equivalent(out.target(), dir.file(c.replaced)));
    EXPECT_EQ(fs::is_symlink(given), c.linkKept);
    EXPECT_EQ(slurp(dir.file(c.replaced)), "new");
    struct stat st {};
    // lstat does not follow links, so a link left in place of the dangling one would fail the
    // regular file check.
    ASSERT_EQ(::lstat(dir.file(c.replaced).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
  ::umask(before);
}

TEST_F(FileReplacerTest, RootGivesTheNewFileTheOldOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  const std::string target = dir.write("owned.txt", "old");
  ASSERT_EQ(::chown(target.c_str(), 1234, 5678), 0);
  // Set after chown, since a change of owner can clear the set-group-id bit that this mode
  // carries.
  ASSERT_EQ(::chmod(target.c_str(), 02750), 0);
  FileReplacer out(target);
  ASSERT_TRUE(replace(out, "new")) << out.error();
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234U);
  EXPECT_EQ(st.st_gid, 5678U);
  EXPECT_EQ(st.st_mode & 07777, 02750U) << "the mode after the owner, which would clear it";
}

}  // namespace
}  // namespace quire::platform
