// Several files, or a folder, named on the command line, as a shell user meets them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace quire::e2e {
namespace {

// What the process wrote after the terminal was given back: its last line on standard error.
std::string lastSaid(const Session& s) {
  // The transcript is searched from its end, so an earlier "quire: " in what the terminal received
  // cannot be taken for the last one.
  const std::string_view out = s.transcript();
  const std::size_t at = out.rfind("quire: ");
  // Empty means no such line was written, which tests of a clean run compare against.
  if (at == std::string_view::npos) return {};
  const std::string_view line = out.substr(at);
  // The terminal's line discipline sends LF as CR LF, so the line ends at the CR; without one,
  // find gives npos and the rest is taken whole.
  return std::string(line.substr(0, line.find('\r')));
}

// Quits from the menu and gives the exit status.
int quitFromMenu(Session& s) {
  s.typeKey(VTERM_KEY_ESCAPE);
  // -1 stands for a prompt that never came, a reader still running or a death by signal, so a
  // comparison with 0 fails for each.
  if (!settlesOn(s, "Quit?")) return -1;
  s.typeChar(U'y');
  const auto status = s.waitExit();
  return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// Opens the entry under the bar, waits for text in it and goes back to the menu, which shows
// `menu` again.
void read(Session& s, std::string_view text, std::string_view menu) {
  // A failed ASSERT here leaves only this helper; the calling test goes on with the failure
  // recorded.
  s.typeKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(settlesOn(s, text));
  s.typeKey(VTERM_KEY_ESCAPE);
  // `menu` must be text the chapter does not hold, or the wait would be met before the menu is
  // back. Callers pass the other file's name.
  ASSERT_TRUE(settlesOn(s, menu));
}

TEST(FilesBook, TwoFilesAMenuOfTheirNamesAndEachRead) {
  const TempDir dir;
  dir.write("a.txt", "alpha line\n");
  dir.write("b.txt", "beta line\n");
  Session s({.argv = {QUIRE_BINARY, "a.txt", "b.txt"}, .workDir = dir.path()});
  ASSERT_TRUE(settlesOn(s, "b.txt"));
  EXPECT_TRUE(shows(s, "2 files in " + dir.path().string())) << s.dump();
  EXPECT_TRUE(shows(s, "QUIT")) << s.dump();
  read(s, "alpha line", "b.txt");
  s.typeKey(VTERM_KEY_DOWN);
  // Down changes no text to wait for, so a short pause lets the bar move before Enter is typed.
  s.pumpFor(100ms);
  read(s, "beta line", "a.txt");
  EXPECT_EQ(quitFromMenu(s), 0);
  EXPECT_TRUE(terminalRestored(s));
  EXPECT_EQ(lastSaid(s), "");
  // The two chapters are the only entries; a settings or resume file would make it 3.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2)
      << "nothing written beside the files";
}

// A reader who types `quire *` in a folder of downloads runs nothing.
TEST(FilesBook, FilesNamedLikeProgramsAreReadAsText) {
  const TempDir dir;
  const std::filesystem::path ran = dir.path() / "ran";
  for (const char* name : {"x.exe", "run.bat", "command.com"}) {
    // To a shell the tail "# x.exe" is a comment; here it is text the menu, which lists the bare
    // name, cannot show. If the script ran, touch would create `ran`.
    const std::filesystem::path file =
        dir.write(name, "#!/bin/sh\ntouch " + ran.string() + " # " + name + "\n");
    ::chmod(file.c_str(), 0755);
  }
  Session s({.argv = {QUIRE_BINARY, "x.exe", "run.bat"}, .workDir = dir.path()});
  ASSERT_TRUE(settlesOn(s, "run.bat"));
  read(s, "# x.exe", "run.bat");
  s.typeKey(VTERM_KEY_DOWN);
  s.pumpFor(100ms);
  read(s, "# run.bat", "x.exe");
  EXPECT_EQ(quitFromMenu(s), 0);
  EXPECT_FALSE(std::filesystem::exists(ran));
}

TEST(FilesBook, AFolderWithABookOpensThatBook) {
  const TempDir dir;
  std::filesystem::create_directory(dir.path() / "tour");
  // The case differs on purpose: BOOK.CFG is found, and its entry one.txt opens ONE.TXT beside it,
  // not in the working directory.
  dir.write("tour/BOOK.CFG", bookText("The tour", {{"First chapter", "one.txt"}}));
  dir.write("tour/ONE.TXT", "the tour's first line\r\n");
  Session s({.argv = {QUIRE_BINARY, "tour"}, .workDir = dir.path()});
  ASSERT_TRUE(settlesOn(s, "First chapter"));
  EXPECT_TRUE(shows(s, "Header one")) << s.dump();
  read(s, "the tour's first line", "First chapter");
  EXPECT_EQ(quitFromMenu(s), 0);
  EXPECT_TRUE(terminalRestored(s));
}

TEST(FilesBook, AFolderWithoutABookIsABookOfItsFiles) {
  const TempDir dir;
  std::filesystem::create_directories(dir.path() / "notes/sub");
  // Written before a.txt, so creation order differs from name order.
  dir.write("notes/b.txt", "beta line\n");
  dir.write("notes/a.txt", "alpha line\n");
  dir.write("notes/.hidden", "hidden line\n");
  dir.write("notes/sub/c.txt", "inner line\n");
  Session s({.argv = {QUIRE_BINARY, "notes"}, .workDir = dir.path()});
  ASSERT_TRUE(settlesOn(s, "b.txt"));
  EXPECT_TRUE(shows(s, "2 files in " + (dir.path() / "notes").string())) << s.dump();
  EXPECT_FALSE(shows(s, ".hidden")) << s.dump();
  EXPECT_FALSE(shows(s, "sub")) << s.dump();
  // Sorted by name: a.txt first, under the bar.
  read(s, "alpha line", "b.txt");
  EXPECT_EQ(quitFromMenu(s), 0);
}

TEST(FilesBook, AnEmptyFolderIsAnErrorOnStandardError) {
  const TempDir dir;
  std::filesystem::create_directory(dir.path() / "empty");
  // The folder does hold an entry, but a hidden file does not count as one to read.
  dir.write("empty/.hidden", "");
  Session s({.argv = {QUIRE_BINARY, "empty"}, .workDir = dir.path()});
  const auto status = s.waitExit();
  ASSERT_TRUE(status.has_value()) << s.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_EQ(lastSaid(s), "quire: empty holds no book.cfg and no file to read");
  EXPECT_TRUE(terminalRestored(s));
}

TEST(FilesBook, OverAHundredFilesTheFirstHundredAndALineOnStandardError) {
  const TempDir dir;
  std::vector<std::string> argv = {QUIRE_BINARY};
  for (int i = 1; i <= 101; ++i) {
    // Adding 1000 keeps the names equally long, f1001 to f1101, so sorting by name follows the
    // numbers; f10 would come before f2.
    argv.push_back("f" + std::to_string(1000 + i));
    dir.write(argv.back(), "file " + std::to_string(i) + "\n");
  }
  Session s({.argv = argv, .workDir = dir.path()});
  ASSERT_TRUE(settlesOn(s, "f1001"));
  EXPECT_TRUE(shows(s, "100 files in ")) << s.dump();
  EXPECT_EQ(quitFromMenu(s), 0);
  EXPECT_EQ(lastSaid(s), "quire: 101 files named; the book lists the first 100");
}

}  // namespace
}  // namespace quire::e2e
