// Several files, or a folder, named on the command line: a book of them, or the folder's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "support/pictures.h"
#include "support/rows.h"
#include "support/scenario.h"

namespace quire::testing {
namespace {

namespace fs = std::filesystem;

// What a terminal sends for the Down arrow. The three bytes must stay in one string, so that
// type() sends them in one write.
constexpr std::string_view DOWN = "\x1b[B";

// Every name under a folder with its size and last change: whatever a run writes shows here.
std::map<std::string, std::string> tree(const fs::path& root) {
  // Sorted by name, so two calls compare equal whatever order the folder is walked in.
  std::map<std::string, std::string> names;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    // lstat describes a link itself, not what it points to.
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    names[e.path().lexically_relative(root).string()] = std::to_string(st.st_size) + "@" +
                                                        std::to_string(st.st_mtim.tv_sec) + "." +
                                                        std::to_string(st.st_mtim.tv_nsec);
  }
  return names;
}

// GoogleTest builds a new one for each test, so each starts with an empty folder and script.
// Within a test the order is: write the files, queue the keys with type(), call run, then look at
// what was shown.
struct FilesBookTest : ::testing::Test {
  Scenario s;
  // Has to be set before the run, as shown() searches the frames kept.
  void SetUp() override { s.terminal.keepFrames = true; }
  // Only queues the keys; they are read once run is called. Each string is a write of its own, a
  // pause of 60 after the one before.
  void type(const std::vector<std::string_view>& keys) {
    for (const std::string_view k : keys) s.terminal.after(60).bytes(k);
  }
  // True if the text was on the screen at some moment, not necessarily at the end. Used with
  // EXPECT_FALSE it therefore covers every frame kept.
  [[nodiscard]] bool shown(std::string_view text) const {
    for (const auto& f : s.terminal.frames) {
      if (frameShows(f, text)) return true;
    }
    return false;
  }
  [[nodiscard]] std::string folder() const { return s.dir.path().string(); }
};

// The files are named out of alphabetical order, b before a, so that the menu proves it keeps the
// order of the command line.
TEST_F(FilesBookTest, TwoFilesAMenuOfTheirNamesEachReadAndBothSearched) {
  s.dir.write("b.txt", "beta line\n");
  s.dir.write("a.txt", "alpha line\nthe word\n");
  s.dir.write("c.txt", "gamma line\nthe word\n");
  type({"\r", "\x1b"});                         // b.txt, the first given
  type({DOWN, "\r", "\x1b"});                   // a.txt
  type({"\r", "G", "w", "o", "r", "d", "\r"});  // from a.txt, every file searched
  type({"c", "q"});                             // past a.txt's match, abandoned at c.txt's
  type({"\x1b", "y"});
  EXPECT_EQ(s.run({"b.txt", "a.txt", "c.txt"}), 0);
  EXPECT_EQ(s.program->failure(), "");
  EXPECT_EQ(s.program->notice(), "");
  EXPECT_TRUE(shown("3 files in " + folder()));
  // Ends up at the last frame that shows QUIT, as later ones overwrite it. The pointer stays good
  // because the frames are not touched after the run.
  const terminal::CellBytes* menu = nullptr;
  for (const auto& f : s.terminal.frames) {
    if (frameShows(f, "QUIT")) menu = &f;
  }
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> entries;
  for (int r = 1; r <= 25; ++r) {
    const std::string row = trimmed(rowText(*menu, r));
    // The rows are walked from top to bottom, so it is their order that entries records, not the
    // order of this list. The spaces on both sides keep a name from matching as part of a longer
    // word.
    for (const char* name : {"b.txt", "a.txt", "c.txt", "QUIT"}) {
      if (row.find(std::string(" ") + name + " ") != std::string::npos) entries.emplace_back(name);
    }
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"b.txt", "a.txt", "c.txt", "QUIT"}));
  EXPECT_TRUE(shown("beta line"));
  EXPECT_TRUE(shown("alpha line"));
  EXPECT_TRUE(shown("Match found in a.txt"));
  EXPECT_TRUE(shown("Match found in c.txt"));
}

// Colours changed, a chapter left part-way, a places file to keep it in: still nothing written,
// in the files' folder or the user's state folder.
TEST_F(FilesBookTest, NothingIsWrittenAnywhere) {
  s.dir.write("notes/a.txt", numberedLines(100));
  s.dir.write("notes/b.txt", numberedLines(10));
  // Makes the state folder exist, so that a places file could be written there and tree() would
  // show it.
  s.dir.write("state/quire/keep", "");
  s.placesFile = s.dir.file("state/quire/places");
  // The same check for both ways to such a book: files named one by one, and their folder.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"notes/a.txt", "notes/b.txt"}, {"notes"}}) {
    SCOPED_TRACE(arguments.size());
    const auto before = tree(s.dir.path());
    type({"\r", DOWN, DOWN, "\x1bOR", "\x1b[17~", "\x1b"});  // F3, F6: other colours
    type({"\x1b", "y"});
    EXPECT_EQ(s.run(arguments), 0);
    EXPECT_TRUE(shown("line 26"));
    EXPECT_EQ(tree(s.dir.path()), before);
  }
}

TEST_F(FilesBookTest, ProgramsAndBatchFilesInAListAreReadAsTextNeverRun) {
  // Each script appends its name here if it is ever executed, so the file's absence shows that
  // none was.
  const std::string ran = s.dir.file("ran.log");
  for (const char* name : {"x.exe", "run.bat", "SETUP.COM"}) {
    // Made a real script with the execute bit set, so that a missing permission cannot be what
    // keeps it from running.
    const std::string path =
        s.dir.write(name, "#!/bin/sh\necho " + std::string(name) + " >> " + ran + "\n");
    ::chmod(path.c_str(), 0755);
  }
  // An interpreter and a picture viewer on the PATH and beside the files, to be found if looked
  // for.
  for (const char* name : {"bin/command.com", "bin/PCX.EXE", "COMMAND.COM", "PCX.EXE"}) {
    const std::string path =
        s.dir.write(name, "#!/bin/sh\necho " + std::string(name) + " >> " + ran + "\n");
    ::chmod(path.c_str(), 0755);
  }
  s.runner.path = s.dir.file("bin");
  s.dir.write("pic.pcx", pcxPattern(PcxForm::Rgb24, 64, 40, 1.6));
  type({"\r", "\x1b", DOWN, "\r", "\x1b", DOWN, "\r", "\x1b"});
  type({DOWN, "\r", "x"});  // the picture, drawn here
  type({"\x1b", "y"});
  EXPECT_EQ(s.run({"x.exe", "run.bat", "SETUP.COM", "pic.pcx"}), 0);
  // Two witnesses: the runner was asked for nothing, and no script left its mark on the disk.
  EXPECT_EQ(s.runner.runs, 0);
  EXPECT_FALSE(fs::exists(ran));
  for (const char* line : {"echo x.exe", "echo run.bat", "echo SETUP.COM"}) {
    EXPECT_TRUE(shown(line)) << line;
  }
  EXPECT_EQ(s.terminal.pictures.size(), 1U);
}

TEST_F(FilesBookTest, AFileThatCannotBeReadIsListedAndSaysWhyWhenChosen) {
  s.dir.write("a.txt", "alpha line\n");
  fs::create_directory(s.dir.path() / "folder");
  type({DOWN, "\r", "x", DOWN, "\r", "x", "\x1b", "y"});
  // The run still ends with 0: an entry that cannot be read costs its reader a box and a key, not
  // the whole book.
  EXPECT_EQ(s.run({"a.txt", "gone.txt", "folder"}), 0);
  EXPECT_TRUE(shown("CANNOT READ FILE: gone.txt"));
  EXPECT_TRUE(shown("Perhaps it is missing or misplaced."));
  EXPECT_TRUE(shown("CANNOT READ FILE: folder"));
  EXPECT_TRUE(shown("It is a folder, not a file."));
  EXPECT_TRUE(shown("Press any key to return to menu."));
}

TEST_F(FilesBookTest, OverAHundredFilesTheFirstHundredAndALineOnStandardError) {
  std::vector<std::string> names;
  for (int i = 1; i <= 130; ++i) {
    // Padded to three digits so that order by name is order by number: 7 gives f007 and 42 gives
    // f042. Unpadded, f10 would sort before f2, and the folder's first hundred would not be those
    // of the named list.
    names.push_back("many/f" + std::string(i < 10 ? "00" : (i < 100 ? "0" : "")) +
                    std::to_string(i));
    s.dir.write(names.back(), "file " + std::to_string(i) + "\n");
  }
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string notice;
  };
  for (const Case& c :
       {Case{"named", names, "130 files named; the book lists the first 100"},
        {"in a folder", {"many"}, "many holds 130 files; the book lists the first 100 by name"}}) {
    SCOPED_TRACE(c.name);
    // Drops the frames of the case before, which would otherwise answer for this one.
    s.terminal.frames.clear();
    type({"\x1b[F", "\x1b[A", "\r", "\x1b", "\x1b", "y"});  // End, Up: the hundredth
    EXPECT_EQ(s.run(c.arguments), 0);
    EXPECT_EQ(s.program->notice(), c.notice);
    EXPECT_EQ(s.program->failure(), "");
    // This is the text inside f100, so the last entry was opened, not merely listed; f101 would be
    // a name in the menu.
    EXPECT_TRUE(shown("file 100"));
    EXPECT_FALSE(shown("f101"));
  }
}

TEST_F(FilesBookTest, AFolderWithABookInAnyCaseIsThatBookReadInItsFolder) {
  // The book spells its files in small letters and the disk in capitals, so both entries must be
  // found whatever their case.
  s.dir.write("tour/BOOK.CFG", plainBook({{"First", "ch1.txt"}, {"Tool", "tool.exe"}}));
  s.dir.write("tour/CH1.TXT", crlfLines({"the tour's own line"}));
  const std::string tool =
      s.dir.write("tour/TOOL.EXE", "#!/bin/sh\npwd > " + s.dir.file("ran.log") + "\n");
  ::chmod(tool.c_str(), 0755);
  // The current folder's file of that name is not the book's.
  s.dir.write("ch1.txt", crlfLines({"the current folder's line"}));
  type({"\r", "\x1b", DOWN, "\r", "\x1b", "y"});
  EXPECT_EQ(s.run({"tour"}), 0);
  EXPECT_EQ(s.program->failure(), "");
  EXPECT_TRUE(shown("the tour's own line"));
  EXPECT_FALSE(shown("the current folder's line"));
  // The tool wrote the folder it was started in: the book's, not the one quire was started from.
  // canonical resolves links on the way to the temporary folder, and the newline is pwd's.
  EXPECT_EQ(slurp(s.dir.file("ran.log")), fs::canonical(s.dir.path() / "tour").string() + "\n");
}

TEST_F(FilesBookTest, AFolderBookThatCannotBeReadFailsAsThatBookWould) {
  s.dir.write("tour/Book.Cfg/inside", "");  // a folder of the book's name
  type({"x"});
  EXPECT_EQ(s.run({"tour"}), shell::EXIT_UNREADABLE);
  // The message gives the name as the disk spells it, Book.Cfg, not the usual book.cfg.
  EXPECT_EQ(s.program->failure(), "cannot read tour/Book.Cfg: Is a directory");
}

TEST_F(FilesBookTest, AFolderWithoutABookIsABookOfItsFilesByName) {
  // b.txt is written first, so that finding a.txt at the top shows order by name, not by creation.
  s.dir.write("notes/b.txt", "beta line\n");
  s.dir.write("notes/a.txt", "alpha line\n");
  s.dir.write("notes/.hidden", "hidden line\n");
  s.dir.write("notes/sub/inner.txt", "inner line\n");
  s.dir.write("outside.txt", "outside line\n");
  // The target is relative to the link's own folder, so it leads to the outside.txt just written.
  // The link works and is left out all the same, which keeps the count at 2.
  fs::create_symlink("../outside.txt", s.dir.path() / "notes/link.txt");
  type({"\r", "\x1b", DOWN, "\r", "\x1b", DOWN, "\r"});  // a.txt, b.txt, QUIT
  EXPECT_EQ(s.run({"notes/"}), 0);
  EXPECT_EQ(s.program->failure(), "");
  EXPECT_TRUE(shown("2 files in " + folder() + "/notes"));
  EXPECT_TRUE(shown("alpha line"));
  EXPECT_TRUE(shown("beta line"));
  for (const char* left : {".hidden", "sub", "link.txt"}) EXPECT_FALSE(shown(left)) << left;
}

TEST_F(FilesBookTest, AFolderWithNothingToReadIsAnError) {
  // A hidden file and a file one folder down: neither counts as something to read.
  s.dir.write("empty/.hidden", "");
  s.dir.write("empty/sub/inner.txt", "");
  type({"x"});
  EXPECT_EQ(s.run({"empty"}), shell::EXIT_UNREADABLE);
  EXPECT_EQ(s.program->failure(), "empty holds no book.cfg and no file to read");
}

}  // namespace
}  // namespace quire::testing
