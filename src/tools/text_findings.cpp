/*
 * Puts into words what is odd about the bytes of a text. glyphlessIn decodes one line as UTF-8 and
 * words a message for each character that will not show as itself, up to the caller's limit.
 * EncodingGuess works across lines instead: line() adds to running counts and remembers the first
 * sign against code page 437, and verdict() weighs the totals, so it belongs after the last line.
 * The helpers before them turn code points, bytes and file names into message text.
 */
#include "tools/text_findings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>

#include "base/cp437.h"
#include "base/utf8_sequence.h"
#include "text/utf8.h"

namespace quire::tools {

namespace {

using Form = base::Utf8Sequence::Form;

// The leading byte holds the top bits and each later byte six more: 0x25A0 takes the three-byte
// branch and gives E2 96 A0.
std::string utf8Of(char32_t ch) {
  std::string out;
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
  return out;
}

// Characters a terminal acts on, that it shows as nothing, or that join the quote before them:
// controls, format and bidirectional marks, separators, variation selectors, combining marks,
// private use, and the noncharacters.
bool namedByCodeOnly(char32_t ch) {
  // Both ends belong to the range.
  struct Range {
    char32_t first;
    char32_t last;
  };
  constexpr std::array<Range, 21> HIDDEN = {{
      {0x0000, 0x001F},    {0x007F, 0x009F}, {0x00AD, 0x00AD}, {0x0300, 0x036F}, {0x061C, 0x061C},
      {0x115F, 0x1160},    {0x180B, 0x180F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
      {0x2028, 0x202E},    {0x2060, 0x206F}, {0x20D0, 0x20FF}, {0x3164, 0x3164}, {0xE000, 0xF8FF},
      {0xFE00, 0xFE0F},    {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xFFF0, 0xFFFB}, {0xE0000, 0xE0FFF},
      {0xF0000, 0x10FFFF},
  }};
  // The mask catches the last two code points of every plane, such as 0x1FFFE and 0x1FFFF, so the
  // table need not list them.
  if ((ch & 0xFFFE) == 0xFFFE || (ch >= 0xFDD0 && ch <= 0xFDEF)) return true;
  return std::any_of(HIDDEN.begin(), HIDDEN.end(),
                     [ch](const Range& r) { return ch >= r.first && ch <= r.last; });
}

// Pads to four hex digits and grows beyond that: 0x41 gives U+0041, 0x10FFFF gives U+10FFFF.
std::string codePoint(char32_t ch) {
  std::array<char, 16> text{};
  (void)std::snprintf(text.data(), text.size(), "U+%04X", static_cast<unsigned>(ch));
  return text.data();
}

const std::string SQUARE = utf8Of(0x25A0);

// The character itself is quoted only when namedByCodeOnly lets it through, so the message cannot
// carry one that a terminal would obey or hide.
std::string noGlyph(char32_t ch) {
  std::string name = codePoint(ch);
  if (!namedByCodeOnly(ch)) name += " '" + utf8Of(ch) + "'";
  return name + " has no code page 437 glyph; it shows as " + SQUARE;
}

// Lists at most four bytes, while the wording follows the real count. The two bytes E2 82 give
// "bytes 0xE2 0x82 are no UTF-8 character; they show as one" and the square.
std::string notUtf8(std::span<const std::uint8_t> bytes) {
  std::string text = bytes.size() == 1 ? "byte" : "bytes";
  for (const std::uint8_t b : bytes.first(std::min<std::size_t>(bytes.size(), 4))) {
    std::array<char, 8> hex{};
    (void)std::snprintf(hex.data(), hex.size(), " 0x%02X", unsigned{b});
    text += hex.data();
  }
  return text +
         (bytes.size() == 1 ? " is no UTF-8 character; it shows as "
                            : " are no UTF-8 character; they show as one ") +
         SQUARE;
}

// The Windows-1252 characters of 0x80-0x9F; 0 where it has none.
constexpr std::array<char16_t, 32> WINDOWS_HIGH = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool asciiLetter(std::uint8_t b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}
bool lower(std::uint8_t b) {
  return b >= 'a' && b <= 'z';
}
// Any high byte counts as part of a word, since it may be an accented letter in whichever encoding
// the text has.
bool wordByte(std::uint8_t b) {
  return asciiLetter(b) || b >= 0x80;
}

// A file name as a shell takes it back.
std::string shellWord(std::string_view name) {
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    const auto b = static_cast<std::uint8_t>(c);
    return asciiLetter(b) || (b >= '0' && b <= '9') ||
           std::string_view("._/+-,").find(c) != std::string_view::npos;
  });
  // An empty name is not plain and comes out as '', which a shell still takes as an argument.
  if (plain) return std::string(name);
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes them, stands escaped, and opens
  // them again: it's becomes 'it'\''s'.
  for (const char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::vector<Glyphless> glyphlessIn(std::string_view line, std::size_t most, bool dropsControls) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(line.data()),
                                            line.size());
  std::vector<Glyphless> found;
  std::uint64_t column = 0;
  // i counts bytes and column counts characters: in "é€" the second character starts at byte 2 but
  // is reported at column 2.
  for (std::size_t i = 0; i < bytes.size() && found.size() < most;) {
    ++column;
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    const base::Utf8Sequence c = base::utf8Sequence(bytes.subspan(i));
    if (c.form != Form::Whole) {
      found.push_back({column, notUtf8(bytes.subspan(i, c.length))});
    } else if (dropsControls && c.code >= 0x80 && c.code <= 0x9F) {
      found.push_back({column, codePoint(c.code) + " is a control code; it is not shown"});
    } else if (base::unicodeToCell(c.code) == base::NO_GLYPH && c.code != 0x25A0) {
      // The black square is left out because it shows as itself, although the message would call
      // it a replacement.
      found.push_back({column, noGlyph(c.code)});
    }
    // Steps over the whole sequence, malformed or not, so its length must be at least 1 for the
    // loop to end.
    i += c.length;
  }
  return found;
}

void EncodingGuess::line(std::uint64_t number, std::string_view text) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  // Outside the line it answers with a blank, so a word at either end of the line is bounded like
  // one between blanks.
  const auto at = [&bytes](std::size_t i, std::ptrdiff_t step) -> std::uint8_t {
    const auto k = static_cast<std::ptrdiff_t>(i) + step;
    return k < 0 || static_cast<std::size_t>(k) >= bytes.size()
               ? std::uint8_t{' '}
               : bytes[static_cast<std::size_t>(k)];
  };
  // Counts every sign, but only the first one sets the place and the sample word. The column is
  // the byte index plus one, as each code page 437 character is one byte.
  const auto against = [&](std::size_t i) {
    if (against_++ > 0) return;
    firstLine_ = number;
    firstColumn_ = i + 1;
    // The sample takes up to 12 bytes before the sign and stops growing at 24 in all, which keeps
    // the message short in a long run of high bytes.
    std::size_t from = i;
    while (from > 0 && i - from < 12 && wordByte(bytes[from - 1])) --from;
    std::size_t to = i + 1;
    while (to < bytes.size() && to - from < 24 && wordByte(bytes[to])) ++to;
    firstWord_.assign(text.substr(from, to - from));
  };
  // Where a typographic quote of Windows-1252 opened a word on this line (0x91 or 0x93).
  std::optional<std::size_t> opened[2];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    nul_ = nul_ || b == 0;
    if (b < 0x80) continue;
    // Set by such a byte anywhere, not just inside a word, as it decides only which of the two
    // encodings verdict() names.
    windows_ = windows_ || b <= 0x9F;
    const std::uint8_t before = at(i, -1);
    const std::uint8_t after = at(i, 1);
    if (b == 0x91 || b == 0x93) {
      if (!wordByte(before) && (before < '0' || before > '9') && asciiLetter(after)) {
        opened[b == 0x93 ? 1 : 0] = i;
      }
    } else if ((b == 0x92 || b == 0x94) && !asciiLetter(after) && (after < '0' || after > '9') &&
               (asciiLetter(before) || std::string_view(".,!?").find(static_cast<char>(before)) !=
                                           std::string_view::npos)) {
      // A closing quote counts only with an opening one of its own kind before it on the line. The
      // bytes 93 'h' 'i' 94 give one sign, placed at the 93.
      std::optional<std::size_t>& open = opened[b == 0x94 ? 1 : 0];
      if (open) {
        against(*open);
        open.reset();
      }
    }
    // Below here both neighbours are letters. The quotes handled above have a non-letter on one
    // side, so no byte is counted twice.
    if (!asciiLetter(before) || !asciiLetter(after)) continue;
    if (b == 0x92) {
      if (lower(before) && lower(after)) against(i);  // "don't", not a capital Æ inside a word
    } else if (b == 0x96 || b == 0x97) {
      // A dash in Windows-1252, ù and û in code page 437: either.
    } else if (b <= 0xA5) {
      // What remains up to 0xA5 is a letter of code page 437 here. Bytes 0xA6 to 0xBF match no
      // branch and count for neither side.
      ++for_;
    } else if (b >= 0xC0 && b != 0xD7 && b != 0xF7 && b != 0xE1) {
      // 0xE1 is ß in code page 437 as it is á in Latin-1; × and ÷ stand inside no word.
      against(i);
    }
  }
}

std::optional<EncodingGuess::Verdict> EncodingGuess::verdict(std::string_view fileName) const {
  // With one letter for code page 437, four against are not enough and five are; with none for it,
  // two suffice.
  if (nul_ || against_ < 2 || against_ <= 4 * for_) return std::nullopt;
  std::string meant;
  std::string shown;
  for (const char c : firstWord_) {
    const auto b = static_cast<std::uint8_t>(c);
    // From 0xA0 up the byte is its own code point in both encodings. The table is reached only for
    // 0x80 to 0x9F, and such a byte has already set windows_.
    const char32_t ch = b < 0x80 ? b : b >= 0xA0 ? char32_t{b} : WINDOWS_HIGH[b - 0x80];
    meant += ch == 0 ? std::string("?") : utf8Of(ch);
    std::array<char, 3> cell{};
    // The same byte is now read as a code page 437 cell, so the message sets both readings side by
    // side: 0xE8 is è in one and Φ in the other.
    shown.append(cell.data(), text::encodeCell(b, cell));
  }
  const char* name = windows_ ? "Windows-1252" : "Latin-1";
  const char* iconvName = windows_ ? "windows-1252" : "latin1";
  return Verdict{firstLine_, firstColumn_,
                 std::string("looks like ") + name + ", not code page 437: \"" + meant +
                     "\" shows as \"" + shown + "\"; convert it to UTF-8 with iconv -f " +
                     iconvName + " -t utf-8 " + shellWord(fileName)};
}

}  // namespace quire::tools
