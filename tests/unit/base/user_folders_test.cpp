// The user's base folders, and the safe copy that --demo makes into one of them.
#include "base/user_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/files.h"

namespace quire::base {
namespace {

// An absolute value wins, even with no home; otherwise the tail ".local/share" is joined to an
// absolute home; otherwise the answer is empty. A home that ends in a slash gives the same path as
// one without, with no doubled slash.
TEST(UserFoldersTest, BaseFolders) {
  struct Case {
    const char* value;
    const char* home;
    const char* expected;
  };
  for (const Case& c : {Case{"/x/data", "/home/u", "/x/data"},
                        {"", "/home/u", "/home/u/.local/share"},
                        {"", "/home/u/", "/home/u/.local/share"},
                        // A relative value is to be ignored, as is a relative home.
                        {"data", "/home/u", "/home/u/.local/share"},
                        {"", "", ""},
                        {"", "home", ""},
                        {"/x", "", "/x"}}) {
    SCOPED_TRACE(std::string(c.value) + " | " + c.home);
    EXPECT_EQ(base::baseFolder(c.value, c.home, ".local/share"), c.expected);
  }
}

// Reads in binary so that "\r\n" is compared byte for byte. A file that cannot be opened reads as
// "", so an expected text must not be empty if the check is to prove that the file is there.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Uses lstat, so a link is judged itself and not what it names. The mask drops the file type and
// keeps the permission, set-id and sticky bits; a path that is not there gives 0, which no
// expected mode here equals.
mode_t modeOf(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(UserFoldersTest, ACopyIsWholeWritableAndOnlyEverUnderItsNameWhenComplete) {
  testing::TempDir dir;
  dir.write("installed/book.cfg", "N\r\n");
  dir.write("installed/sub/CH1.TXT", "one\r\n");
  const std::string script = dir.write("installed/command.com", "#!/bin/sh\n");
  ::chmod(script.c_str(), 0555);
  ::chmod(dir.file("installed/book.cfg").c_str(), 0444);
  // The target is relative, so the link names the book.cfg beside it in whichever folder it lies.
  std::filesystem::create_symlink("book.cfg", dir.path() / "installed/link.cfg");

  // Neither data nor data/quire is there yet, so the copy has to make the folders above its target
  // too. An empty string returned means success.
  const std::filesystem::path copy = dir.path() / "data/quire/demo";
  ASSERT_EQ(base::copyFolder(dir.file("installed"), copy.string()), "");
  EXPECT_EQ(slurp(copy / "book.cfg"), "N\r\n");
  EXPECT_EQ(slurp(copy / "sub/CH1.TXT"), "one\r\n");
  // The sources were made read-only above; the copy gains the owner's write bit and nothing else:
  // 0555 | 0200 = 0755 here, and 0444 | 0200 = 0644 for book.cfg.
  EXPECT_EQ(modeOf(copy / "command.com"), 0755U) << "programs stay programs";
  EXPECT_EQ(modeOf(copy / "book.cfg"), 0644U) << "the copy keeps the place";
  // is_symlink looks at the entry itself, so a link copied as the contents of its target would
  // fail here.
  EXPECT_TRUE(std::filesystem::is_symlink(copy / "link.cfg"));
  // Nothing beside the copy: the half-made folder had another name and is gone.
  std::size_t names = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "data/quire")) {
    EXPECT_EQ(entry.path().filename(), "demo");
    ++names;
  }
  // The loop alone would pass on an empty folder; the count proves that the one entry is there.
  EXPECT_EQ(names, 1U);

  // Another run that made the copy meanwhile: its copy stands, ours is dropped.
  dir.write("other/book.cfg", "Y\r\n");
  // The target exists by now, yet this is a success and no error. "N" read back instead of "Y"
  // shows that the first copy was neither replaced nor merged into.
  EXPECT_EQ(base::copyFolder(dir.file("other"), copy.string()), "");
  EXPECT_EQ(slurp(copy / "book.cfg"), "N\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "data/quire"),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(UserFoldersTest, AFailedCopyLeavesNothing) {
  testing::TempDir dir;
  const std::string target = dir.file("data/quire/demo");
  // The whole message is compared: the source path, then the system's text for the error.
  EXPECT_EQ(base::copyFolder(dir.file("missing"), target),
            "cannot read " + dir.file("missing") + ": No such file or directory");
  dir.write("file", "");
  EXPECT_EQ(base::copyFolder(dir.file("file"), target),
            "cannot read " + dir.file("file") + ": Not a directory");
  // Something that cannot be copied inside: a FIFO.
  dir.write("installed/book.cfg", "N\r\n");
  // Opening a FIFO to read waits until there is a writer, so a copy that simply opened every entry
  // would hang here instead of failing.
  ASSERT_EQ(::mkfifo(dir.file("installed/pipe").c_str(), 0600), 0);
  EXPECT_NE(base::copyFolder(dir.file("installed"), target), "");
  EXPECT_FALSE(std::filesystem::exists(target));
  // is_empty throws for a path that does not exist, so this also relies on the failed copy having
  // left the parent folder it made.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "data/quire")) << "no half copy is left";
}

TEST(UserFoldersTest, APrivateFolderIsTheOwnersAloneAndGoesWithAllItHolds) {
  const quire::testing::TempDir dir;
  const std::string outside = dir.write("outside/KEEP.TXT", "kept");
  // Kept outside the block, because the path is needed after the room that owns the folder has
  // ended.
  std::string made;
  {
    const base::PrivateFolder room(dir.path().string(), "room.");
    made = room.path();
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(made.starts_with(dir.file("room.")));
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700U);
    std::filesystem::create_directory_symlink(dir.file("outside"), made + "/c");
    // The unnamed stream closes at the end of this statement, so the file is written before the
    // room is removed.
    std::ofstream(made + "/settings") << "x";
  }
  EXPECT_FALSE(std::filesystem::exists(made));
  EXPECT_EQ(slurp(outside), "kept") << "a link in it is removed, not followed";

  // A folder that cannot be made is told by an empty path, with the errno value kept in error();
  // the constructor does not throw.
  const base::PrivateFolder none(dir.file("missing"), "room.");
  EXPECT_TRUE(none.path().empty());
  EXPECT_EQ(none.error(), ENOENT);
}

}  // namespace
}  // namespace quire::base
