// quire --demo as a new user meets it, and a book the reader cannot write that still keeps the
// reader's place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace quire::e2e {
namespace {

// Runs quire in an emulated terminal, then looks at the files it left and starts it again to see
// whether the place is offered. The usual path is to choose a chapter, page on, return to the menu
// with Esc and quit; the kept place is checked only after the process has ended. QUIRE_DEMO_DIR
// points the program at the source tree's demo, while the copy goes below a temporary folder that
// serves as the home. The last test uses a book with its folder write-protected, so the place must
// go to a file under XDG_STATE_HOME.
const std::filesystem::path DEMO = std::filesystem::path(QUIRE_SOURCE_DIR) / "examples" / "demo";

// Binary mode keeps CR LF as it is, which lastLine and the exact comparisons depend on. A file
// that cannot be opened reads as an empty string.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The book file's last line: where the place is kept.
std::string lastLine(const std::filesystem::path& book) {
  std::string text = slurp(book);
  // Without this cut the search below would find the final newline and return nothing:
  // "1\r\n47\r\n" has to give "47". If no newline is left, npos + 1 wraps to 0 and the whole text
  // is returned.
  if (text.ends_with("\r\n")) text.resize(text.size() - 2);
  return text.substr(text.rfind('\n') + 1);
}

// The chapter menu, with no chapter over it.
::testing::AssertionResult atTheMenu(Session& s) {
  if (s.waitUntil([](const Session& t) {
        return t.quiet() && !keyLineShown(t) && shows(t, "Choose a chapter with the arrows");
      })) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the menu never came back\n" << s.dump();
}

// Call this only with the menu in front, since Esc inside a chapter leads back to the menu and
// asks nothing. A failed ASSERT here leaves only this helper; the calling test carries on.
void quitFromTheMenu(Session& s) {
  s.typeKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(settlesOn(s, "Quit? (y/n)"));
  s.typeChar('y');
  const auto status = s.waitExit();
  ASSERT_TRUE(status.has_value()) << s.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_TRUE(terminalRestored(s));
}

TEST(Demo, TheFirstRunCopiesTheDemoAndEveryRunReadsThatCopy) {
  const TempDir home;
  const std::filesystem::path copy = home.path() / ".local/share/quire/demo";
  const std::string installedBook = slurp(DEMO / "book.cfg");
  const SessionOptions options{.argv = {QUIRE_BINARY, "--demo"},
                               .workDir = home.path(),
                               .extraEnv = {{"QUIRE_DEMO_DIR", DEMO.string()}}};
  {
    // The inner scope ends the first session before its files are read and a second one starts on
    // the same copy.
    Session s(options);
    ASSERT_TRUE(settlesOn(s, "Welcome to quire"));
    EXPECT_FALSE(shows(s, "Resume at previous location?"));
    s.typeKey(VTERM_KEY_ENTER);
    // The search minds letter case: the capitals belong to the opened chapter, while "Welcome to
    // quire" was already on the menu.
    ASSERT_TRUE(settlesOn(s, "WELCOME TO QUIRE"));
    s.typeKey(VTERM_KEY_PAGEDOWN);
    s.pumpFor(200ms);
    s.typeKey(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(atTheMenu(s));
    quitFromTheMenu(s);
  }
  // The place is the line on the bottom text row: 24 on the first page, and Page Down adds 23,
  // which makes 47.
  EXPECT_EQ(lastLine(copy / "book.cfg"), "47") << "the copy keeps the place";
  EXPECT_EQ(slurp(DEMO / "book.cfg"), installedBook) << "the installed demo is left alone";
  struct stat st {};
  ASSERT_EQ(::stat((copy / "command.com").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0U) << "the batch chapter's interpreter still runs";

  // Later runs read the copy as it is: the place it kept is offered.
  std::filesystem::remove(copy / "README");
  Session s(options);
  ASSERT_TRUE(settlesOn(s, "Resume at previous location? (y/n)"));
  s.typeChar('n');
  ASSERT_TRUE(settlesOn(s, "Welcome to quire"));
  quitFromTheMenu(s);
  // The README removed above serves as a marker, because copying the demo again would bring it
  // back.
  EXPECT_FALSE(std::filesystem::exists(copy / "README")) << "the copy was not made again";
}

TEST(Demo, TheCopyGoesToXdgDataHome) {
  const TempDir home;
  Session s({.argv = {QUIRE_BINARY, "--demo"},
             .workDir = home.path(),
             .extraEnv = {{"QUIRE_DEMO_DIR", DEMO.string()},
                          {"XDG_DATA_HOME", (home.path() / "data").string()}}});
  ASSERT_TRUE(settlesOn(s, "Welcome to quire"));
  quitFromTheMenu(s);
  EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / "data/quire/demo/book.cfg"));
  // The default location must stay untouched, not merely be filled alongside the chosen one.
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".local"));
}

TEST(Demo, WithoutTheInstalledDemoOneLineSaysWhy) {
  const TempDir home;
  Session s({.argv = {QUIRE_BINARY, "--demo"},
             .workDir = home.path(),
             .extraEnv = {{"QUIRE_DEMO_DIR", (home.path() / "missing").string()}}});
  const auto status = s.waitExit();
  ASSERT_TRUE(status.has_value()) << s.dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  // Comparing the whole transcript also proves that nothing was drawn before the failure.
  EXPECT_EQ(s.transcript(), "quire: cannot copy the demo book: cannot read " +
                                (home.path() / "missing").string() +
                                ": No such file or directory\r\n");
  // A folder left behind by the failed copy could pass for a finished one at the next start.
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".local/share/quire/demo"));
}

// A book this user cannot write: as root, quire runs as nobody, for whom the modes hold.
TEST(Book, AReadOnlyBookOffersItsPlaceAgainFromTheUsersPlacesFile) {
  const TempDir dir;
  // The book has a folder of its own so that the folder can lose its write permission too; with
  // only the file at 0444, a new book.cfg could still be renamed over it.
  const std::filesystem::path folder = dir.path() / "shelf";
  std::filesystem::create_directory(folder);
  const std::filesystem::path book =
      dir.write("shelf/book.cfg",
                bookText("A shared book",
                         {{"First chapter", "ONE.TXT"}, {"Second chapter", "TWO.TXT"}}, "TRUE"));
  std::string two;
  for (int i = 1; i <= 100; ++i) two += "two line " + std::to_string(i) + "\r\n";
  dir.write("shelf/ONE.TXT", chapter({"one"}));
  dir.write("shelf/TWO.TXT", two);
  const std::filesystem::path state = dir.path() / "state";
  std::filesystem::create_directory(state);
  std::vector<std::string> argv = {QUIRE_BINARY};
  // Root is not held back by file modes, so the reader is started under another user id. The state
  // folder was made by root and has to be handed to that user, or the place could not be written.
  if (::geteuid() == 0) {
    argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", QUIRE_BINARY};
    ASSERT_EQ(::chown(state.c_str(), 65534, 65534), 0);
  }
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(book.c_str(), 0444);
  ::chmod(folder.c_str(), 0555);
  const std::string before = slurp(book);
  const SessionOptions options{
      .argv = argv, .workDir = folder, .extraEnv = {{"XDG_STATE_HOME", state.string()}}};
  {
    Session s(options);
    ASSERT_TRUE(settlesOn(s, "Second chapter"));
    s.typeKey(VTERM_KEY_DOWN);
    s.pumpFor(100ms);
    s.typeKey(VTERM_KEY_ENTER);
    ASSERT_TRUE(settlesOn(s, "two line 24"));
    s.typeKey(VTERM_KEY_PAGEDOWN);
    ASSERT_TRUE(settlesOn(s, "two line 47"));
    s.typeKey(VTERM_KEY_ESCAPE);
    ASSERT_TRUE(settlesOn(s, "First chapter"));
    quitFromTheMenu(s);
  }
  EXPECT_EQ(slurp(book), before) << "the book is left as it is";
  // One line per book: its path, the chapter counted from one, and the line on the bottom row,
  // parted by tabs.
  EXPECT_EQ(slurp(state / "quire/places"), book.string() + "\t2\t47\n");

  Session s(options);
  ASSERT_TRUE(settlesOn(s, "Resume at previous location? (y/n)"));
  s.typeChar('y');
  ASSERT_TRUE(settlesOn(s, "two line 47"));
  // The resumed line returns to the bottom row, where it was when the place was kept, and not to
  // the top row as with +N.
  EXPECT_EQ(s.rowText(24).rfind("two line 47", 0), 0U) << s.dump();
  s.typeKey(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(settlesOn(s, "First chapter"));
  quitFromTheMenu(s);
  ::chmod(folder.c_str(), 0755);
}

}  // namespace
}  // namespace quire::e2e
