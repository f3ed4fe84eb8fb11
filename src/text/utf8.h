#pragma once
// UTF-8 text turned into code page 437 cells, the only characters the screen has. A book written
// on Linux today is UTF-8; one written for DOS is code page 437 and must keep reading as it did.
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/cp437.h"

namespace quire::text {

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
  // The stand-ins put out so far (characters without a glyph and bytes that are no UTF-8).
  [[nodiscard]] std::uint64_t standIns() const { return standIns_; }

 private:
  char32_t code_ = 0;
  std::uint8_t need_ = 0;  // continuation bytes still to come
  std::uint8_t low_ = 0x80;
  std::uint8_t high_ = 0xBF;
  std::uint64_t standIns_ = 0;
  std::uint8_t cell(char32_t ch) {
    const std::uint8_t c = base::unicodeToCell(ch);
    standIns_ += c == base::NO_GLYPH && ch != 0x25A0 ? 1 : 0;
    return c;
  }
};

// The cells of characters whose glyph is that of a line feed, a carriage return or a Ctrl-Z
// (U+25D9, U+266A, U+2192) are put in a decoded chunk as the code after, so that they end no
// line; the cell is put back as each line is read.
[[nodiscard]] constexpr bool readsAsStop(std::uint8_t cell) {
  return cell == 10 || cell == 13 || cell == 26;
}
inline constexpr std::uint8_t LOOKALIKE_SHIFT = 1;

// Where the cells of a decoded chunk came from: which of its bytes go on a cell begun before
// them, 64 bytes a word, and how many cells start before each word, so that a cell's byte offset is
// found in a few steps and a byte's cell in one. In cells, 64 a word: the few that are special
// (stand-ins, NO_GLYPH, and the look-alikes of line ends put in as the code after) and where lines
// end. Each array has a word for every 64 bytes of the chunk and two more.
struct CellOrigins {
  std::uint64_t* tails = nullptr;   // bit i of word k: byte 64k+i is not a cell's first
  std::uint32_t* counts = nullptr;  // word k: the cells that start before byte 64k
  std::uint64_t* special = nullptr;
  // Where the lines end, as a scan of the cells would find them (see TextFile), when the
  // decoding says so (ChunkStep::stops).
  std::uint64_t* stops = nullptr;
  // Of the chunk decoded last: its bytes taken, its cells, and its words of starts.
  std::size_t bytes = 0;
  std::size_t cells = 0;
  std::size_t words = 0;

  // The chunk's bytes before cell `at`, for at up to the cells.
  [[nodiscard]] std::size_t bytesBefore(std::size_t at) const;
  // The cells that start before byte `at` of the chunk.
  [[nodiscard]] std::size_t cellsBefore(std::size_t at) const {
    if (at >= bytes) return cells;
    const std::size_t k = at >> 6;
    return counts[k] + bitCount(~tails[k] & ((std::uint64_t{1} << (at & 63)) - 1));
  }
  // f(i) for each special cell i in [from, to).
  template <typename F>
  void forEachSpecial(std::size_t from, std::size_t to, F f) const {
    for (std::size_t w = from >> 6; (w << 6) < to; ++w) {
      std::uint64_t bits = special[w];
      while (bits != 0) {
        const std::size_t i = (w << 6) + static_cast<std::size_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
        if (i >= from && i < to) f(i);
      }
    }
  }

  // The baseline x86-64 has no popcount instruction, and the library's routine is a call.
  static constexpr std::size_t bitCount(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<std::size_t>((x * 0x0101010101010101ULL) >> 56);
  }

 private:
  mutable std::size_t lastWord_ = 0;  // where the last cell was found: the next is most often near
};

// A chunk of a file decoded all at once, which costs far less than line by line: the lines are
// then found in cells as in a code page 437 file. Line ends and Ctrl-Zs are never part of a
// sequence, so the cells are those the lines decoded one by one would give.
struct ChunkStep {
  std::size_t read = 0;     // bytes taken; a sequence cut by the end is left unless `final`
  std::size_t written = 0;  // cells stored
  bool lookalikes = false;  // some of them are line ends' look-alikes
  bool stops = false;       // origins.stops holds where the lines end
};
enum class ChunkDecoder : std::uint8_t {
  Portable,  // any processor
  Wide,      // 64 bytes a step, on processors with AVX-512 VBMI2 (see wideDecoderWorks)
};
[[nodiscard]] bool wideDecoderWorks();
// Decodes length bytes at in into cells at out, which may be in itself: no cell is written past
// a byte not yet read. When `final`, a sequence cut by the end becomes one stand-in. The origins
// are those of this chunk afterwards.
ChunkStep decodeChunk(const std::uint8_t* in, std::size_t length, bool final, std::uint8_t* out,
                      CellOrigins& origins,
                      ChunkDecoder how = wideDecoderWorks() ? ChunkDecoder::Wide
                                                            : ChunkDecoder::Portable);

// A whole line decoded at once; returns the cells stored (at most out.size()).
std::size_t decodeUtf8Line(Utf8Decoder& decoder, std::span<const std::uint8_t> line,
                           std::span<std::uint8_t> out);

// The UTF-8 form of a code page 437 cell, as a text holds it (codes below 128 as themselves);
// returns its length (1 to 3).
std::size_t encodeCell(std::uint8_t cell, std::span<char, 3> out);
// The UTF-8 form of the glyph the screen shows for a cell, control codes included.
std::size_t encodeGlyph(std::uint8_t cell, std::span<char, 3> out);

}  // namespace quire::text
