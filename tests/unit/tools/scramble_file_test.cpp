/*
 * Runs encodeFile and decodeFile on real files in a temporary folder and compares the bytes,
 * messages and file attributes they leave. Encoding writes the line XjjX and then the text in a
 * byte-for-byte code that keeps line ends; decoding demands that line and reverses the code. The
 * first tests cover the content, the later ones refused paths, failures that must spare an old
 * output, and who owns the result. Each test gets a fresh folder, so exact entry counts reveal a
 * stray temporary file.
 */
#include "tools/scramble_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/files.h"
#include "text/codec.h"
#include "text/text_file.h"

namespace quire::tools {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using text::decodeLine;
using text::encodable;
using text::TextFile;

// Every carryable byte, CR LF and lone CR ends, lone LFs, empty lines, a long line and no final
// line end.
std::string variedPlain() {
  std::string text = "Chapter 1\r\n\r\nA line\nwith a lone LF\rafter a lone CR\r\n";
  for (unsigned b = 0; b < 256; ++b) {
    // One byte outside the code makes encodeFile fail as a whole, so such bytes, 0x10 for one, are
    // left out here.
    if (encodable(static_cast<std::uint8_t>(b))) text += static_cast<char>(b);
  }
  text += "\r\n" + std::string(3000, 'E') + "\r\n";
  // Spaces, 1 and E have codes of their own outside the usual shift, so they appear here both
  // alone and in runs.
  text += "1 2 3 EEE 111   \r\nthe end";
  return text;
}

struct ScrambleFileTest : ::testing::Test {
  testing::TempDir dir;
  std::string error;
};

TEST_F(ScrambleFileTest, RoundTripGivesTheSameBytes) {
  const std::string plain = dir.write("plain.txt", variedPlain());
  ASSERT_TRUE(encodeFile(plain, dir.file("scrambled.txt"), error)) << error;
  ASSERT_TRUE(decodeFile(dir.file("scrambled.txt"), dir.file("back.txt"), error)) << error;
  EXPECT_EQ(slurp(dir.file("back.txt")), variedPlain());
  EXPECT_EQ(dir.entries(), 3U);  // no temporary file left behind
}

// UTF-8 input is turned into code page 437 before it is scrambled, so decoding gives one byte per
// character and not the original file. For example C3 A9 comes back as 0x82. A byte-order mark is
// dropped, and a character without a cell, like the euro sign, or a sequence cut off by the end of
// the file becomes a single 0xFE.
TEST_F(ScrambleFileTest, AUtf8FileIsScrambledAsTheCellsItShows) {
  struct Case {
    const char* name;
    std::string plain;
    std::string cells;
  };
  const std::string big(TextFile::BUFFER_SIZE - 1, 'a');  // a character across two chunks
  const Case cases[] = {
      {"accents and lines", "Caf\xC3\xA9\r\n\xE2\x94\x80\xE2\x94\x90\n\xE2\x82\xAC",
       "Caf\x82\r\n\xC4\xBF\n\xFE"},
      {"byte-order mark", "\xEF\xBB\xBF\xC2\xBD\r\n", "\xAB\r\n"},
      {"cut at the end", "\xEF\xBB\xBF\xC3\xA9 \xE2\x94", "\x82 \xFE"},
      {"across chunks", "\xC3\xA9" + big + "\xC3\xA9", "\x82" + big + "\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(encodeFile(dir.write("plain.txt", c.plain), dir.file("scrambled.txt"), error))
        << error;
    ASSERT_TRUE(decodeFile(dir.file("scrambled.txt"), dir.file("back.txt"), error)) << error;
    EXPECT_EQ(slurp(dir.file("back.txt")), c.cells);
  }
}

TEST_F(ScrambleFileTest, ScrambledFileReadsAsTheSameLinesAsThePlainOne) {
  const std::string plain = dir.write("plain.txt", variedPlain());
  ASSERT_TRUE(encodeFile(plain, dir.file("scrambled.txt"), error)) << error;
  const std::string scrambled = slurp(dir.file("scrambled.txt"));
  EXPECT_EQ(scrambled.substr(0, 6), "XjjX\r\n");
  // Most bytes are stored six lower, which would turn a space (0x20) into 0x1A, the Ctrl-Z that
  // ends a text. Space is stored as 0x16 instead, so no scrambled chapter ends early.
  EXPECT_EQ(scrambled.find('\x1a'), std::string::npos);

  text::TextFile a;
  text::TextFile b;
  ASSERT_FALSE(a.open(plain).failed());
  ASSERT_FALSE(b.open(dir.file("scrambled.txt")).failed());
  // The XjjX line has no counterpart in the plain file. Once it is skipped, both readers stand at
  // the same line.
  b.skipLine();
  std::array<std::uint8_t, 255> x{};
  std::array<std::uint8_t, 255> y{};
  int lines = 0;
  while (!a.eof()) {
    ASSERT_FALSE(b.eof()) << "line " << lines + 1;
    // The buffer takes at most 255 bytes of a line, and n is the number stored. Equal lengths are
    // demanded before decoding, because the code replaces bytes one for one and never moves a line
    // end.
    const std::size_t n = a.readLine(x);
    ASSERT_EQ(b.readLine(y), n);
    decodeLine(std::span(y).first(n));
    ASSERT_TRUE(std::equal(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n), y.begin()));
    ++lines;
  }
  EXPECT_TRUE(b.eof());
  // The 3000 E's must count as one line: read in pieces of 255 bytes they would make twelve by
  // themselves.
  EXPECT_EQ(lines, 10);
}

TEST_F(ScrambleFileTest, EncodingStopsAtCtrlZ) {
  const std::string plain = dir.write("plain.txt", "one\r\ntwo\x1a\x10 after\r\n");
  ASSERT_TRUE(encodeFile(plain, dir.file("out.txt"), error)) << error;
  // Each letter is stored six lower: o, n, e become i, h, _ and t, w, o become n, q, i. The 0x10
  // after the Ctrl-Z cannot be scrambled, yet encoding succeeds because it stops before reaching
  // it.
  EXPECT_EQ(slurp(dir.file("out.txt")), "XjjX\r\nih_\r\nnqi");
  ASSERT_TRUE(decodeFile(dir.file("out.txt"), dir.file("back.txt"), error)) << error;
  EXPECT_EQ(slurp(dir.file("back.txt")), "one\r\ntwo");
}

TEST_F(ScrambleFileTest, DecodesWhatFollowsTheMarkerLine) {
  struct Case {
    std::string scrambled;
    std::string plain;
  };
  // The marker may end with CR, CR LF, Ctrl-Z or the end of the file. Ctrl-Z ends the whole text,
  // so the B_ffi behind it is not decoded. Elsewhere B_ffi, raised by six, reads Hello, while
  // 0x16, 0x17 and 0x18 stand for space, 1 and E.
  const Case cases[] = {
      {"XjjX", ""},
      {"XjjX\r", ""},
      {"XjjX\r\n", ""},
      {"XjjX\x1a"
       "B_ffi",
       ""},
      {"XjjX\r\nB_ffi", "Hello"},
      {"XjjX\r\n\nB_ffi", "\nHello"},  // only the first line feed belongs to the line end
      {"XjjX\rB_ffi\r\x16\x17\x18\r\n", "Hello\r 1E\r\n"},
      {"XjjX\r\n" + std::string(300, '\x18'), std::string(300, 'E')},  // no length cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scrambled);
    const std::string in = dir.write("in.txt", c.scrambled);
    ASSERT_TRUE(decodeFile(in, dir.file("out.txt"), error)) << error;
    EXPECT_EQ(slurp(dir.file("out.txt")), c.plain);
  }
}

TEST_F(ScrambleFileTest, RefusesBadInputsAndOutputs) {
  // Opening a FIFO for reading normally waits for a writer, and none comes here. It has to be
  // refused by its type, or the test would hang.
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string plain = dir.write("plain.txt", "text\r\n");
  fs::create_directory(dir.file("folder"));
  fs::create_symlink(plain, dir.file("link.txt"));
  // The marker is matched exactly: a trailing space or capital J's make it an ordinary text.
  dir.write("not scrambled.txt", "XjjX \r\nB_ffi\r\n");
  dir.write("wrong case.txt", "XJJX\r\nB_ffi\r\n");

  struct Case {
    bool encode;
    std::string in;
    std::string out;
    std::string error;
  };
  // The rows also fix the order of the checks. The link leads to the input itself but is reported
  // as a link, and decoding an unscrambled file into a FIFO names the FIFO, so the output is
  // checked before the content. The ./plain.txt row shows that input and output are compared as
  // files, not as spelled paths.
  const Case cases[] = {
      {true, dir.file("missing.txt"), dir.file("o"),
       dir.file("missing.txt") + ": No such file or directory"},
      {true, dir.file("folder"), dir.file("o"), dir.file("folder") + ": not a regular file"},
      {true, fifo, dir.file("o"), fifo + ": not a regular file"},
      {false, "/dev/null", dir.file("o"), "/dev/null: not a regular file"},
      {true, plain, plain, plain + " is the input file"},
      {false, plain, dir.file("link.txt"),
       dir.file("link.txt") + " is a symbolic link; not written through it"},
      {true, plain, dir.file("./plain.txt"), dir.file("./plain.txt") + " is the input file"},
      {true, plain, dir.file("folder"), dir.file("folder") + ": is a directory"},
      {true, plain, "/dev/null", "/dev/null: not a regular file"},
      {false, plain, fifo, fifo + ": not a regular file"},
      {true, plain, dir.file("nowhere/o"),
       "cannot create a file in " + dir.file("nowhere") + ": No such file or directory"},
      {false, dir.file("not scrambled.txt"), dir.file("o"),
       "not a scrambled chapter (no XjjX first line)"},
      {false, dir.file("wrong case.txt"), dir.file("o"),
       "not a scrambled chapter (no XjjX first line)"},
      {false, plain, dir.file("o"), "not a scrambled chapter (no XjjX first line)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in + " -> " + c.out);
    error.clear();
    EXPECT_FALSE(c.encode ? encodeFile(c.in, c.out, error) : decodeFile(c.in, c.out, error));
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(fs::exists(dir.file("o")));
  }
  EXPECT_EQ(slurp(plain), "text\r\n");
  // The six are the FIFO, the plain text, the folder, the link and the two files with a wrong
  // marker.
  EXPECT_EQ(dir.entries(), 6U);
}

TEST_F(ScrambleFileTest, UncarryableByteNamesItsLineAndSparesTheOldOutput) {
  struct Case {
    std::string plain;
    std::string error;
  };
  const Case cases[] = {
      {"one\r\ntwo\r\nth\x10ree\r\n", "line 3: byte 0x10 cannot be scrambled"},
      {"one\r\n\nx\x1e\r\n", "line 3: byte 0x1e cannot be scrambled"},
      {"one\rtwo\n\n\x13", "line 4: byte 0x13 cannot be scrambled"},
      {"one\r\ntwo\n\x10", "line 3: byte 0x10 cannot be scrambled"},
      {std::string(3000000, 'a') + "\r\n\x1c", "line 2: byte 0x1c cannot be scrambled"},
  };
  const std::string out = dir.write("out.txt", "the old output");
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const std::string plain = dir.write("plain.txt", c.plain);
    EXPECT_FALSE(encodeFile(plain, out, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(slurp(out), "the old output");
    EXPECT_EQ(dir.entries(), 2U);
  }
  // A good encode replaces it, keeping its permissions.
  ASSERT_TRUE(encodeFile(dir.write("plain.txt", "ok"), out, error)) << error;
  EXPECT_EQ(slurp(out), "XjjX\r\nie");
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0640U);
}

// Another user's link in a shared folder chooses where the output would go: never written there.
TEST_F(ScrambleFileTest, AnOutputThatIsASymbolicLinkIsRefusedAndNothingWrittenThroughIt) {
  const std::string plain = dir.write("plain.txt", "ok");
  const std::string target = dir.write("target.txt", "old");
  fs::create_symlink(target, dir.file("link.txt"));
  // Nothing exists at the end of this link, so writing through it would create made.txt. The check
  // for that name below would show it.
  fs::create_symlink("made.txt", dir.file("dangling.txt"));
  for (const char* out : {"link.txt", "dangling.txt"}) {
    SCOPED_TRACE(out);
    EXPECT_FALSE(encodeFile(plain, dir.file(out), error));
    EXPECT_EQ(error, dir.file(out) + " is a symbolic link; not written through it");
    // The link must also survive as a link, neither removed nor replaced by a regular file.
    EXPECT_TRUE(fs::is_symlink(dir.file(out)));
  }
  EXPECT_EQ(slurp(target), "old");
  EXPECT_FALSE(fs::exists(dir.file("made.txt")));
  EXPECT_EQ(dir.entries(), 4U);
}

// What a forked process that takes the user id (and the same group id) makes of work, once it
// can reach folder: 0 when it holds, 1 when not, OUT_OF_REACH when that user cannot reach the
// folder.
constexpr int OUT_OF_REACH = 77;
// The work runs in a child process because a user id given up by root cannot be taken back. Its
// result must be a bool: a failed expectation in the child would not be counted in the parent. A
// child that did not exit normally gives -1.
template <typename Work>
int asUser(uid_t user, const std::string& folder, const Work& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    // The group goes first, since after setuid the process no longer has the right to change it.
    if (::setgid(user) != 0 || ::setuid(user) != 0) _exit(1);
    if (::access(folder.c_str(), X_OK) != 0) _exit(OUT_OF_REACH);
    // _exit skips the exit handlers and stream flushing that the child inherited from the test
    // program.
    _exit(work() ? 0 : 1);
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ScrambleFileTest, AnExistingOutputKeepsItsOwnerWhoeverWritesIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  // The second writer is not the folder's owner and needs this to create files in it.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string plain = dir.write("plain.txt", "ok");
  // Root, and a user who may write the output but not give a file away.
  for (const uid_t writer : {0U, 65534U}) {
    SCOPED_TRACE(writer);
    const std::string out = dir.write("out.txt", "the old output");
    // These ids differ from both writers', so a new file left with its writer's ids would be
    // noticed.
    ASSERT_EQ(::chown(out.c_str(), 1234, 5678), 0);
    // Write permission for everyone is what lets user 65534 succeed. That user cannot give a new
    // file to 1234, so the owner survives only if the existing file is written in place.
    ASSERT_EQ(::chmod(out.c_str(), 0666), 0);
    // The parent folder is the one tested for reach, as the temporary folder itself was opened to
    // everyone above.
    const int status = asUser(writer, dir.path().parent_path().string(), [&] {
      std::string why;
      return encodeFile(plain, out, why);
    });
    if (status == OUT_OF_REACH)
      GTEST_SKIP() << "the temporary folder is out of another user's reach";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(slurp(out), "XjjX\r\nie");
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234U);
    EXPECT_EQ(st.st_gid, 5678U);
  }
  ::chmod(dir.path().c_str(), 0700);
}

// A writer who may neither give the old output's file capability nor write that file in place
// replaces it without, and says so.
TEST_F(ScrambleFileTest, AnAttributeTheOutputCouldNotKeepIsNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string plain = dir.write("plain.txt", "ok");
  const std::string out = dir.write("out.txt", "the old output");
  ASSERT_EQ(::chown(out.c_str(), 1234, 5678), 0);
  // Without write permission for others, user 65534 can only put a new file in the old one's
  // place, which the open folder allows.
  ASSERT_EQ(::chmod(out.c_str(), 0644), 0);
  // Revision 2, CAP_NET_BIND_SERVICE permitted.
  const std::string capability("\0\0\0\x02\0\x04\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20);
  // The attribute is set last, because Linux removes a file's capability when its owner changes.
  // Its value holds NUL bytes, so the string above is built with an explicit length.
  if (::setxattr(out.c_str(), "security.capability", capability.data(), capability.size(), 0) !=
      0) {
    GTEST_SKIP() << "no file capabilities here";
  }
  const std::string expected = out + " was written without its attribute security.capability";
  const int status = asUser(65534, dir.path().parent_path().string(), [&] {
    std::string said;
    // Success and a message come together here: encodeFile returns true and still names the lost
    // attribute, so a caller has to look at the text after success too.
    return encodeFile(plain, out, said) && said == expected;
  });
  if (status == OUT_OF_REACH) GTEST_SKIP() << "the temporary folder is out of another user's reach";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(slurp(out), "XjjX\r\nie");
  ::chmod(dir.path().c_str(), 0700);
}

}  // namespace
}  // namespace quire::tools
