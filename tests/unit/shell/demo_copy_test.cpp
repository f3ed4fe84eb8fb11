// quire --demo's copy: made once, then taken as it is; what stands in its way is said; the half
// copies of killed runs are removed, and nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "base/user_folders.h"
#include "shell/demo.h"
#include "support/files.h"

namespace quire::testing {
namespace {

TEST(DemoCopyTest, MadeOnceThenTakenAsItIs) {
  TempDir dir;
  dir.write("installed/book.cfg", "N\r\n");
  const std::string data = dir.file("data");
  std::string error;
  EXPECT_EQ(shell::demoCopy(dir.file("installed"), data, error), data + "/quire/demo");
  EXPECT_EQ(error, "");
  EXPECT_EQ(slurp(data + "/quire/demo/book.cfg"), "N\r\n");
  // The reader's copy is theirs: a changed installed demo does not replace it.
  dir.write("data/quire/demo/book.cfg", "Y\r\n");
  dir.write("installed/book.cfg", "changed\r\n");
  EXPECT_EQ(shell::demoCopy(dir.file("installed"), data + "/", error), data + "/quire/demo");
  EXPECT_EQ(slurp(data + "/quire/demo/book.cfg"), "Y\r\n");
}

TEST(DemoCopyTest, WhatStandsInTheWayIsSaid) {
  TempDir dir;
  dir.write("installed/book.cfg", "N\r\n");
  std::string error;
  EXPECT_EQ(shell::demoCopy(dir.file("installed"), "", error), "");
  EXPECT_EQ(error, "no folder for the demo book's copy: HOME is not set");
  dir.write("data/quire/demo", "a file");
  EXPECT_EQ(shell::demoCopy(dir.file("installed"), dir.file("data"), error), "");
  EXPECT_EQ(error, "cannot use " + dir.file("data/quire/demo") + ": Not a directory");
  EXPECT_EQ(shell::demoCopy(dir.file("missing"), dir.file("other"), error), "");
  EXPECT_EQ(error, "cannot copy the demo book: cannot read " + dir.file("missing") +
                       ": No such file or directory");
}

namespace fs = std::filesystem;

// What a run killed while copying leaves: a folder named as mkdtemp named it, partly filled.
void leaveHalfCopy(const TempDir& dir, const std::string& name) {
  dir.write("data/quire/" + name + "/book.cfg", "N\r\n");
  dir.write("data/quire/" + name + "/sub/CH1.TXT", "text\r\n");
}

// The parent folder held as a run that is copying holds it.
class CopyUnderWay {
 public:
  CopyUnderWay(const std::string& folder, int operation)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_EQ(::flock(fd_.get(), operation), 0);
  }

 private:
  base::UniqueFd fd_;
};

TEST(DemoCopyTest, HalfCopiesOfKilledRunsAreRemovedAndNothingElse) {
  TempDir dir;
  dir.write("installed/book.cfg", "N\r\n");
  dir.write("outside/KEEP.TXT", "mine\r\n");
  const std::string data = dir.file("data");
  leaveHalfCopy(dir, ".demo.a1B2c3");
  // Inside a half copy, a link out is removed as a link.
  fs::create_directory_symlink(dir.file("outside"), dir.file("data/quire/.demo.a1B2c3/out"));
  // Named like one, but not a folder mkdtemp made here for the demo.
  const std::vector<std::string> others = {".demo.abc12", ".demo.abc1234", ".demo.ab-123",
                                           "demo.abc123", ".demo.abc12.",  ".notes.abc123"};
  for (const std::string& other : others) dir.write("data/quire/" + other + "/KEEP.TXT", "x");
  dir.write("data/quire/.demo.File01", "a file");
  fs::create_directory_symlink(dir.file("outside"), dir.file("data/quire/.demo.Link01"));

  std::string error;
  ASSERT_EQ(shell::demoCopy(dir.file("installed"), data, error), data + "/quire/demo") << error;
  EXPECT_FALSE(fs::exists(dir.file("data/quire/.demo.a1B2c3")));
  for (const std::string& other : others) {
    EXPECT_TRUE(fs::exists(dir.file("data/quire/" + other + "/KEEP.TXT"))) << other;
  }
  EXPECT_TRUE(fs::is_regular_file(dir.file("data/quire/.demo.File01")));
  EXPECT_TRUE(fs::is_symlink(dir.file("data/quire/.demo.Link01")));
  EXPECT_EQ(slurp(dir.file("outside/KEEP.TXT")), "mine\r\n");

  // Later runs, which find the copy made, remove them too.
  leaveHalfCopy(dir, ".demo.Zz9Yy8");
  ASSERT_EQ(shell::demoCopy(dir.file("installed"), data, error), data + "/quire/demo") << error;
  EXPECT_FALSE(fs::exists(dir.file("data/quire/.demo.Zz9Yy8")));
  EXPECT_EQ(slurp(data + "/quire/demo/book.cfg"), "N\r\n");
}

TEST(DemoCopyTest, AHalfCopyBeingMadeIsNotRemoved) {
  TempDir dir;
  dir.write("installed/book.cfg", "N\r\n");
  const std::string data = dir.file("data");
  leaveHalfCopy(dir, ".demo.Busy01");
  std::string error;
  {
    const CopyUnderWay other(dir.file("data/quire"), LOCK_SH);
    ASSERT_EQ(shell::demoCopy(dir.file("installed"), data, error), data + "/quire/demo") << error;
    EXPECT_TRUE(fs::exists(dir.file("data/quire/.demo.Busy01/sub/CH1.TXT")));
  }
  // Once that run is gone, what it left is a leftover like any other.
  ASSERT_EQ(shell::demoCopy(dir.file("installed"), data, error), data + "/quire/demo") << error;
  EXPECT_FALSE(fs::exists(dir.file("data/quire/.demo.Busy01")));
}

TEST(DemoCopyTest, ACopyWaitsWhileHalfCopiesAreRemoved) {
  TempDir dir;
  dir.write("installed/book.cfg", "N\r\n");
  dir.write("data/quire/.keep", "");
  const std::string target = dir.file("data/quire/demo");
  std::future<std::string> copied;
  {
    const CopyUnderWay removal(dir.file("data/quire"), LOCK_EX);
    copied = std::async(std::launch::async,
                        [&] { return base::copyFolder(dir.file("installed"), target); });
    // Its half copy would be removed under it, were it made now.
    EXPECT_EQ(copied.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("data/quire")), {}), 1)
        << "a half copy made while the removal holds the folder";
  }
  EXPECT_EQ(copied.get(), "");
  EXPECT_EQ(slurp(target + "/book.cfg"), "N\r\n");
}

}  // namespace
}  // namespace quire::testing
