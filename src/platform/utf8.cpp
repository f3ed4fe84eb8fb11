#include "platform/utf8.h"

#include <algorithm>
#include <array>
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

// Whether the 16 bytes at p are all ASCII.
inline bool ascii16(const std::uint8_t* p) {
#if defined(__SSE2__)
  return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0;
#else
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::memcpy(&a, p, 8);
  std::memcpy(&b, p + 8, 8);
  return ((a | b) & 0x8080808080808080ULL) == 0;
#endif
}

}  // namespace

bool startsWithBom(std::span<const std::uint8_t> text) {
  return text.size() >= BOM_SIZE && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF;
}

TextEncoding detectEncoding(std::span<const std::uint8_t> start, bool whole) {
  if (startsWithBom(start)) return TextEncoding::Utf8WithBom;
  start = start.first(std::min(start.size(), DETECT_BYTES));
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
      // Runs of ASCII are copied as they are, 16 bytes at a time.
      while (end - p >= 16 && full - o >= 16 && ascii16(p)) {
        std::memcpy(o, p, 16);
        p += 16;
        o += 16;
      }
      if (p == end || o == full) break;
      const std::uint8_t b = *p++;
      if (b < 0x80) {
        *o++ = b;
        continue;
      }
      const Lead lead = LEADS[b];
      if (lead.need == 0) {
        *o++ = NO_GLYPH;
        ++standIns_;
        continue;
      }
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
  const char32_t ch = cp437ToUnicode(cell);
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
