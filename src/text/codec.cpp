#include "text/codec.h"

#include <array>

// The offset is 250: encoding adds it and decoding takes it away, modulo 256, so a byte b is
// written as b - 6. With that offset alone the blank would come out as a Ctrl-Z and end the text,
// so the blank, the digit 1 and the capital E are written as 22, 23 and 24 instead, which decode to
// the control codes 28, 29 and 30 and are then turned back. Line feeds stay as they are, so that
// line ends survive; neither carriage returns nor line feeds occur inside a line, as each ends one.
//
// What the format cannot carry inside a line: 16 and 19, which would be written as a line feed and
// a carriage return; 28, 29 and 30, which would read back as the blank, 1 and E; and the carriage
// return and Ctrl-Z themselves. All are control codes that text hardly ever holds, and so the
// encoder never writes a carriage return or a Ctrl-Z inside a line, and writes a line feed only
// where the plain text has one.

namespace quire::text {

namespace {

constexpr std::uint8_t OFFSET = 250;
constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;
constexpr std::uint8_t CTRL_Z = 26;

struct Replacement {
  std::uint8_t code;   // what the offset alone leaves when decoding
  std::uint8_t plain;  // what it stands for
};
constexpr std::array<Replacement, 3> REPLACEMENTS{{{28, ' '}, {29, '1'}, {30, 'E'}}};

using Table = std::array<std::uint8_t, 256>;

constexpr Table makeDecodeTable() {
  Table table{};
  for (unsigned b = 0; b < 256; ++b) table[b] = static_cast<std::uint8_t>(b - OFFSET);
  table[CR] = CR;
  table[LF] = LF;
  for (const Replacement& r : REPLACEMENTS) {
    for (std::uint8_t& t : table) {
      if (t == r.code) t = r.plain;
    }
  }
  return table;
}

constexpr Table makeEncodeTable() {
  Table table{};
  for (unsigned b = 0; b < 256; ++b) table[b] = static_cast<std::uint8_t>(b + OFFSET);
  table[LF] = LF;
  for (const Replacement& r : REPLACEMENTS)
    table[r.plain] = static_cast<std::uint8_t>(r.code + OFFSET);
  return table;
}

constexpr Table DECODE = makeDecodeTable();
constexpr Table ENCODE = makeEncodeTable();

constexpr bool carries(std::uint8_t plain) {
  if (plain == CR || plain == CTRL_Z) return false;
  const std::uint8_t written = ENCODE[plain];
  if (written == CR || written == CTRL_Z || (written == LF && plain != LF)) return false;
  return DECODE[written] == plain;
}

constexpr std::array<bool, 256> makeEncodable() {
  std::array<bool, 256> table{};
  for (unsigned b = 0; b < 256; ++b) table[b] = carries(static_cast<std::uint8_t>(b));
  return table;
}

constexpr std::array<bool, 256> ENCODABLE = makeEncodable();

}  // namespace

void decodeLine(std::span<std::uint8_t> line) {
  for (std::uint8_t& b : line) b = DECODE[b];
}

std::optional<std::size_t> encodeLine(std::span<std::uint8_t> line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (!ENCODABLE[line[i]]) return i;
    line[i] = ENCODE[line[i]];
  }
  return std::nullopt;
}

bool encodable(std::uint8_t plain) {
  return ENCODABLE[plain];
}

}  // namespace quire::text
