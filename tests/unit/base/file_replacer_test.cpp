// Replacing a file whole: what is there before the commit, what the replacement leaves, and what it
// refuses to touch.
#include "base/file_replacer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/rows.h"

namespace quire::base {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using Temporary = base::FileReplacer::Temporary;

bool replace(base::FileReplacer& out, std::string_view text) {
  return out.begin() && out.write(text) && out.commit();
}

bool replace(const std::string& target, std::string_view text,
             Temporary kind = Temporary::Unnamed) {
  const base::HeldFile place(target);
  base::FileReplacer out(place, kind);
  const bool done = replace(out, text);
  EXPECT_TRUE(done) << out.error();
  return done;
}

struct stat statOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Both kinds of temporary file: unnamed, and named where a file system has no unnamed ones.
struct EitherTemporary : ::testing::TestWithParam<Temporary> {
  testing::TempDir dir;
};

INSTANTIATE_TEST_SUITE_P(, EitherTemporary, ::testing::Values(Temporary::Unnamed, Temporary::Named),
                         [](const auto& row) {
                           return row.param == Temporary::Unnamed ? "Unnamed" : "Named";
                         });

TEST_P(EitherTemporary, NothingChangesBeforeTheCommitAndADroppedReplacementLeavesNoTrace) {
  const std::string target = dir.write("book.cfg", "old");
  {
    const base::HeldFile place(target);
    base::FileReplacer out(place, GetParam());
    ASSERT_TRUE(out.begin()) << out.error();
    ASSERT_TRUE(out.write(std::string(100000, 'n'))) << out.error();
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(dir.entries(), GetParam() == Temporary::Named ? 2U : 1U)
        << "a named temporary lies beside the target; an unnamed one nowhere";
  }
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(dir.entries(), 1U);

  ASSERT_TRUE(replace(target, "new", GetParam()));
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(dir.entries(), 1U);
}

TEST_P(EitherTemporary, WhatAReplacementLeaves) {
  struct Case {
    const char* name;
    std::function<std::string()> prepare;  // returns the name given to the replacer
    std::string replaced;                  // the file that then holds the new text
    bool linkKept;
    mode_t mode;
  };
  const Case cases[] = {
      {"an existing file keeps its mode",
       [&] {
         std::string p = dir.write("kept.txt", "old");
         ::chmod(p.c_str(), 0604);
         return p;
       },
       "kept.txt", false, 0604},
      {"a new file takes the umask", [&] { return dir.file("new.txt"); }, "new.txt", false, 0640},
      {"a book opened through a link, the file it names",
       [&] {
         std::string p = dir.write("named.txt", "old");
         ::chmod(p.c_str(), 0600);
         fs::create_symlink(p, dir.file("link.txt"));
         return dir.file("link.txt");
       },
       "named.txt", true, 0600},
      {"a book opened through a relative chain of links, the last one's file",
       [&] {
         fs::create_directory(dir.file("sub"));
         std::string p = dir.write("sub/far.txt", "old");
         ::chmod(p.c_str(), 0620);
         fs::create_symlink("far.txt", dir.file("sub/near.txt"));
         fs::create_symlink("sub/near.txt", dir.file("chain.txt"));
         return dir.file("chain.txt");
       },
       "sub/far.txt", true, 0620},
  };
  const mode_t before = ::umask(027);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string given = c.prepare();
    // A book is held as the file it opened, through whatever links; an output by its name.
    const base::UniqueFd opened(c.linkKept ? ::open(given.c_str(), O_RDONLY | O_CLOEXEC) : -1);
    const base::HeldFile place =
        c.linkKept ? base::HeldFile(given, opened.get()) : base::HeldFile(given);
    base::FileReplacer out(place, GetParam());
    ASSERT_TRUE(replace(out, "new")) << out.error();
    EXPECT_TRUE(fs::equivalent(place.target(), dir.file(c.replaced)));
    EXPECT_EQ(fs::is_symlink(given), c.linkKept);
    EXPECT_EQ(slurp(dir.file(c.replaced)), "new");
    const struct stat st = statOf(dir.file(c.replaced));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
  ::umask(before);
}

// An output named where a link lies: neither the link's target nor anything else is written or
// made, and the link stays.
TEST(FileReplacer, AnOutputThatIsASymbolicLinkIsRefusedNeverWrittenThrough) {
  struct Case {
    const char* name;
    const char* link;    // where it points, from the folder
    const char* target;  // what it names holds, "" for nothing
  };
  const Case cases[] = {
      {"a link to a file", "target.txt", "the target's text"},
      {"a dangling link", "made.txt", ""},
      {"a dangling link into a folder that is there", "sub/made.txt", ""},
      {"a link to a folder", "sub", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    fs::create_directory(dir.file("sub"));
    if (*c.target != 0) dir.write(c.link, c.target);
    fs::create_symlink(c.link, dir.file("out.txt"));
    const std::size_t entries = dir.entries();
    const base::HeldFile place(dir.file("out.txt"));
    EXPECT_TRUE(place.existing().link);
    EXPECT_EQ(place.target(), dir.file("out.txt"));
    base::FileReplacer out(place);
    EXPECT_FALSE(replace(out, "new"));
    EXPECT_EQ(out.error(), dir.file("out.txt") + " is a symbolic link; not written through it");
    EXPECT_TRUE(fs::is_symlink(dir.file("out.txt")));
    EXPECT_EQ(fs::read_symlink(dir.file("out.txt")), c.link);
    if (*c.target != 0) {
      EXPECT_EQ(slurp(dir.file(c.link)), c.target);
    } else {
      EXPECT_EQ(fs::exists(dir.file(c.link)), std::string_view(c.link) == "sub");
    }
    EXPECT_TRUE(fs::is_empty(dir.file("sub")));
    EXPECT_EQ(dir.entries(), entries);
  }
}

// Each row changes the folder between the taking of the file and the commit; nothing may then be
// written anywhere.
struct Meanwhile {
  const char* name;
  std::function<void(const testing::TempDir&)> change;
  std::string expected;  // what book.txt then holds, "" when absent
};

struct MeanwhileTest : ::testing::TestWithParam<Meanwhile> {
  testing::TempDir dir;
};

TEST_P(MeanwhileTest, TheNameNoLongerNamingTheFileTakenMeansNothingWritten) {
  const std::string target = dir.write("book.txt", "old");
  dir.write("other.txt", "someone else's");
  const base::HeldFile place(target);
  base::FileReplacer out(place);
  ASSERT_TRUE(out.begin()) << out.error();
  ASSERT_TRUE(out.write("new"));
  GetParam().change(dir);
  EXPECT_FALSE(out.commit());
  EXPECT_TRUE(out.changed()) << out.error();
  EXPECT_EQ(slurp(dir.file("other.txt")), "someone else's");
  EXPECT_EQ(fs::exists(target) ? slurp(target) : "", GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    , MeanwhileTest,
    ::testing::Values(Meanwhile{"swapped for a link to another file",
                                [](const testing::TempDir& d) {
                                  fs::create_symlink(d.file("other.txt"), d.file("swap"));
                                  fs::rename(d.file("swap"), d.file("book.txt"));
                                },
                                "someone else's"},
                      Meanwhile{"replaced by another file",
                                [](const testing::TempDir& d) {
                                  d.write("fresh", "fresh");
                                  fs::rename(d.file("fresh"), d.file("book.txt"));
                                },
                                "fresh"},
                      Meanwhile{"removed",
                                [](const testing::TempDir& d) { fs::remove(d.file("book.txt")); },
                                ""}),
    testing::RowName());

TEST(FileReplacer, ANewFileIsNotWrittenOverOneThatAppearedMeanwhile) {
  testing::TempDir dir;
  const base::HeldFile place(dir.file("out.txt"));
  base::FileReplacer out(place);
  ASSERT_TRUE(out.begin() && out.write("new"));
  dir.write("out.txt", "made meanwhile");
  EXPECT_FALSE(out.commit());
  EXPECT_TRUE(out.changed());
  EXPECT_EQ(slurp(dir.file("out.txt")), "made meanwhile");
}

TEST(FileReplacer, AFileReadThroughALinkThatNowLeadsElsewhereIsNotWritten) {
  testing::TempDir dir;
  const std::string real = dir.write("real.txt", "old");
  dir.write("other.txt", "other");
  fs::create_symlink("real.txt", dir.file("link.txt"));
  const base::UniqueFd opened(::open(dir.file("link.txt").c_str(), O_RDONLY | O_CLOEXEC));
  const base::HeldFile place(dir.file("link.txt"), opened.get());
  fs::remove(dir.file("link.txt"));
  fs::create_symlink("other.txt", dir.file("link.txt"));
  EXPECT_EQ(place.now(), base::HeldFile::Now::Replaced);
  base::FileReplacer out(place);
  EXPECT_FALSE(out.begin() && out.write("new") && out.commit());
  EXPECT_EQ(slurp(real), "old");
  EXPECT_EQ(slurp(dir.file("other.txt")), "other");
}

TEST(FileReplacer, TheFolderIsHeldSoARenamedPathLeadsNowhereElse) {
  testing::TempDir dir;
  fs::create_directory(dir.file("books"));
  const std::string target = dir.write("books/book.txt", "old");
  const base::HeldFile place(target);
  // The folder moves away and a new one of that name, with its own book.txt, takes its place.
  fs::rename(dir.file("books"), dir.file("moved"));
  fs::create_directory(dir.file("books"));
  dir.write("books/book.txt", "planted");
  base::FileReplacer out(place);
  ASSERT_TRUE(replace(out, "new")) << out.error();
  EXPECT_EQ(slurp(dir.file("moved/book.txt")), "new");
  EXPECT_EQ(slurp(dir.file("books/book.txt")), "planted");
}

TEST(FileReplacer, TheFileTakenFromAnOpenDescriptorIsTheOneChecked) {
  testing::TempDir dir;
  const std::string target = dir.write("book.txt", "old");
  const base::UniqueFd opened(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
  // Swapped between the open and the taking: the open file is what counts.
  dir.write("fresh", "fresh");
  fs::rename(dir.file("fresh"), target);
  const base::HeldFile place(target, opened.get());
  EXPECT_EQ(place.now(), base::HeldFile::Now::Replaced);
  EXPECT_FALSE(place.rewritable());
}

// Who may write: rows of a book and its folder, the same answer for root as for anyone.
TEST(FileReplacer, AReadOnlyFileOrFolderIsNeverRewritableRootIncluded) {
  struct Case {
    const char* name;
    mode_t file;
    mode_t folder;
    bool rewritable;
  };
  const Case cases[] = {
      {"owner may write file and folder", 0644, 0755, true},
      {"the file grants its owner no write bit", 0444, 0755, false},
      {"the file grants only its group one", 0464, 0755, false},
      {"the folder grants its owner no write bit", 0644, 0555, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    fs::create_directory(dir.file("f"));
    const std::string target = dir.write("f/book.txt", "old");
    ASSERT_EQ(::chmod(target.c_str(), c.file), 0);
    ASSERT_EQ(::chmod(dir.file("f").c_str(), c.folder), 0);
    const base::HeldFile place(target);
    EXPECT_EQ(place.rewritable(), c.rewritable);
    ::chmod(dir.file("f").c_str(), 0755);
  }
  testing::TempDir dir;
  const std::string target = dir.write("gone.txt", "old");
  const base::HeldFile place(target);
  fs::remove(target);
  EXPECT_EQ(place.now(), base::HeldFile::Now::Gone);
  EXPECT_FALSE(place.rewritable()) << "a file gone is not made again";
}

// An xattr's value, empty when it has none.
std::string attribute(const std::string& path, const char* name) {
  std::string value(256, '\0');
  const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
  value.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return value;
}

// A POSIX access ACL as the kernel keeps it in system.posix_acl_access: a version, then entries of
// tag, permissions and id.
std::string aclBlob(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
  std::string blob;
  const auto put = [&blob](std::uint32_t v, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) blob += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(2, 4);
  for (const auto& [tag, perm, id] : entries) {
    put(tag, 2);
    put(perm, 2);
    put(id, 4);
  }
  return blob;
}
constexpr std::uint32_t USER_OBJ = 1, USER = 2, GROUP_OBJ = 4, MASK = 0x10, OTHER = 0x20;
constexpr std::uint32_t NO_ID = 0xFFFFFFFF;

TEST(FileReplacer, TheAclAndUserAttributesAreKeptAndNoGroupBitWidened) {
  testing::TempDir dir;
  const std::string target = dir.write("book.txt", "old");
  // The owner rw, user 4321 rw, the owning group nothing, a mask of rw, others nothing: the mode's
  // group bits are the mask's.
  const std::string acl = aclBlob({{USER_OBJ, 6, NO_ID},
                                   {USER, 6, 4321},
                                   {GROUP_OBJ, 0, NO_ID},
                                   {MASK, 6, NO_ID},
                                   {OTHER, 0, NO_ID}});
  if (::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
      ::setxattr(target.c_str(), "user.note", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "no ACLs or user attributes here: " << std::strerror(errno);
  }
  ASSERT_EQ(statOf(target).st_mode & 0777, 0660U);
  ASSERT_TRUE(replace(target, "new"));
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(attribute(target, "system.posix_acl_access"), acl);
  EXPECT_EQ(attribute(target, "user.note"), "kept");
  EXPECT_EQ(statOf(target).st_mode & 0777, 0660U);
}

TEST(FileReplacer, AFolderDefaultAclDoesNotWidenAFileThatHadNone) {
  testing::TempDir dir;
  fs::create_directory(dir.file("shared"));
  const std::string acl =
      aclBlob({{USER_OBJ, 7, NO_ID}, {GROUP_OBJ, 7, NO_ID}, {MASK, 7, NO_ID}, {OTHER, 7, NO_ID}});
  if (::setxattr(dir.file("shared").c_str(), "system.posix_acl_default", acl.data(), acl.size(),
                 0) != 0) {
    GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
  }
  const std::string target = dir.file("shared/book.txt");
  dir.write("shared/book.txt", "old");
  ::removexattr(target.c_str(), "system.posix_acl_access");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_TRUE(replace(target, "new"));
  EXPECT_EQ(statOf(target).st_mode & 0777, 0600U);
  EXPECT_EQ(attribute(target, "system.posix_acl_access"), "");
}

// security.capability as the kernel keeps it (revision 2): CAP_NET_BIND_SERVICE permitted.
std::string capabilityBlob() {
  std::string blob;
  for (const std::uint32_t word : {0x02000000U, 1U << 10U, 0U, 0U, 0U}) {
    for (int i = 0; i < 4; ++i) blob += static_cast<char>((word >> (8 * i)) & 0xFFU);
  }
  return blob;
}

bool setAttribute(const std::string& path, const char* name, std::string_view value) {
  return ::setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

TEST_P(EitherTemporary, EveryAttributeRootCanReadIsKeptTrustedAndSecurityIncluded) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root reads and sets trusted.* and file capabilities";
  const std::string target = dir.write("book.txt", "old");
  const std::string capability = capabilityBlob();
  if (!setAttribute(target, "trusted.quire", "a trusted note") ||
      !setAttribute(target, "security.capability", capability) ||
      !setAttribute(target, "user.note", "kept")) {
    GTEST_SKIP() << "no such attributes here: " << std::strerror(errno);
  }
  const base::HeldFile place(target);
  base::FileReplacer out(place, GetParam());
  ASSERT_TRUE(replace(out, std::string(100000, 'n'))) << out.error();
  EXPECT_FALSE(out.inPlace()) << "all could be given to a new file";
  EXPECT_TRUE(out.attributesLost().empty());
  EXPECT_NE(statOf(target).st_ino, place.existing().inode);
  EXPECT_EQ(attribute(target, "trusted.quire"), "a trusted note");
  EXPECT_EQ(attribute(target, "security.capability"), capability) << "given after the last write";
  EXPECT_EQ(attribute(target, "user.note"), "kept");
}

TEST_P(EitherTemporary, AFileWithOtherNamesIsWrittenInPlaceSoEveryNameReadsTheNewText) {
  const std::string target = dir.write("book.txt", std::string(5000, 'o'));
  fs::create_hard_link(target, dir.file("other-name.txt"));
  const ino_t inode = statOf(target).st_ino;
  const base::HeldFile place(target);
  base::FileReplacer out(place, GetParam());
  ASSERT_TRUE(replace(out, "shorter")) << out.error();
  EXPECT_TRUE(out.inPlace());
  EXPECT_EQ(slurp(target), "shorter");
  EXPECT_EQ(slurp(dir.file("other-name.txt")), "shorter");
  EXPECT_EQ(statOf(target).st_ino, inode);
  EXPECT_EQ(dir.entries(), 2U) << "no temporary left";
}

TEST(FileReplacer, RootGivesTheNewFileTheOldOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  testing::TempDir dir;
  const std::string target = dir.write("owned.txt", "old");
  ASSERT_EQ(::chown(target.c_str(), 1234, 5678), 0);
  ASSERT_EQ(::chmod(target.c_str(), 02750), 0);
  ASSERT_TRUE(replace(target, "new"));
  const struct stat st = statOf(target);
  EXPECT_EQ(st.st_uid, 1234U);
  EXPECT_EQ(st.st_gid, 5678U);
  EXPECT_EQ(st.st_mode & 07777, 02750U) << "the mode after the owner, which would clear it";
}

// Exit status of a child that could not reach the test's folder as the other user.
constexpr int OUT_OF_REACH = 77;

// Runs what as another user in a child, in reach of folder; its exit status.
int asNobody(const fs::path& folder, const std::function<bool()>& what) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(1);
    if (::access(folder.parent_path().c_str(), X_OK) != 0) _exit(OUT_OF_REACH);
    _exit(what() ? 0 : 1);
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(FileReplacer, AWriterWhoMayNotKeepTheOwnerWritesInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  struct Case {
    const char* name;
    mode_t folder;  // owned by root
  };
  // Another user's file that nobody may write: in a folder it may write to (sticky, so it may not
  // rename over the file either), and in one it may not even add a file to.
  for (const Case c : {Case{"a sticky shared folder", 01777}, Case{"a closed folder", 0755}}) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), c.folder), 0);
    const std::string target = dir.write("book.txt", "old text");
    ASSERT_EQ(::chown(target.c_str(), 1234, 5678), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    const int status = asNobody(dir.path(), [&] {
      const base::HeldFile place(target);
      base::FileReplacer out(place);
      return replace(out, "new") && out.inPlace();
    });
    if (WIFEXITED(status) && WEXITSTATUS(status) == OUT_OF_REACH) {
      GTEST_SKIP() << "the temporary folder is out of another user's reach";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(slurp(target), "new");
    const struct stat st = statOf(target);
    EXPECT_EQ(st.st_uid, 1234U);
    EXPECT_EQ(st.st_gid, 5678U);
    EXPECT_EQ(dir.entries(), 1U);
    ::chmod(dir.path().c_str(), 0700);
  }
}

// Another user's file with a file capability, which only root may give, in a folder anyone may
// write: a writer who may write neither the capability nor the old file replaces it without, and
// says which attribute it lost.
TEST(FileReplacer, AnAttributeNotKeptIsNamedWhenTheFileCannotBeWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  testing::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string target = dir.write("book.txt", "old text");
  ASSERT_EQ(::chown(target.c_str(), 1234, 5678), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  if (!setAttribute(target, "security.capability", capabilityBlob()) ||
      !setAttribute(target, "user.note", "kept")) {
    GTEST_SKIP() << "no such attributes here: " << std::strerror(errno);
  }
  const int status = asNobody(dir.path(), [&] {
    const base::HeldFile place(target);
    base::FileReplacer out(place);
    return replace(out, "new") && !out.inPlace() &&
           out.attributesLost() == std::vector<std::string>{"security.capability"};
  });
  if (WIFEXITED(status) && WEXITSTATUS(status) == OUT_OF_REACH) {
    GTEST_SKIP() << "the temporary folder is out of another user's reach";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(attribute(target, "user.note"), "kept");
  EXPECT_EQ(base::attributeList({"security.capability"}), "its attribute security.capability");
  EXPECT_EQ(base::attributeList({"a", "b"}), "its attributes a, b");
  ::chmod(dir.path().c_str(), 0700);
}

TEST(FileReplacer, ALeftoverOfAKilledWriterGoesAtTheNextTakingAndOneInUseStays) {
  testing::TempDir dir;
  const std::string target = dir.write("book.txt", "old");
  dir.write(".book.txt.notmine.quire-tmp", "a look-alike");
  dir.write(".other.txt.0123abcd.quire-tmp", "another file's");
  // A writer killed with its temporary named: no destructor runs.
  const pid_t child = ::fork();
  if (child == 0) {
    const base::HeldFile place(target);
    base::FileReplacer out(place, Temporary::Named);
    const bool begun = out.begin() && out.write("half");
    _exit(begun ? 0 : 1);
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(dir.entries(), 4U);

  const base::HeldFile writing(target);
  EXPECT_EQ(dir.entries(), 3U) << "the killed writer's temporary is gone";
  base::FileReplacer busy(writing, Temporary::Named);
  ASSERT_TRUE(busy.begin() && busy.write("in progress"));
  const base::HeldFile again(target);
  EXPECT_EQ(dir.entries(), 4U) << "a temporary in use stays";
  ASSERT_TRUE(busy.commit()) << busy.error();
  EXPECT_EQ(slurp(target), "in progress");
  EXPECT_EQ(dir.entries(), 3U);
}

TEST(FileReplacer, ABreakSignalDuringTheWriteRemovesTheTemporaryAndThenEndsTheProcess) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    testing::TempDir dir;
    const std::string target = dir.write("book.txt", "old");
    const pid_t child = ::fork();
    if (child == 0) {
      std::signal(sig, SIG_DFL);
      const base::HeldFile place(target);
      {
        base::FileReplacer out(place, Temporary::Named);
        if (!out.begin() || !out.write("half")) _exit(2);
        ::kill(::getpid(), sig);
        const bool wrote = out.write("more");
        const bool committed = out.commit();
        if (wrote || committed) _exit(3);
      }  // the temporary goes, and only then does the held signal end the process
      _exit(4);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(dir.entries(), 1U) << "no temporary left";
  }
}

}  // namespace
}  // namespace quire::base
