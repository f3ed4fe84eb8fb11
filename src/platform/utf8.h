#pragma once
// UTF-8 text turned into code page 437 cells, the only characters the screen has. A book written
// on Linux today is UTF-8; one written for DOS is code page 437 and must keep reading as it did.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/cp437.h"

namespace quire::platform {

enum class TextEncoding : std::uint8_t { Cp437, Utf8, Utf8WithBom };

// How much of the start of a file decides its encoding.
inline constexpr std::size_t DETECT_BYTES = std::size_t{64} * 1024;
inline constexpr std::size_t BOM_SIZE = 3;

[[nodiscard]] bool startsWithBom(std::span<const std::uint8_t> text);

// How the start of a file reads: UTF-8 when it opens with a byte-order mark, or when it is valid
// UTF-8 holding at least one multi-byte sequence; otherwise code page 437. Only the text before a
// Ctrl-Z counts. A sequence cut at the end of start counts as valid unless start is the whole file.
[[nodiscard]] TextEncoding detectEncoding(std::span<const std::uint8_t> start, bool whole);

// Decodes a line that may arrive in pieces: a sequence cut between two pieces is carried over.
class Utf8Decoder {
 public:
  struct Step {
    std::size_t read = 0;     // bytes of in taken
    std::size_t written = 0;  // cells put in out
  };
  // Turns bytes into cells until in is used up or out is full.
  Step decode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
  // The line has ended: a sequence left unfinished becomes one stand-in, when out has room.
  std::size_t finish(std::span<std::uint8_t> out);
  void reset() { need_ = 0; }
  // A whole line at once, the fast way: SLACK bytes after the line may be read (they are not
  // decoded) and SLACK cells after cap may be written. Returns the cells stored, at most cap.
  static constexpr std::size_t SLACK = 64;
  std::size_t decodeLine(const std::uint8_t* line, std::size_t length, std::uint8_t* out,
                         std::size_t cap);
  // The stand-ins put out so far (characters without a glyph and bytes that are no UTF-8).
  [[nodiscard]] std::uint64_t standIns() const { return standIns_; }

 private:
  char32_t code_ = 0;
  std::uint8_t need_ = 0;  // continuation bytes still to come
  std::uint8_t low_ = 0x80;
  std::uint8_t high_ = 0xBF;
  std::uint64_t standIns_ = 0;
  std::uint8_t cell(char32_t ch) {
    const std::uint8_t c = unicodeToCell(ch);
    standIns_ += c == NO_GLYPH && ch != 0x25A0 ? 1 : 0;
    return c;
  }
};

// A whole line decoded at once; returns the cells stored (at most out.size()).
std::size_t decodeUtf8Line(Utf8Decoder& decoder, std::span<const std::uint8_t> line,
                           std::span<std::uint8_t> out);

// The UTF-8 form of a code page 437 cell, as a text holds it (codes below 128 as themselves);
// returns its length (1 to 3).
std::size_t encodeCell(std::uint8_t cell, std::span<char, 3> out);
// The UTF-8 form of the glyph the screen shows for a cell, control codes included.
std::size_t encodeGlyph(std::uint8_t cell, std::span<char, 3> out);

}  // namespace quire::platform
