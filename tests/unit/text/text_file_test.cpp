#include "text/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/rows.h"

namespace quire::text {
namespace {

constexpr std::size_t FILL = TextFile::BUFFER_SIZE;

std::vector<std::string> readAll(TextFile& file, std::size_t width = 255) {
  std::vector<std::string> lines;
  std::vector<std::uint8_t> out(width);
  while (!file.eof()) {
    const std::size_t n = file.readLine(out);
    lines.emplace_back(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    if (lines.size() > 100) break;  // a reader that does not advance
  }
  return lines;
}

// Through the fixed-size reader the line window uses, each line cut to the 80 places it takes.
std::vector<std::string> readAllFixed(TextFile& file) {
  std::vector<std::string> lines;
  std::array<std::uint8_t, 80> out{};
  while (!file.eof()) {
    const std::size_t n = file.readLine(std::span<std::uint8_t, 80>(out));
    lines.emplace_back(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    if (lines.size() > 100) break;
  }
  return lines;
}

// As views, the buffer's own where a line lies whole in it; read while the next is not.
std::vector<std::string> readAllViews(TextFile& file, std::size_t width = 255) {
  constexpr std::size_t PAST = 16;
  std::vector<std::string> lines;
  std::vector<std::uint8_t> storage(width + PAST);
  while (!file.eof()) {
    const std::span<const std::uint8_t> line =
        file.readLineView(std::span(storage).first(width), PAST);
    lines.emplace_back(line.begin(), line.end());
    if (lines.size() > 100) break;
  }
  return lines;
}

std::size_t readInto8(TextFile& file) {
  std::array<std::uint8_t, 8> out{};
  return file.readLine(out);
}

std::string as(std::size_t n) {
  return std::string(n, 'a');
}

struct TextFileTest : ::testing::Test {
  testing::TempDir dir;
  TextFile file;

  void open(std::string_view contents) {
    ASSERT_FALSE(file.open(dir.write("chapter.txt", contents)).failed());
    ASSERT_FALSE(file.error().failed());
  }
};

struct LinesCase {
  const char* name;
  std::string contents;
  std::vector<std::string> lines;
};

std::vector<LinesCase> linesCases() {
  return {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"lone CR", "one\rtwo\r", {"one", "two"}},
      {"lone LF", "one\ntwo\nthree", {"one", "two", "three"}},
      {"mixed line ends", "a\r\nb\nc\rd\r\n", {"a", "b", "c", "d"}},
      {"CR LF LF is two line ends", "one\r\n\ntwo\r\n", {"one", "", "two"}},
      {"LF CR is two line ends", "one\n\rtwo", {"one", "", "two"}},
      {"empty lines", "\r\n\r\rx", {"", "", "", "x"}},
      {"Ctrl-Z mid-line", "one\r\ntw\x1ao\r\nthree\r\n", {"one", "tw"}},
      {"Ctrl-Z after a line end", "one\r\n\x1a\r\ntwo", {"one"}},
      {"empty file", "", {}},
      {"Ctrl-Z first",
       "\x1a"
       "one\r\n",
       {}},
      {"no final line end", "one\r\ntwo", {"one", "two"}},
      {"300 characters cut, rest skipped", as(300) + "\r\nnext\r\n", {as(255), "next"}},
      {"line crossing the fill boundary", as(FILL - 3) + "\r\ncross me\r\n", {as(255), "cross me"}},
      {"CR ends the fill, LF opens the next", as(FILL - 1) + "\r\nnext", {as(255), "next"}},
      {"CR LF ends the fill exactly", as(FILL - 2) + "\r\nnext", {as(255), "next"}},
      {"CR LF over the boundary, then a lone LF",
       as(FILL - 1) + "\r\n\nnext",
       {as(255), "", "next"}},
      {"lone LF ends the fill", as(FILL - 1) + "\nnext", {as(255), "next"}},
      {"lone LF opens the next fill", as(FILL) + "\nnext", {as(255), "next"}},
      {"long LF line", as(3 * FILL) + "\nz\n", {as(255), "z"}},
      {"a short line's CR ends the fill",
       as(FILL - 5) + "\r\nab\r\nnext\r\n",
       {as(255), "ab", "next"}},
      {"skipped rest runs over the boundary", as(FILL + 10) + "\r\nz", {as(255), "z"}},
      {"Ctrl-Z in the second fill",
       as(FILL - 2) + "\r\nab\x1a"
                      "cd\r\n",
       {as(255), "ab"}},
  };
}

struct TextFileLines : TextFileTest, ::testing::WithParamInterface<LinesCase> {};

TEST_P(TextFileLines, SplitsFilesIntoLines) {
  const LinesCase& c = GetParam();
  // The reader has just held at a Ctrl-Z in its second fill: opening again forgets all of it.
  ASSERT_FALSE(file.open(dir.write("before.txt", as(FILL + 5) + "\r\nab\032cd\r\n")).failed());
  ASSERT_EQ(readAll(file).back(), "ab");
  open(c.contents);
  EXPECT_EQ(readAll(file), c.lines);
  EXPECT_EQ(readInto8(file), 0U);
  EXPECT_FALSE(file.error().failed());
  file.rewind();
  std::vector<std::string> cut;
  for (const std::string& l : c.lines) cut.push_back(l.substr(0, 80));
  EXPECT_EQ(readAllFixed(file), cut) << "the fixed-size reader";
  // A reader of many reads a page at a time: every fill boundary above is one of its own too.
  TextFile paged;
  paged.readInChunksOf(4096);
  ASSERT_FALSE(paged.open((dir.path() / "chapter.txt").string()).failed());
  EXPECT_EQ(readAll(paged), c.lines) << "a page at a time";
  paged.rewind();
  EXPECT_EQ(readAllViews(paged), c.lines) << "views, a page at a time";
  file.rewind();
  EXPECT_EQ(readAllViews(file), c.lines) << "views";
}

INSTANTIATE_TEST_SUITE_P(Rows, TextFileLines, ::testing::ValuesIn(linesCases()),
                         testing::RowName());

TEST_F(TextFileTest, ShortBufferTakesTheStartAndSkipsToTheLineEnd) {
  open("abcdefgh\r\nij\r\n");
  EXPECT_EQ(readAll(file, 3), (std::vector<std::string>{"abc", "ij"}));
  file.rewind();
  file.skipLine();
  EXPECT_EQ(readAll(file), std::vector<std::string>{"ij"});
}

TEST_F(TextFileTest, RefusesWhatIsNotARegularFile) {
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string unreadable = dir.write("unreadable.txt", "text");
  ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
  struct Case {
    std::string path;
    base::FileError error;
    const char* why;  // as the failure line says it
  };
  const Case cases[] = {
      {dir.path().string(), base::FileError::ofErrno(EISDIR), "Is a directory"},
      // No writer: a blocking open would hang here.
      {fifo, base::FileError::notRegular(), "not a regular file"},
      {"/dev/null", base::FileError::notRegular(), "not a regular file"},
      {(dir.path() / "missing.txt").string(), base::FileError::ofErrno(ENOENT),
       "No such file or directory"},
      {(dir.path() / "unreadable.txt" / "x").string(), base::FileError::ofErrno(ENOTDIR),
       "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const base::FileError error = file.open(c.path);
    EXPECT_EQ(error.why(), c.why);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(error.missing(), c.error == base::FileError::ofErrno(ENOENT));
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.error().failed()) << "the open's failure is returned, not kept";
  }
  if (::geteuid() != 0) {  // root reads it all the same
    EXPECT_EQ(file.open(unreadable).why(), "Permission denied");
  }
}

TEST_F(TextFileTest, FitsOneReadByTheSizeAtTheOpen) {
  struct Case {
    const char* name;
    std::string path;  // empty: a file of `size` bytes written for the case
    std::size_t size;
    bool fits;
  };
  const Case cases[] = {
      {"empty", "", 0, true},
      {"a few lines", "", 12, true},
      {"exactly the buffer", "", FILL, true},
      {"a byte more than the buffer", "", FILL + 1, false},
      {"no size told, read to its end at the open", "/proc/self/status", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(
        file.open(c.path.empty() ? dir.write("chapter.txt", as(c.size)) : c.path).failed());
    EXPECT_EQ(file.fitsOneRead(), c.fits);
    // Read to the end and back: the answer belongs to the file, not to the reader's place.
    (void)readAll(file);
    file.rewind();
    EXPECT_EQ(file.fitsOneRead(), c.fits);
  }
  file.close();
  EXPECT_FALSE(file.fitsOneRead()) << "nothing open";
}

TEST_F(TextFileTest, FailedOpenClosesTheFileBefore) {
  open("one\r\n");
  EXPECT_EQ(file.open((dir.path() / "missing.txt").string()), base::FileError::ofErrno(ENOENT));
  EXPECT_TRUE(file.eof());
  EXPECT_EQ(file.error(), base::FileError::ofErrno(EBADF)) << "read with no file open";
  EXPECT_EQ(readInto8(file), 0U);
  file.close();
  EXPECT_FALSE(file.error().failed()) << "closing forgets it";
}

TEST_F(TextFileTest, ReadErrorEndsTheTextForGood) {
  // A regular file whose first read fails: nothing is mapped at address 0.
  ASSERT_FALSE(file.open("/proc/self/mem").failed());
  std::array<std::uint8_t, 16> out{};
  EXPECT_EQ(file.readLine(out), 0U);
  EXPECT_TRUE(file.eof());
  EXPECT_EQ(file.error(), base::FileError::ofErrno(EIO));
  EXPECT_EQ(file.error().why(), "Input/output error");
  file.seek(0);  // a seek tries no read again: the error lasts until the file is closed
  EXPECT_TRUE(file.eof());
  EXPECT_EQ(file.error(), base::FileError::ofErrno(EIO));
  file.close();
  EXPECT_FALSE(file.error().failed());
}

// The check of work on another thread: it returns on a pending break, and the reader stops.
TEST_F(TextFileTest, ABreakWhoseCheckReturnsStopsTheReaderUntilTheNextSeek) {
  struct Switch final : base::BreakCheck {
    bool on = false;
    [[nodiscard]] bool breakPending() const override { return on; }
    void checkBreak() const override {}
  } breaks;
  file.watchBreaks(&breaks);
  open("first\r\n" + as(FILL) + "\r\nafter the first chunk\r\n");
  file.skipLine();
  breaks.on = true;
  file.skipLine();  // to the end of the first chunk, where the next is not read
  EXPECT_TRUE(file.eof());
  EXPECT_EQ(file.error(), base::FileError::stopped());
  breaks.on = false;
  file.seek(0);
  EXPECT_FALSE(file.error().failed());
  EXPECT_EQ(readAll(file).back(), "after the first chunk");
  breaks.on = true;
  EXPECT_EQ(file.open((dir.path() / "chapter.txt").string()), base::FileError::stopped())
      << "stopped before the encoding is known";
  EXPECT_FALSE(file.isOpen());
}

TEST_F(TextFileTest, RewindAndSeekReturnToLineStarts) {
  const std::string second = "second line";
  open("first\r\n" + second + "\r\n" + as(FILL) + "\r\nfar\r\nlast");
  std::array<std::uint8_t, 255> out{};
  EXPECT_EQ(file.tell(), 0U);
  file.skipLine();
  const std::uint64_t secondAt = file.tell();
  EXPECT_EQ(secondAt, 7U);
  file.skipLine();
  file.skipLine();
  const std::uint64_t farAt = file.tell();  // in the second fill
  EXPECT_EQ(farAt, 7 + second.size() + 2 + FILL + 2);
  file.skipLine();
  file.skipLine();
  EXPECT_TRUE(file.eof());

  const auto readText = [&] {
    return std::string(reinterpret_cast<const char*>(out.data()), file.readLine(out));
  };
  file.seek(secondAt);
  EXPECT_EQ(readText(), second);
  file.seek(secondAt);
  EXPECT_EQ(readText(), second);
  file.seek(farAt);
  EXPECT_EQ(readAll(file), (std::vector<std::string>{"far", "last"}));
  file.rewind();
  EXPECT_EQ(readAll(file).front(), "first");
  file.seek(farAt);  // back out of the first fill again
  EXPECT_EQ(readAll(file).front(), "far");
  file.rewind();
  file.skipLine();
  std::filesystem::resize_file(dir.path() / "chapter.txt", secondAt + 6);
  file.seek(secondAt);  // the file is read again, not the buffer
  EXPECT_EQ(readAll(file), std::vector<std::string>{"second"});
}

TEST_F(TextFileTest, NothingAfterACtrlZIsReadEvenAfterARewind) {
  open(
      "one\r\ntwo\x1a"
      "three\r\nfour\r\n");
  EXPECT_EQ(readAll(file), (std::vector<std::string>{"one", "two"}));
  const std::uint64_t end = file.tell();
  EXPECT_EQ(end, 8U);
  file.rewind();
  EXPECT_EQ(readAll(file), (std::vector<std::string>{"one", "two"}));
  file.seek(end + 3);  // past the Ctrl-Z: held at it
  EXPECT_TRUE(file.eof());
  EXPECT_EQ(file.tell(), end);
}

}  // namespace
}  // namespace quire::text
