#include "text/codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quire::viewer {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

const std::vector<std::uint8_t> UNCARRYABLE = {13, 16, 19, 26, 28, 29, 30};

bool uncarryable(unsigned b) {
  return std::find(UNCARRYABLE.begin(), UNCARRYABLE.end(), b) != UNCARRYABLE.end();
}

TEST(CodecTest, KnownVectors) {
  struct Case {
    std::string plain;
    std::string scrambled;
  };
  const Case cases[] = {
      {"", ""},
      {" 1E", "\x16\x17\x18"},
      {"Hello", "B_ffi"},
      {"a\nb", "[\n\\"},
      {std::string("\x00\x06\xff", 3), std::string("\xfa\x00\xf9", 3)},
      {"\x80\x86", "\x7a\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    std::vector<std::uint8_t> line = bytes(c.plain);
    EXPECT_EQ(text::encodeLine(line), std::nullopt);
    EXPECT_EQ(line, bytes(c.scrambled));
    text::decodeLine(line);
    EXPECT_EQ(line, bytes(c.plain));
  }
}

TEST(CodecTest, EveryCarryableByteRoundTripsAndNeverWritesALineEnd) {
  std::vector<std::uint8_t> plain;
  for (unsigned b = 0; b < 256; ++b) {
    EXPECT_EQ(text::encodable(static_cast<std::uint8_t>(b)), !uncarryable(b)) << b;
    if (!uncarryable(b)) plain.push_back(static_cast<std::uint8_t>(b));
  }
  std::vector<std::uint8_t> line = plain;
  ASSERT_EQ(text::encodeLine(line), std::nullopt);
  for (std::size_t i = 0; i < line.size(); ++i) {
    SCOPED_TRACE(unsigned{plain[i]});
    EXPECT_NE(line[i], 13);
    EXPECT_NE(line[i], 26);
    EXPECT_EQ(line[i] == 10, plain[i] == 10);
  }
  text::decodeLine(line);
  EXPECT_EQ(line, plain);
}

TEST(CodecTest, ReportsEachUncarryableByteAtItsPosition) {
  for (const std::uint8_t bad : UNCARRYABLE) {
    SCOPED_TRACE(unsigned{bad});
    std::vector<std::uint8_t> line = bytes("ab c");
    line.insert(line.begin() + 2, bad);
    EXPECT_EQ(text::encodeLine(line), std::optional<std::size_t>{2});
    EXPECT_EQ(line[2], bad);  // left as it was
  }
}

TEST(CodecTest, DecodingLeavesLineEndsAlone) {
  std::vector<std::uint8_t> line = {13, 10, 0, 22};
  text::decodeLine(line);
  EXPECT_EQ(line, (std::vector<std::uint8_t>{13, 10, 6, ' '}));
}

}  // namespace
}  // namespace quire::viewer
