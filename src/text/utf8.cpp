#include "text/utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(QUIRE_NO_WIDE_DECODER)
#include <immintrin.h>
#define QUIRE_WIDE_DECODER 1
#endif

#include "base/cp437.h"
#include "base/utf8_sequence.h"

namespace quire::text {

namespace {

constexpr std::uint8_t CTRL_Z = 26;

using base::Utf8Sequence;
using Form = base::Utf8Sequence::Form;

// The place of the first byte above ASCII among the 16 at p, or 16.
inline int firstHigh16(const std::uint8_t* p) {
#if defined(__SSE2__)
  const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  return mask == 0 ? 16 : __builtin_ctz(static_cast<unsigned>(mask));
#else
  for (int i = 0; i < 16; ++i) {
    if (p[i] >= 0x80) return i;
  }
  return 16;
#endif
}

// Bit i set where p[i] is above ASCII, for the 64 bytes at p.
inline std::uint64_t highBits64(const std::uint8_t* p) {
#if defined(__SSE2__)
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 64; i += 16) {
    const auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
    bits |= static_cast<std::uint64_t>(mask) << i;
  }
  return bits;
#else
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) bits |= static_cast<std::uint64_t>(p[i] >> 7) << i;
  return bits;
#endif
}

// The same among 8.
inline int firstHigh8(const std::uint8_t* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, 8);
  word &= 0x8080808080808080ULL;
  return word == 0 ? 8 : __builtin_ctzll(word) / 8;
}

// The place of the r-th (from 0) set bit of x, which has more than r; without a branch.
constexpr unsigned selectBit(std::uint64_t x, unsigned r) {
  std::uint64_t c = x - ((x >> 1) & 0x5555555555555555ULL);
  c = (c & 0x3333333333333333ULL) + ((c >> 2) & 0x3333333333333333ULL);
  c = (c + (c >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  const std::uint64_t upTo = c * 0x0101010101010101ULL;  // byte i: the bits of bytes 0 to i
  // The bytes whose running count is still r or less come first; the bit is in the next.
  const std::uint64_t atMost =
      (((r * 0x0101010101010101ULL) | 0x8080808080808080ULL) - upTo) & 0x8080808080808080ULL;
  const auto byte = static_cast<unsigned>(((atMost >> 7) * 0x0101010101010101ULL) >> 56);
  const unsigned before = byte == 0 ? 0 : static_cast<unsigned>(upTo >> (8 * byte - 8)) & 0xFF;
  auto bits = static_cast<unsigned>(x >> (8 * byte)) & 0xFF;
  for (unsigned k = r - before; k > 0; --k) bits &= bits - 1;
  return 8 * byte + static_cast<unsigned>(__builtin_ctz(bits));
}
static_assert(selectBit(1, 0) == 0 && selectBit(0x8000000000000000ULL, 0) == 63);
static_assert(selectBit(0xFFULL << 40 | 0x10, 3) == 42 && selectBit(~0ULL, 63) == 63);

// Cells put out one by one, with where each came from.
class ChunkWriter {
 public:
  ChunkWriter(const std::uint8_t* in, std::size_t length, bool final, std::uint8_t* out,
              CellOrigins& origins, bool stops)
      : in_(in), length_(length), final_(final), stops_(stops), out_(out), map_(origins) {
    // Few cells are special: the words are cleared first, and a step that has none writes none.
    std::memset(map_.special, 0, (length / 64 + 2) * sizeof(std::uint64_t));
  }

  // Characters from p on, until p reaches `until` or the text's end, or a sequence cut by the
  // end that is not final.
  void decode(std::size_t until) {
    until = std::min(until, length_);
    while (p_ < until) {
      const std::uint8_t b = in_[p_];
      if (b < 0x80) {
        asciiRun(until);
        continue;
      }
      // Accents, and box drawing, blocks, quotes and dashes (U+2000-U+2FFF), the most of what is
      // above ASCII, without the general way's steps.
      if (p_ + 2 < length_) {
        const std::uint8_t c1 = in_[p_ + 1];
        const std::uint8_t c2 = in_[p_ + 2];
        if (b >= 0xC2 && b <= 0xDF && (c1 & 0xC0) == 0x80) {
          const std::uint8_t cell = base::UNICODE_CELLS[((b & 0x1Fu) << 6) | (c1 & 0x3Fu)];
          put(cell, 2, cell == base::NO_GLYPH);
          continue;
        }
        if (b == 0xE2 && (c1 & 0xC0) == 0x80 && (c2 & 0xC0) == 0x80) {
          const char32_t code = 0x2000 | ((c1 & 0x3Fu) << 6) | (c2 & 0x3Fu);
          const std::uint8_t cell = base::unicodeToCell(code);
          put(cell, 3, cell == base::NO_GLYPH && code != 0x25A0);
          continue;
        }
      }
      const Utf8Sequence c = base::utf8Sequence({in_ + p_, length_ - p_});
      if (c.form == Form::Whole) {
        const std::uint8_t cell = base::unicodeToCell(c.code);
        put(cell, c.length, cell == base::NO_GLYPH && c.code != 0x25A0);
      } else if (c.form == Form::Cut && !final_) {
        return;  // left for the next chunk, which may finish it
      } else {
        // Broken off: the bytes so far are one stand-in, and the next starts afresh.
        put(base::NO_GLYPH, c.length, true);
      }
    }
  }

  ChunkStep finish() {
    while ((nextWord_ << 6) < p_) openWord(o_);
    map_.counts[nextWord_] = static_cast<std::uint32_t>(o_);
    map_.bytes = p_;
    map_.cells = o_;
    map_.words = nextWord_;
    return {p_, o_, lookalikes_, stops_};
  }

#if defined(QUIRE_WIDE_DECODER)
  void decodeWide();
#endif

 private:
  // The careful way goes on from the step at p, whose first bytes may end a character already
  // put: its word is opened with them.
  void enterCareful(std::size_t p, std::size_t o, std::uint64_t carried, std::uint64_t lastCr) {
    map_.counts[p >> 6] = static_cast<std::uint32_t>(o);
    map_.tails[p >> 6] = carried;
    nextWord_ = (p >> 6) + 1;
    p_ = p + static_cast<std::size_t>(__builtin_popcountll(carried));
    o_ = o;
    lastCr_ = lastCr != 0;
  }

  // The next word of tails, which `before` cells start before.
  void openWord(std::size_t before) {
    map_.counts[nextWord_] = static_cast<std::uint32_t>(before);
    map_.tails[nextWord_] = 0;
    ++nextWord_;
  }
  // A cell starts where the next in cells of the line ends does.
  void startCellBlock() {
    if (stops_ && (o_ & 63) == 0) map_.stops[o_ >> 6] = 0;
  }
  // One character of `bytes` bytes at p.
  [[gnu::always_inline]] void put(std::uint8_t cell, std::size_t bytes, bool standIn) {
    if ((nextWord_ << 6) < p_ + bytes) [[unlikely]] {
      while ((nextWord_ << 6) <= p_) openWord(o_);
      while ((nextWord_ << 6) < p_ + bytes) openWord(o_ + 1);  // within this character
    }
    // The bytes after the first, which may reach into the next word (open by now).
    const std::size_t at = p_ + 1;
    // NOLINTNEXTLINE(clang-analyzer-core.UndefinedBinaryOperatorResult): 1 to 4 bytes a character
    const std::uint64_t tail = (std::uint64_t{1} << (bytes - 1)) - 1;
    map_.tails[at >> 6] |= tail << (at & 63);
    map_.tails[(at >> 6) + 1] |= (tail >> 1) >> (63 - (at & 63));
    startCellBlock();
    const bool lookalike = bytes > 1 && readsAsStop(cell);
    if (standIn || lookalike) [[unlikely]] {
      lookalikes_ = lookalikes_ || lookalike;
      map_.special[o_ >> 6] |= std::uint64_t{1} << (o_ & 63);
    }
    out_[o_++] = lookalike ? static_cast<std::uint8_t>(cell + LOOKALIKE_SHIFT) : cell;
    p_ += bytes;
    lastCr_ = false;
  }
  // ASCII is its own cells, a cell a byte; of the line ends only the cells know.
  void asciiRun(std::size_t until) {
    std::size_t n = 0;
    if (p_ - o_ >= 64) {
      // Far enough behind for 64 at a time: most runs then end in the first block, wherever
      // their end falls, which is a branch less often guessed wrong.
      while (p_ + n + 64 <= until) {
        const std::uint64_t high = highBits64(in_ + p_ + n);
        std::memcpy(out_ + o_ + n, in_ + p_ + n, 64);
        if (high != 0) {
          n += static_cast<std::size_t>(__builtin_ctzll(high));
          break;
        }
        n += 64;
      }
      while (p_ + n < until && in_[p_ + n] < 0x80) {
        out_[o_ + n] = in_[p_ + n];
        ++n;
      }
    } else if (p_ - o_ >= 16) {
      // The cells are far enough behind the bytes for 16 to be copied at a time, up to the first
      // byte above ASCII: no copy reaches a byte not yet read.
      while (p_ + n + 16 <= until) {
        const auto high = static_cast<std::size_t>(firstHigh16(in_ + p_ + n));
        std::memcpy(out_ + o_ + n, in_ + p_ + n, 16);
        n += high;
        if (high < 16) break;
      }
      if (p_ + n + 16 > until) {
        while (p_ + n < until && in_[p_ + n] < 0x80) {
          out_[o_ + n] = in_[p_ + n];
          ++n;
        }
      }
    } else {
      n = 1;
      while (p_ + n + 8 <= until && firstHigh8(in_ + p_ + n) == 8) n += 8;
      while (p_ + n < until && in_[p_ + n] < 0x80) ++n;
      if (out_ + o_ != in_ + p_) std::memmove(out_ + o_, in_ + p_, n);
    }
    while ((nextWord_ << 6) < p_ + n) openWord(o_ + ((nextWord_ << 6) - p_));
    if (stops_) {
      for (std::size_t i = o_; i < o_ + n; ++i) {
        if ((i & 63) == 0) map_.stops[i >> 6] = 0;
        const std::uint8_t c = out_[i];
        const bool stop = c == 13 || c == CTRL_Z || (c == 10 && !lastCr_);
        map_.stops[i >> 6] |= std::uint64_t{stop} << (i & 63);
        lastCr_ = c == 13;
      }
    }
    o_ += n;
    p_ += n;
  }

  const std::uint8_t* in_;
  std::size_t length_;
  bool final_;
  bool stops_;  // the line ends' words are made
  std::uint8_t* out_;
  CellOrigins& map_;
  std::size_t p_ = 0;
  std::size_t o_ = 0;
  std::size_t nextWord_ = 0;  // the words of tails before it are open
  bool lookalikes_ = false;
  bool lastCr_ = false;  // the last cell is a carriage return
};

#if defined(QUIRE_WIDE_DECODER)
#define QUIRE_WIDE_TARGET \
  __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))

QUIRE_WIDE_TARGET inline std::uint64_t is(__m512i v, __m512i c) {
  return _mm512_cmpeq_epi8_mask(v, c);
}

// A step takes 64 bytes of ASCII, U+0080-U+00FF (leads C2 and C3) and U+2500-U+25FF (E2 94 to
// E2 97), which is what accented prose and boxes are made of, with no branch on where they fall;
// a step that holds anything else is left to the careful way. Every step's place is 64 bytes on
// from the last, so that no step waits for the one before, and its bytes are one word of tails.
QUIRE_WIDE_TARGET void ChunkWriter::decodeWide() {
  const std::uint8_t* cells = base::UNICODE_CELLS.data();
  const __m512i latinLow = _mm512_loadu_si512(cells + 0x80);
  const __m512i latinHigh = _mm512_loadu_si512(cells + 0xC0);
  const __m512i box0 = _mm512_loadu_si512(cells + 0x2500);
  const __m512i box1 = _mm512_loadu_si512(cells + 0x2540);
  const __m512i box2 = _mm512_loadu_si512(cells + 0x2580);
  const __m512i box3 = _mm512_loadu_si512(cells + 0x25C0);
  // Every constant made once.
  __m512i low6 = _mm512_set1_epi8(0x3F);
  __m512i top2 = _mm512_set1_epi8(static_cast<char>(0xC0));
  __m512i continuation = _mm512_set1_epi8(static_cast<char>(0x80));
  __m512i notBit0 = _mm512_set1_epi8(static_cast<char>(0xFE));
  __m512i latinLead = _mm512_set1_epi8(static_cast<char>(0xC2));
  __m512i boxLead = _mm512_set1_epi8(static_cast<char>(0xE2));
  __m512i notBits01 = _mm512_set1_epi8(static_cast<char>(0xFC));
  __m512i boxSecond = _mm512_set1_epi8(static_cast<char>(0x94));
  __m512i bit6 = _mm512_set1_epi8(0x40);
  __m512i lineFeed = _mm512_set1_epi8(10);
  __m512i carriageReturn = _mm512_set1_epi8(13);
  __m512i ctrlZ = _mm512_set1_epi8(static_cast<char>(CTRL_Z));
  __m512i noGlyph = _mm512_set1_epi8(static_cast<char>(base::NO_GLYPH));
  // Opaque to the compiler, which would otherwise make each again in every step.
  __asm__(""
          : "+v"(low6), "+v"(top2), "+v"(continuation), "+v"(notBit0), "+v"(latinLead),
            "+v"(boxLead), "+v"(notBits01), "+v"(boxSecond), "+v"(bit6), "+v"(lineFeed),
            "+v"(carriageReturn), "+v"(ctrlZ), "+v"(noGlyph));

  // In locals: the words stored might otherwise be taken to change the members.
  const std::uint8_t* const in = in_;
  std::uint8_t* const out = out_;
  std::uint64_t* const tails = map_.tails;
  std::uint32_t* const counts = map_.counts;
  std::uint64_t* const stops = map_.stops;
  std::uint64_t* const special = map_.special;
  const std::size_t length = length_;
  std::size_t p = 0;
  std::size_t o = o_;
  std::uint64_t carried = 0;  // the last bytes of a character that the step before took
  std::uint64_t lastCr = 0;
  // The word of line ends being filled, kept here: each step stores it whole, and what reaches
  // the next, so that none reads back what the one before stored.
  std::uint64_t ends = 0;
  for (; p + 66 <= length; p += 64) {
    const __m512i b0 = _mm512_loadu_si512(in + p);
    const __m512i b1 = _mm512_loadu_si512(in + p + 1);
    const __m512i b2 = _mm512_loadu_si512(in + p + 2);
    const std::uint64_t high = _mm512_movepi8_mask(b0);
    const std::uint64_t latin =
        is(_mm512_and_si512(b0, notBit0), latinLead) & is(_mm512_and_si512(b1, top2), continuation);
    const std::uint64_t box = is(b0, boxLead) & is(_mm512_and_si512(b1, notBits01), boxSecond) &
                              is(_mm512_and_si512(b2, top2), continuation);
    const std::uint64_t tailBytes = (latin << 1) | (box << 1) | (box << 2) | carried;
    const __m512i boxIndex = _mm512_or_si512(_mm512_and_si512(_mm512_slli_epi16(b1, 6), top2),
                                             _mm512_and_si512(b2, low6));
    const __m512i boxCells = _mm512_mask_blend_epi8(_mm512_movepi8_mask(boxIndex),
                                                    _mm512_permutex2var_epi8(box0, boxIndex, box1),
                                                    _mm512_permutex2var_epi8(box2, boxIndex, box3));
    // A box character that reads as a line feed (U+25D9) is the careful way's to put in.
    const std::uint64_t lookalike = box & is(boxCells, lineFeed);
    if (high != (latin | box | tailBytes) || lookalike != 0) [[unlikely]] {
      enterCareful(p, o, carried, lastCr);
      decode(p + 64);
      // Short of the next step: a sequence the chunk's end cuts, which the careful way keeps.
      if (p_ < p + 64) return;
      // On from the next step's place, with what the careful way took of it.
      carried = _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(p_ - (p + 64)));
      o = o_;
      lastCr = lastCr_ ? 1 : 0;
      ends = (o & 63) == 0 ? 0 : stops[o >> 6];
      continue;
    }
    const __m512i latinIndex = _mm512_or_si512(_mm512_and_si512(_mm512_slli_epi16(b0, 6), bit6),
                                               _mm512_and_si512(b1, low6));
    __m512i mixed =
        _mm512_mask_mov_epi8(b0, latin, _mm512_permutex2var_epi8(latinLow, latinIndex, latinHigh));
    mixed = _mm512_mask_mov_epi8(mixed, box, boxCells);
    const std::uint64_t keep = ~tailBytes;
    // Whole: the bytes past the cells are before the next step's, and so already read.
    _mm512_storeu_si512(out + o, _mm512_maskz_compress_epi8(keep, mixed));
    const std::size_t word = p >> 6;
    tails[word] = tailBytes;
    counts[word] = static_cast<std::uint32_t>(o);
    const std::size_t w = o >> 6;
    const auto s = static_cast<unsigned>(o & 63);
    // No ASCII byte is NO_GLYPH: a cell that is one is a character without a glyph, or the
    // black square itself.
    if (const std::uint64_t square = is(mixed, noGlyph) & keep; square != 0) [[unlikely]] {
      const std::uint64_t itself = box & is(b1, _mm512_set1_epi8(static_cast<char>(0x96))) &
                                   is(b2, _mm512_set1_epi8(static_cast<char>(0xA0)));
      const std::uint64_t standIns = _pext_u64(square & ~itself, keep);
      special[w] |= standIns << s;
      special[w + 1] |= (standIns >> 1) >> (63 - s);
    }
    const std::uint64_t cr = is(b0, carriageReturn);
    const std::uint64_t lineEnds =
        _pext_u64(cr | is(b0, ctrlZ) | (is(b0, lineFeed) & ~((cr << 1) | lastCr)), keep);
    lastCr = cr >> 63;
    const std::uint64_t merged = ends | (lineEnds << s);
    const std::uint64_t spill = (lineEnds >> 1) >> (63 - s);
    stops[w] = merged;
    stops[w + 1] = spill;
    const auto count = static_cast<unsigned>(_mm_popcnt_u64(keep));
    ends = s + count >= 64 ? spill : merged;
    o += count;
    carried = (latin >> 63) | (box >> 63) | (box >> 62);
  }
  enterCareful(p, o, carried, lastCr);
}
#endif
}  // namespace

bool wideDecoderWorks() {
#if defined(QUIRE_WIDE_DECODER)
  static const bool works =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  return works;
#else
  return false;
#endif
}

std::size_t CellOrigins::bytesBefore(std::size_t at) const {
  if (at >= cells) return bytes;
  // The word where the cell starts: the last whose count is at most `at`; counts[words] is all.
  std::size_t k = lastWord_;
  if (k >= words || counts[k] > at || counts[k + 1] <= at) {
    k = static_cast<std::size_t>(
            std::upper_bound(counts, counts + words + 1, static_cast<std::uint32_t>(at)) - counts) -
        1;
    lastWord_ = k;
  }
  return (k << 6) + selectBit(~tails[k], static_cast<unsigned>(at - counts[k]));
}

ChunkStep decodeChunk(const std::uint8_t* in, std::size_t length, bool final, std::uint8_t* out,
                      CellOrigins& origins, ChunkDecoder how) {
#if defined(QUIRE_WIDE_DECODER)
  const bool wide = how == ChunkDecoder::Wide && wideDecoderWorks();
  ChunkWriter writer(in, length, final, out, origins, wide);
  if (wide) writer.decodeWide();
#else
  (void)how;
  ChunkWriter writer(in, length, final, out, origins, false);
#endif
  writer.decode(length);
  return writer.finish();
}

bool startsWithBom(std::span<const std::uint8_t> text) {
  return text.size() >= BOM_SIZE && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF;
}

TextEncoding detectEncoding(std::span<const std::uint8_t> start, bool whole) {
  if (startsWithBom(start)) return TextEncoding::Utf8WithBom;
  if (start.size() > DETECT_BYTES) {
    start = start.first(DETECT_BYTES);
    whole = false;  // what follows may finish a sequence cut here
  }
  if (const void* z = std::memchr(start.data(), CTRL_Z, start.size())) {
    start =
        start.first(static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - start.data()));
    whole = true;
  }
  bool multiByte = false;
  std::size_t i = 0;
  while (i < start.size()) {
    const std::uint8_t b = start[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    const Utf8Sequence c = base::utf8Sequence(start.subspan(i));
    if (c.form == Form::Broken) return TextEncoding::Cp437;
    // Cut by the end of what was looked at: valid so far, but no whole sequence.
    if (c.form == Form::Cut) return !whole && multiByte ? TextEncoding::Utf8 : TextEncoding::Cp437;
    multiByte = true;
    i += c.length;
  }
  return multiByte ? TextEncoding::Utf8 : TextEncoding::Cp437;
}

Utf8Decoder::Step Utf8Decoder::decode(std::span<const std::uint8_t> in,
                                      std::span<std::uint8_t> out) {
  const std::uint8_t* p = in.data();
  const std::uint8_t* const end = p + in.size();
  std::uint8_t* o = out.data();
  std::uint8_t* const full = o + out.size();
  while (p < end && o < full) {
    if (need_ == 0) {
      // Runs of ASCII are copied as they are, a block at a time up to the first byte above it.
      while (end - p >= 16 && full - o >= 16) {
        const int n = firstHigh16(p);
        std::memcpy(o, p, 16);
        p += n;
        o += n;
        if (n < 16) break;
      }
      while (end - p >= 8 && full - o >= 8) {
        const int n = firstHigh8(p);
        std::memcpy(o, p, 8);
        p += n;
        o += n;
        if (n < 8) break;
      }
      if (p == end || o == full) break;
      const std::uint8_t b = *p;
      if (b < 0x80) {
        *o++ = b;
        ++p;
        continue;
      }
      const Utf8Sequence c = base::utf8Sequence({p, end});
      if (c.form == Form::Whole) {
        *o++ = cell(c.code);
        p += c.length;
        continue;
      }
      if (c.form == Form::Broken) {
        // One stand-in for the bytes so far; the next starts afresh.
        *o++ = base::NO_GLYPH;
        ++standIns_;
        p += c.length;
        continue;
      }
      // Cut by the end of the piece: carried over to the next, byte by byte.
      const base::Utf8Lead lead = base::UTF8_LEADS[b];
      ++p;
      need_ = lead.need;
      code_ = lead.bits;
      low_ = lead.low;
      high_ = lead.high;
      continue;
    }
    const std::uint8_t c = *p;
    if (c < low_ || c > high_) {
      // The sequence breaks off: it is one stand-in, and this byte starts afresh.
      need_ = 0;
      *o++ = base::NO_GLYPH;
      ++standIns_;
      continue;
    }
    ++p;
    code_ = (code_ << 6) | (c & 0x3Fu);
    low_ = 0x80;
    high_ = 0xBF;
    if (--need_ == 0) *o++ = cell(code_);
  }
  return {static_cast<std::size_t>(p - in.data()), static_cast<std::size_t>(o - out.data())};
}

std::size_t Utf8Decoder::finish(std::span<std::uint8_t> out) {
  if (need_ == 0) return 0;
  need_ = 0;
  ++standIns_;
  if (out.empty()) return 0;
  out[0] = base::NO_GLYPH;
  return 1;
}

std::size_t decodeUtf8Line(Utf8Decoder& decoder, std::span<const std::uint8_t> line,
                           std::span<std::uint8_t> out) {
  decoder.reset();
  const Utf8Decoder::Step step = decoder.decode(line, out);
  if (step.read < line.size()) return step.written;  // out is full
  return step.written + decoder.finish(out.subspan(step.written));
}

std::size_t encodeCell(std::uint8_t cell, std::span<char, 3> out) {
  if (cell < 0x80) {
    out[0] = static_cast<char>(cell);
    return 1;
  }
  return encodeGlyph(cell, out);
}

std::size_t encodeGlyph(std::uint8_t cell, std::span<char, 3> out) {
  const char32_t ch = base::cp437ToUnicode(cell);
  if (ch < 0x80) {
    out[0] = static_cast<char>(ch);
    return 1;
  }
  if (ch < 0x800) {
    out[0] = static_cast<char>(0xC0 | (ch >> 6));
    out[1] = static_cast<char>(0x80 | (ch & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (ch >> 12));
  out[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (ch & 0x3F));
  return 3;
}

}  // namespace quire::text
