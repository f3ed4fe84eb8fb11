#include "platform/utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/cp437.h"

namespace quire::platform {

namespace {

constexpr std::uint8_t CTRL_Z = 26;

// What a lead byte starts: how many continuation bytes follow, and the range of the first of them
// (which rules out overlong forms, surrogates and code points past U+10FFFF). need 0 above ASCII
// is a byte that starts nothing.
struct Lead {
  std::uint8_t need;
  std::uint8_t low;
  std::uint8_t high;
  std::uint8_t bits;  // the lead's own bits of the code point
};

constexpr Lead leadOf(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {1, 0x80, 0xBF, static_cast<std::uint8_t>(b & 0x1F)};
  if (b == 0xE0) return {2, 0xA0, 0xBF, 0};
  if (b == 0xED) return {2, 0x80, 0x9F, 0x0D};
  if (b >= 0xE1 && b <= 0xEF) return {2, 0x80, 0xBF, static_cast<std::uint8_t>(b & 0x0F)};
  if (b == 0xF0) return {3, 0x90, 0xBF, 0};
  if (b >= 0xF1 && b <= 0xF3) return {3, 0x80, 0xBF, static_cast<std::uint8_t>(b & 0x07)};
  if (b == 0xF4) return {3, 0x80, 0x8F, 4};
  return {0, 0, 0, 0};
}

constexpr auto LEADS = [] {
  std::array<Lead, 256> table{};
  for (unsigned b = 0; b < 256; ++b) table[b] = leadOf(static_cast<std::uint8_t>(b));
  return table;
}();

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

// Whether the 3 bytes at p are one character from U+2000 to U+2FFF (lead 0xE2, whose second byte
// may be any continuation byte); reads 4.
inline bool isE2Character(const std::uint8_t* p) {
  std::uint32_t word = 0;
  std::memcpy(&word, p, 4);
  if constexpr (std::endian::native == std::endian::little) {
    return (word & 0x00C0C0FFu) == 0x008080E2u;
  } else {
    return p[0] == 0xE2 && (p[1] & 0xC0u) == 0x80 && (p[2] & 0xC0u) == 0x80;
  }
}

// The same among 8.
inline int firstHigh8(const std::uint8_t* p) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, 8);
  word &= 0x8080808080808080ULL;
  return word == 0 ? 8 : __builtin_ctzll(word) / 8;
}

}  // namespace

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
    const Lead lead = LEADS[b];
    if (lead.need == 0) return TextEncoding::Cp437;
    for (std::size_t k = 1; k <= lead.need; ++k) {
      // Cut by the end of what was looked at: valid so far, but no whole sequence.
      if (i + k == start.size()) {
        return !whole && multiByte ? TextEncoding::Utf8 : TextEncoding::Cp437;
      }
      const std::uint8_t c = start[i + k];
      const std::uint8_t low = k == 1 ? lead.low : 0x80;
      const std::uint8_t high = k == 1 ? lead.high : 0xBF;
      if (c < low || c > high) return TextEncoding::Cp437;
    }
    multiByte = true;
    i += 1 + lead.need;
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
      const Lead lead = LEADS[b];
      if (lead.need == 0) {
        *o++ = NO_GLYPH;
        ++standIns_;
        ++p;
        continue;
      }
      if (end - p > lead.need) {
        // The whole sequence is here: decoded at once.
        const std::uint8_t c1 = p[1];
        if (c1 >= lead.low && c1 <= lead.high) {
          char32_t code = (char32_t{lead.bits} << 6) | (c1 & 0x3Fu);
          bool valid = true;
          for (int k = 2; k <= lead.need; ++k) {
            valid = valid && (p[k] & 0xC0u) == 0x80;
            code = (code << 6) | (p[k] & 0x3Fu);
          }
          if (valid) {
            *o++ = cell(code);
            p += 1 + lead.need;
            continue;
          }
        }
      }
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
      *o++ = NO_GLYPH;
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

std::size_t Utf8Decoder::decodeLine(const std::uint8_t* line, std::size_t length, std::uint8_t* out,
                                    std::size_t cap) {
  const std::uint8_t* p = line;
  const std::uint8_t* const end = line + length;
  std::uint8_t* o = out;
  std::uint8_t* const full = out + cap;
  // Counted here rather than in the member, which every cell stored might overwrite.
  std::uint64_t standIns = 0;
  const auto cellOf = [&standIns](char32_t ch) {
    const std::uint8_t c = unicodeToCell(ch);
    standIns += c == NO_GLYPH && ch != 0x25A0 ? 1 : 0;
    return c;
  };
  while (p < end && o < full) {
    // A window of 64 bytes is copied as it is and its first byte above ASCII found: most lines
    // fit one, so that where their accents fall decides no branch but the last.
    const auto left = static_cast<std::size_t>(std::min(end - p, full - o));
    std::uint64_t high = highBits64(p);
    std::memcpy(o, p, 64);
    if (left < 64) high &= (std::uint64_t{1} << left) - 1;
    if (high == 0) {
      const std::size_t step = std::min<std::size_t>(left, 64);
      p += step;
      o += step;
      continue;
    }
    const auto n = static_cast<std::size_t>(__builtin_ctzll(high));
    p += n;
    o += n;
    // Characters above ASCII, one after another as box lines and accented words have them.
    bool whole = true;
    do {
      const std::uint8_t b = *p;
      const Lead lead = LEADS[b];
      if (lead.need == 1 && end - p >= 2 && (p[1] & 0xC0u) == 0x80) {
        *o++ = cellOf((char32_t{lead.bits} << 6) | (p[1] & 0x3Fu));
        p += 2;
      } else if (end - p >= 3 && isE2Character(p)) {
        // Box drawing, blocks, typographic quotes and dashes (U+2000-U+2FFF) come in runs, as a
        // box line has them: a word a character.
        do {
          *o++ = cellOf(0x2000 | ((char32_t{p[1]} & 0x3Fu) << 6) | (p[2] & 0x3Fu));
          p += 3;
        } while (o < full && end - p >= 3 && isE2Character(p));
      } else if (lead.need == 2 && end - p >= 3 && p[1] >= lead.low && p[1] <= lead.high &&
                 (p[2] & 0xC0u) == 0x80) {
        *o++ = cellOf((char32_t{lead.bits} << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu));
        p += 3;
      } else {
        whole = false;
      }
    } while (whole && p < end && o < full && *p >= 0x80);
    if (whole) continue;
    // Anything else, one byte at a time, the careful way.
    standIns_ += standIns;
    reset();
    const Step step =
        decode({p, static_cast<std::size_t>(end - p)}, {o, static_cast<std::size_t>(full - o)});
    p += step.read;
    o += step.written;
    if (p == end && o < full) o += finish({o, 1});
    reset();
    return static_cast<std::size_t>(o - out);
  }
  standIns_ += standIns;
  return static_cast<std::size_t>(o - out);
}

std::size_t Utf8Decoder::finish(std::span<std::uint8_t> out) {
  if (need_ == 0) return 0;
  need_ = 0;
  ++standIns_;
  if (out.empty()) return 0;
  out[0] = NO_GLYPH;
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
  const char32_t ch = cp437ToUnicode(cell);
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

}  // namespace quire::platform
