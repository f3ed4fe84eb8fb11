#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/rows.h"
#include "text/text_file.h"

namespace quire::text {
namespace {

constexpr std::size_t CHUNK = TextFile::BUFFER_SIZE;
constexpr std::uint64_t NO_END = std::numeric_limits<std::uint64_t>::max();

// What skipLines must do: skipLine again and again.
std::uint64_t skipOneByOne(TextFile& file, std::uint64_t end, std::uint64_t most) {
  std::uint64_t n = 0;
  while (n < most && file.tell() < end && !file.eof()) {
    file.skipLine();
    ++n;
  }
  return n;
}

std::string nextLine(TextFile& file) {
  std::vector<std::uint8_t> out(255);
  const std::size_t n = file.readLine(out);
  return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)};
}

// Lines of the given end, numbered, until the text is over `size` bytes.
std::string lines(std::string_view lineEnd, std::size_t size, std::size_t width = 0) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    text +=
        std::to_string(i) + std::string(width == 0 ? static_cast<std::size_t>(i % 50) : width, 'x');
    text += lineEnd;
  }
  return text;
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

struct SkipCase {
  const char* name;
  std::string text;
};

void PrintTo(const SkipCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<SkipCase> skipCases() {
  const std::size_t over = 2 * CHUNK + 12345;
  std::string crAtChunkEnd = lines("\r\n", CHUNK - 2000);
  crAtChunkEnd += std::string(CHUNK - 1 - crAtChunkEnd.size(), 'y') + "\r\n" + lines("\r\n", 5000);
  std::string ctrlZInARun = lines("\r\n", CHUNK / 2);
  ctrlZInARun += "stop\x1a here\r\n" + lines("\r\n", 10000);
  std::string mixed;
  for (int i = 0; mixed.size() < over; ++i) {
    mixed += std::to_string(i);
    mixed += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
    if (i % 101 == 0) mixed += "\n\r";  // LF CR: two line ends
  }
  return {
      {"CR LF lines over three chunks", lines("\r\n", over)},
      {"LF lines over three chunks", lines("\n", over)},
      {"lone CR lines over three chunks", lines("\r", over)},
      {"mixed line ends", mixed},
      {"empty CR LF lines over two chunks", repeated("\r\n", CHUNK / 2 + 999)},
      {"empty LF lines over two chunks", std::string(CHUNK + 1999, '\n')},
      {"CR at a chunk's end, its LF opening the next", crAtChunkEnd},
      {"Ctrl-Z amid short lines", ctrlZInARun},
      {"long lines across chunks", lines("\r\n", over, 300000)},
      {"UTF-8 with a byte-order mark", "\xef\xbb\xbf" + lines("\xc3\xa9\r\n", CHUNK + 7000)},
      {"no line end at the end", lines("\n", CHUNK + 100) + "last"},
      {"empty file", ""},
  };
}

class SkipLines : public ::testing::TestWithParam<SkipCase> {};

TEST_P(SkipLines, PassesOverWhatSkipLineAgainAndAgainWould) {
  const testing::TempDir dir;
  const std::string& text = GetParam().text;
  const std::string path = dir.write("chapter.txt", text);
  const std::uint64_t size = text.size();
  for (const std::uint64_t most :
       {std::uint64_t{1}, std::uint64_t{3}, std::uint64_t{37}, std::uint64_t{4096}, NO_END}) {
    for (const std::uint64_t end :
         {NO_END, size / 2, size / 2 + 1, std::uint64_t{CHUNK}, std::uint64_t{CHUNK + 1}}) {
      SCOPED_TRACE("most " + std::to_string(most) + ", end " + std::to_string(end));
      TextFile fast;
      TextFile slow;
      ASSERT_FALSE(fast.open(path).failed());
      ASSERT_FALSE(slow.open(path).failed());
      for (int call = 0; call < 100000; ++call) {
        const std::uint64_t skipped = fast.skipLines(end, most);
        ASSERT_EQ(skipped, skipOneByOne(slow, end, most)) << "call " << call;
        ASSERT_EQ(fast.tell(), slow.tell()) << "call " << call;
        ASSERT_EQ(fast.eof(), slow.eof());
        if (skipped == 0) break;
        // Every few calls a line is read too: the reader goes on as it would have.
        if (call % 7 == 3) {
          ASSERT_EQ(nextLine(fast), nextLine(slow));
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, SkipLines, ::testing::ValuesIn(skipCases()), testing::RowName());

}  // namespace
}  // namespace quire::text

namespace quire::text {
namespace {

// A sparse file reads as the same bytes as one written out in full: its holes are zeros.
TEST(SparseFile, ReadsAsTheZerosItsHolesHold) {
  const testing::TempDir dir;
  // Lines that begin where the holes begin, at a chunk's start, so that their zeros show.
  const std::string head = "head\r\n" + std::string(CHUNK - 8, 'h') + "\r\n";
  const std::string tail = std::string(CHUNK - 12, 't') + "\r\nmore\r\n";
  const std::size_t tailAt = 3 * CHUNK;
  std::string dense = head + std::string(tailAt - head.size(), '\0') + tail;
  dense += std::string(CHUNK + CHUNK / 2, '\0');
  const std::string densePath = dir.write("dense.txt", dense);
  const std::string sparsePath = dir.file("sparse.txt");
  {
    std::ofstream out(sparsePath, std::ios::binary);
    out << head;
    out.seekp(static_cast<std::streamoff>(tailAt));
    out << tail;
  }
  std::filesystem::resize_file(sparsePath, dense.size());
  for (const bool skipping : {false, true}) {
    TextFile a;
    TextFile b;
    ASSERT_FALSE(a.open(sparsePath).failed());
    ASSERT_FALSE(b.open(densePath).failed());
    while (!b.eof()) {
      ASSERT_FALSE(a.eof());
      if (skipping) {
        ASSERT_EQ(a.skipLines(NO_END, 1), b.skipLines(NO_END, 1));
      } else {
        ASSERT_EQ(nextLine(a), nextLine(b));
      }
      ASSERT_EQ(a.tell(), b.tell());
    }
    EXPECT_TRUE(a.eof());
    EXPECT_FALSE(a.error().failed());
  }
}

}  // namespace
}  // namespace quire::text
