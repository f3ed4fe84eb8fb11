#include "base/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quire::base {
namespace {

// What the PC's character generator draws for each code, including the control-code range.
constexpr std::array<char32_t, 256> GLYPHS = {
    // 0x00: 0 is drawn blank.
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
    // 0x20
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  //
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  //
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    // 0x40
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  //
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  //
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
    // 0x60: 127 is the house.
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  //
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  //
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  //
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  //
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    // 0xE0: 255 is a no-break space.
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  //
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  //
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// Characters typed or written for a glyph whose table entry is a look-alike code point; and the
// typographic quotes and dashes of nearly every text written today, as the ASCII ones.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 15> LOOK_ALIKES = {{
    {0x2018, '\''},  // single quotes
    {0x2019, '\''},
    {0x201C, '"'},  // double quotes
    {0x201D, '"'},
    {0x2010, '-'},   // hyphen
    {0x2013, '-'},   // en dash
    {0x2014, '-'},   // em dash
    {0x03B2, 0xE1},  // Greek beta for the sharp s
    {0x03BC, 0xE6},  // Greek mu for the micro sign
    {0x2126, 0xEA},  // ohm sign for omega
    {0x2211, 0xE4},  // n-ary sum for sigma
    {0x03D5, 0xED},  // phi symbol
    {0x2205, 0xED},  // empty set, drawn as the same glyph
    {0x2208, 0xEE},  // element of, drawn as epsilon
    {0x22C5, 0xFA},  // dot operator for the middle dot
}};

struct Reverse {
  char32_t ch;
  std::uint8_t code;
};

// Code points above ASCII, sorted for a binary search.
constexpr auto REVERSE = [] {
  std::array<Reverse, 160 + LOOK_ALIKES.size()> table{};
  std::size_t n = 0;
  for (std::size_t code = 1; code < 32; ++code) table[n++] = {GLYPHS[code], std::uint8_t(code)};
  table[n++] = {GLYPHS[127], 127};
  for (std::size_t code = 128; code < 256; ++code) table[n++] = {GLYPHS[code], std::uint8_t(code)};
  for (auto [ch, code] : LOOK_ALIKES) table[n++] = {ch, code};
  std::sort(table.begin(), table.end(), [](Reverse a, Reverse b) { return a.ch < b.ch; });
  return table;
}();

static_assert(std::adjacent_find(REVERSE.begin(), REVERSE.end(), [](Reverse a, Reverse b) {
                return a.ch == b.ch;
              }) == REVERSE.end());

}  // namespace

// Every code point up to the last glyph's, for a lookup without a search: the decoder meets one
// per character of a UTF-8 chapter.
constexpr std::array<std::uint8_t, CELLS_END> makeUnicodeCells() {
  std::array<std::uint8_t, CELLS_END> table{};
  table.fill(NO_GLYPH);
  for (unsigned ch = 0; ch < 0x80; ++ch) table[ch] = static_cast<std::uint8_t>(ch);
  for (const Reverse entry : REVERSE) {
    if (entry.ch >= 0x80) table[entry.ch] = entry.code;
  }
  return table;
}
constexpr std::array<std::uint8_t, CELLS_END> UNICODE_CELLS = makeUnicodeCells();
static_assert(std::all_of(REVERSE.begin(), REVERSE.end(),
                          [](Reverse e) { return e.ch < CELLS_END; }));

namespace {

// Stand-ins for 128-255: accented letters as their base letter, lines as + - |, blocks as #.
constexpr std::array<char, 128> ASCII_HIGH = {
    'C', 'u', 'e', 'a', 'a', 'a', 'a', 'c', 'e', 'e', 'e', 'i', 'i', 'i', 'A', 'A',  // 0x80
    'E', 'a', 'A', 'o', 'o', 'o', 'u', 'u', 'y', 'O', 'U', 'c', 'L', 'Y', 'P', 'f',  // 0x90
    'a', 'i', 'o', 'u', 'n', 'N', 'a', 'o', '?', '-', '-', '?', '?', '!', '<', '>',  // 0xA0
    '#', '#', '#', '|', '+', '+', '+', '+', '+', '+', '|', '+', '+', '+', '+', '+',  // 0xB0
    '+', '+', '+', '+', '-', '+', '+', '+', '+', '+', '+', '+', '+', '-', '+', '+',  // 0xC0
    '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '#', '#', '#', '#', '#',  // 0xD0
    'a', 'B', '?', '?', '?', '?', 'u', '?', '?', '?', '?', '?', '?', '?', '?', '?',  // 0xE0
    '=', '+', '>', '<', '?', '?', '/', '~', 'o', '.', '.', '?', 'n', '2', '#', ' ',  // 0xF0
};

constexpr std::array<char, 32> ASCII_LOW = {
    ' ', 'o', 'o', '?', '?', '?', '?', '*', '*', 'o', 'o', '?', '?', '?', '?', '*',  // 0x00
    '>', '<', '|', '!', '?', '?', '-', '|', '^', 'v', '>', '<', '?', '-', '^', 'v',  // 0x10
};

}  // namespace

char32_t cp437ToUnicode(std::uint8_t code) {
  return GLYPHS[code];
}

int unicodeToCp437(char32_t ch) {
  if (ch < 0x80) return static_cast<int>(ch);
  const auto* it = std::lower_bound(REVERSE.begin(), REVERSE.end(), ch,
                                    [](Reverse entry, char32_t key) { return entry.ch < key; });
  if (it == REVERSE.end() || it->ch != ch) return -1;
  return it->code;
}

char cp437ToAscii(std::uint8_t code) {
  if (code < 32) return ASCII_LOW[code];
  if (code < 127) return static_cast<char>(code);
  if (code == 127) return '?';
  return ASCII_HIGH[code - 128];
}

}  // namespace quire::base
