#include "text/stretch_readers.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/rows.h"

namespace quire::text {
namespace {

// A line as a reader gives it: where it starts and its cells.
struct Line {
  std::uint64_t at = 0;
  std::string text;
  bool operator==(const Line&) const = default;
};

void PrintTo(const Line& line, std::ostream* os) {
  *os << line.at << ":\"" << line.text << "\"";
}

Line readOne(TextFile& reader) {
  std::vector<std::uint8_t> out(255);
  const std::uint64_t at = reader.tell();
  const std::size_t n = reader.readLine(out);
  return {at, std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n))};
}

bool openAs(TextFile& file, const std::string& path, bool bytes) {
  if (file.open(path).failed()) return false;
  if (bytes) file.readAsBytes();
  return true;
}

std::vector<Line> sequentially(const std::string& path, bool bytes, std::uint64_t from) {
  TextFile file;
  EXPECT_TRUE(openAs(file, path, bytes));
  file.seek(from);
  std::vector<Line> lines;
  while (!file.eof()) lines.push_back(readOne(file));
  return lines;
}

// The lines of the stretches whose results count, in file order.
std::vector<Line> inStretches(
    const std::string& path, bool bytes, std::uint64_t from, text::StretchReaders& readers,
    text::StretchReaders::Reading reading = text::StretchReaders::Reading::AsTheFile) {
  TextFile file;
  EXPECT_TRUE(openAs(file, path, bytes));
  std::array<std::vector<Line>, text::StretchReaders::MAX_READERS> found;
  const std::size_t counted = readers.scan(
      file, from,
      [&](std::size_t i, TextFile& reader, std::uint64_t end) {
        while (reader.tell() < end && !reader.eof()) found.at(i).push_back(readOne(reader));
      },
      nullptr, reading);
  std::vector<Line> lines;
  for (std::size_t i = 0; i < counted; ++i)
    lines.insert(lines.end(), found[i].begin(), found[i].end());
  return lines;
}

struct TextCase {
  const char* name;
  std::string contents;
  bool bytes = false;  // read as a scrambled chapter is
};

std::vector<TextCase> textCases() {
  return {
      {"CR LF", "one\r\ntwo\r\nthree\r\nfour\r\n"},
      {"LF", "one\ntwo\nthree\nfour\nfive"},
      {"lone CR", "one\rtwo\rthree\rfour\r"},
      {"mixed line ends", "a\r\nb\nc\rd\r\n\r\ne\n\rf\r\r\ng"},
      {"empty lines only", "\r\n\r\n\n\n\r\r\r\n"},
      {"CR LF LF and LF CR", "ab\r\n\ncd\n\ref\r\n\n"},
      {"Ctrl-Z in a later stretch", "one\r\ntwo\r\nthree\r\nfo\x1aur\r\nfive\r\nsix\r\n"},
      {"Ctrl-Z right after a line end", "one\ntwo\n\x1a\nthree\nfour\n"},
      {"Ctrl-Z first", "\x1aone\ntwo\n"},
      {"a long line over many stretches", "a\n" + std::string(200, 'x') + "\nb\r\nc"},
      {"no line end at the end", "one\r\ntwo"},
      {"empty file", ""},
      {"UTF-8", "gr\xc3\xbc\xc3\x9f\r\n\xe2\x94\x80\xe2\x94\x80\r\nd\xc3\xa9j\xc3\xa0\r\nok\r\n"},
      {"UTF-8 with a byte-order mark", "\xef\xbb\xbf\xc3\xa9t\xc3\xa9\nhiver\n\xc3\xa0\n"},
      {"scrambled, read as bytes", "\xc3\xa9t\xc3\xa9\r\n\x90\x91\r\n\xc3\r\n\xa9zz\r\n", true},
  };
}

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class StretchesReadAsOneReader : public ::testing::TestWithParam<TextCase> {};

TEST_P(StretchesReadAsOneReader, EveryCountAndEveryStart) {
  const TextCase& c = GetParam();
  const testing::TempDir dir;
  const std::string path = dir.write("chapter.txt", c.contents);
  // Every line start as a place to begin from (0 and a byte-order mark's end alike).
  std::vector<std::uint64_t> starts = {0};
  for (const Line& line : sequentially(path, c.bytes, 0)) starts.push_back(line.at);
  for (const std::uint64_t from : starts) {
    const std::vector<Line> expected = sequentially(path, c.bytes, from);
    // Stretches of a byte or more: with so many counts, every byte is a stretch's border once.
    for (std::size_t count = 1; count <= text::StretchReaders::MAX_READERS; ++count) {
      text::StretchReaders readers(count, 1);
      EXPECT_EQ(inStretches(path, c.bytes, from, readers), expected)
          << "from " << from << ", " << count << " readers";
      // Read as bytes, a UTF-8 text has its lines in the same places.
      EXPECT_EQ(inStretches(path, c.bytes, from, readers, text::StretchReaders::Reading::Bytes),
                sequentially(path, true, from))
          << "as bytes, from " << from << ", " << count << " readers";
      // And the same readers read as the file does again.
      EXPECT_EQ(inStretches(path, c.bytes, from, readers), expected)
          << "again, from " << from << ", " << count << " readers";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, StretchesReadAsOneReader, ::testing::ValuesIn(textCases()),
                         testing::RowName());

struct StretchReadersTest : ::testing::Test {
  testing::TempDir dir;
};

TEST_F(StretchReadersTest, ALargeTextIsSplitInStretchesOfAtLeastTheLeast) {
  std::string text;
  for (int i = 0; text.size() < 3 * text::StretchReaders::MIN_STRETCH + 100; ++i) {
    text += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
  }
  const std::string path = dir.write("big.txt", text);
  const std::vector<Line> expected = sequentially(path, false, 0);

  text::StretchReaders eight(8);
  TextFile file;
  ASSERT_FALSE(file.open(path).failed());
  std::atomic<std::size_t> stretches = 0;
  EXPECT_EQ(eight.scan(
                file, 0, [&](std::size_t, TextFile&, std::uint64_t) { ++stretches; }, nullptr),
            3U);
  EXPECT_EQ(stretches, 3U);
  EXPECT_EQ(inStretches(path, false, 0, eight), expected);
  // The file's own reader keeps its place.
  EXPECT_EQ(file.tell(), 0U);
  EXPECT_EQ(readOne(file).text, "line 0");

  text::StretchReaders one(1);
  EXPECT_EQ(inStretches(path, false, 0, one), expected);
}

TEST_F(StretchReadersTest, ALineOverManyStretchesIsReadOnceByTheOneItStartsIn) {
  std::string text = "first\r\n" + std::string(5 * text::StretchReaders::MIN_STRETCH, 'x') + "\r\n";
  for (int i = 0; i < 1000; ++i) text += "after " + std::to_string(i) + "\n";
  const std::string path = dir.write("long.txt", text);
  TextFile file;
  ASSERT_FALSE(file.open(path).failed());
  text::StretchReaders four(4);
  std::array<std::uint64_t, text::StretchReaders::MAX_READERS> lines{};
  std::array<std::uint64_t, text::StretchReaders::MAX_READERS> placedAt{};
  const std::size_t counted = four.scan(
      file, 0,
      [&](std::size_t i, TextFile& reader, std::uint64_t end) {
        placedAt.at(i) = reader.tell();
        while (reader.tell() < end && !reader.eof()) {
          reader.skipLine();
          ++lines.at(i);
        }
      },
      nullptr);
  ASSERT_EQ(counted, 4U);
  EXPECT_EQ(lines[0], 2U);  // the long line, read to its end
  EXPECT_EQ(lines[1] + lines[2], 0U);
  EXPECT_EQ(lines[3], 1000U);
  // The readers in the middle stop within a chunk of their stretch's end.
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_LT(placedAt.at(i), text.size() * (i + 1) / 4 + TextFile::BUFFER_SIZE) << i;
  }
}

TEST_F(StretchReadersTest, TheReadersCountIsOneACoreAtMostSixteen) {
  EXPECT_GE(text::StretchReaders().count(), 1U);
  EXPECT_LE(text::StretchReaders().count(), text::StretchReaders::MAX_READERS);
  EXPECT_EQ(text::StretchReaders(99).count(), text::StretchReaders::MAX_READERS);
  EXPECT_EQ(text::StretchReaders(3).count(), 3U);
}

TEST_F(StretchReadersTest, TheReadersReadTheFileThatIsOpenNotTheOneNowUnderItsName) {
  const std::string path = dir.write("chapter.txt", "old one\nold two\nold three\n");
  TextFile file;
  ASSERT_FALSE(file.open(path).failed());
  std::filesystem::rename(dir.write("new.txt", "new\n"), path);
  text::StretchReaders readers(2, 1);
  std::array<std::vector<Line>, 2> found;
  (void)readers.scan(
      file, 0,
      [&](std::size_t i, TextFile& reader, std::uint64_t end) {
        while (reader.tell() < end && !reader.eof()) found.at(i).push_back(readOne(reader));
      },
      nullptr);
  ASSERT_FALSE(found[0].empty());
  EXPECT_EQ(found[0][0].text, "old one");
}

TEST_F(StretchReadersTest, WorkersHaveTheBreakSignalsBlockedAndTheCallerKeepsItsMask) {
  const std::string path = dir.write("chapter.txt", "a\nb\nc\nd\ne\nf\n");
  TextFile file;
  ASSERT_FALSE(file.open(path).failed());
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> workers = 0;
  std::atomic<int> unblocked = 0;
  text::StretchReaders readers(4, 1);
  (void)readers.scan(
      file, 0,
      [&](std::size_t, TextFile&, std::uint64_t) {
        if (std::this_thread::get_id() == caller) return;
        ++workers;
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH}) {
          if (sigismember(&mask, sig) == 0) ++unblocked;
        }
      },
      nullptr);
  EXPECT_GT(workers, 0);
  EXPECT_EQ(unblocked, 0);
  sigset_t mine;
  pthread_sigmask(SIG_SETMASK, nullptr, &mine);
  EXPECT_EQ(sigismember(&mine, SIGINT), 0);
}

struct Ended : std::runtime_error {
  Ended() : std::runtime_error("ended by a break") {}
};

// A break that arrives once the readers have asked `after` times; ending is the caller's.
class BreakAfter final : public base::BreakCheck {
 public:
  BreakAfter(int after, bool ends) : left_(after), ends_(ends) {}
  [[nodiscard]] bool breakPending() const override { return --left_ < 0; }
  void checkBreak() const override {
    checkedOn = std::this_thread::get_id();
    if (ends_ && left_ < 0) throw Ended();
  }
  mutable std::thread::id checkedOn;

 private:
  mutable int left_;  // the engine asks one at a time
  bool ends_;
};

TEST_F(StretchReadersTest, ABreakStopsEveryWorkerAndEndsTheProgramOnTheCallingThread) {
  std::string text;
  while (text.size() < 8 * TextFile::BUFFER_SIZE) text += std::string(99, 'x') + "\n";
  const std::string path = dir.write("big.txt", text);
  TextFile file;
  ASSERT_FALSE(file.open(path).failed());
  text::StretchReaders readers(2);
  std::atomic<std::uint64_t> read = 0;
  const auto count = [&](std::size_t, TextFile& reader, std::uint64_t end) {
    while (reader.tell() < end && !reader.eof()) {
      reader.skipLine();
      ++read;
    }
  };
  BreakAfter ending(3, true);
  EXPECT_THROW((void)readers.scan(file, 0, count, &ending), Ended);
  EXPECT_EQ(ending.checkedOn, std::this_thread::get_id());
  EXPECT_LT(read, text.size() / 100 / 2);  // a chunk or so each, not the whole text

  BreakAfter notEnding(3, false);
  EXPECT_EQ(readers.scan(file, 0, count, &notEnding), 0U);
}

TEST_F(StretchReadersTest, AScansErrorComesOutOnTheCallingThreadOnceAllHaveReturned) {
  const std::string path = dir.write("chapter.txt", "a\nb\nc\nd\n");
  TextFile file;
  ASSERT_FALSE(file.open(path).failed());
  text::StretchReaders readers(4, 1);
  std::atomic<int> returned = 0;
  EXPECT_THROW((void)readers.scan(
                   file, 0,
                   [&](std::size_t i, TextFile&, std::uint64_t) {
                     ++returned;
                     if (i == 2) throw std::runtime_error("no room");
                   },
                   nullptr),
               std::runtime_error);
  EXPECT_EQ(returned, 4);
}

}  // namespace
}  // namespace quire::text
