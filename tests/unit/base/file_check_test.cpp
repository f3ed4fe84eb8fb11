#include "base/file_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "support/files.h"

namespace quire::base {
namespace {

TEST(FileCheckTest, TellsWhyAFileCannotBeReadInTheSystemsWords) {
  struct Case {
    const char* name;
    std::function<std::string(const testing::TempDir&)> made;  // the path to look at
    const char* why;
    bool missing;
  };
  std::vector<Case> cases = {
      {"Readable", [](const testing::TempDir& d) { return d.write("a.txt", "text"); }, "", false},
      {"Missing", [](const testing::TempDir& d) { return d.file("none.txt"); },
       "No such file or directory", true},
      {"ThroughAFile",
       [](const testing::TempDir& d) { return d.write("a.txt", "text") + "/b.txt"; },
       "Not a directory", false},
      {"AFolder", [](const testing::TempDir& d) { return d.path().string(); }, "Is a directory",
       false},
      {"AFifo",
       [](const testing::TempDir& d) {
         std::string fifo = d.file("fifo");
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         return fifo;
       },
       "not a regular file", false},
      {"ADevice", [](const testing::TempDir&) { return std::string("/dev/null"); },
       "not a regular file", false},
      {"ALoopOfLinks",
       [](const testing::TempDir& d) {
         std::filesystem::create_symlink(d.file("loop"), d.file("loop"));
         return d.file("loop");
       },
       "Too many levels of symbolic links", false},
  };
  if (::geteuid() != 0) {  // root reads any file
    cases.push_back({"NoPermission",
                     [](const testing::TempDir& d) {
                       std::string file = d.write("secret.txt", "text");
                       EXPECT_EQ(::chmod(file.c_str(), 0), 0);
                       return file;
                     },
                     "Permission denied", false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir dir;
    const std::string path = c.made(dir);
    const FileError unreadable = whyUnreadable(path);
    EXPECT_EQ(unreadable.why(), c.why);
    EXPECT_EQ(unreadable.missing(), c.missing);
    // A file that would not be read a moment ago and that nothing is found against now.
    EXPECT_EQ(whyNotOpened(path).why(), *c.why == '\0' ? "Input/output error" : c.why);
  }
  // Nothing found against a readable file now: the failure it gave a moment ago stands.
  const testing::TempDir dir;
  EXPECT_EQ(whyNotOpened(dir.write("f", "x"), FileError::ofErrno(EMFILE)).why(),
            "Too many open files");
}

TEST(FileCheckTest, TheFolderOfAFileIsEmptyForTheCurrentOne) {
  struct Case {
    const char* path;
    const char* folder;
  };
  for (const Case c : {Case{"book.cfg", ""}, Case{"./book.cfg", ""}, Case{"sub/book.cfg", "sub"},
                       Case{"../up/book.cfg", "../up"}, Case{"/books/b/book.cfg", "/books/b"},
                       Case{"/book.cfg", "/"}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(folderOf(c.path), c.folder);
  }
}

}  // namespace
}  // namespace quire::base
