#include "base/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cwchar>
#include <string>

namespace quire::base {
namespace {

TEST(Cp437, GlyphsAtLandmarks) {
  struct Case {
    std::uint8_t code;
    char32_t glyph;
  };
  // Codes below 32 are expected as the pictures DOS drew for them, not as control characters.
  const Case cases[] = {
      {0, U' '},        {1, U'\u263A'},   {2, U'\u263B'},   {7, U'\u2022'},   {8, U'\u25D8'},
      {10, U'\u25D9'},  {13, U'\u266A'},  {20, U'\u00B6'},  {21, U'\u00A7'},  {26, U'\u2192'},
      {27, U'\u2190'},  {31, U'\u25BC'},  {32, U' '},       {65, U'A'},       {126, U'~'},
      {127, U'\u2302'}, {128, U'\u00C7'}, {130, U'\u00E9'}, {158, U'\u20A7'}, {159, U'\u0192'},
      {176, U'\u2591'}, {179, U'\u2502'}, {196, U'\u2500'}, {201, U'\u2554'}, {205, U'\u2550'},
      {219, U'\u2588'}, {223, U'\u2580'}, {224, U'\u03B1'}, {225, U'\u00DF'}, {230, U'\u00B5'},
      {236, U'\u221E'}, {249, U'\u2219'}, {250, U'\u00B7'}, {254, U'\u25A0'}, {255, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::cp437ToUnicode(c.code), c.glyph) << "code " << int(c.code);
  }
}

TEST(Cp437, EveryGlyphMapsBackToItsCode) {
  // 0 is drawn as a plain blank, which maps back to 32.
  EXPECT_EQ(base::unicodeToCp437(base::cp437ToUnicode(0)), 32);
  // The round trip also proves that no two codes from 1 to 255 share a glyph. The counter is an
  // int because a std::uint8_t would wrap before reaching 256.
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(base::unicodeToCp437(base::cp437ToUnicode(std::uint8_t(code))), code)
        << "code " << code;
  }
}

TEST(Cp437, TypedCharacters) {
  struct Case {
    char32_t ch;
    int code;
  };
  // Several characters may share a code, so this direction accepts more than the round trip shows:
  // both U+00DF and U+03B2 give 225, though 225 gives back only U+00DF. Controls keep their own
  // number, and -1 means no code, since 0 to 255 are all real answers.
  const Case cases[] = {
      {U'\0', 0},       {U'\x01', 1},
      {U'\x1b', 27},    {U'\x1f', 31},  // controls
      {U' ', 32},       {U'z', 122},
      {U'\x7f', 127},   {U'\u2302', 127},
      {U'\u00E9', 130}, {U'\u00A0', 255},
      {U'\u00DF', 225}, {U'\u03B2', 225},  // look-alikes
      {U'\u03BC', 230}, {U'\u00B5', 230},
      {U'\u2126', 234}, {U'\u03A9', 234},
      {U'\u20AC', -1},  {U'\u00C0', -1},
      {U'\u4E00', -1},  {U'\U0001F600', -1},  // none
      {U'\u00FF', 152}, {char32_t(0x110000), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::unicodeToCp437(c.ch), c.code) << "U+" << std::hex << std::uint32_t(c.ch);
  }
}

TEST(Cp437, AsciiStandIns) {
  struct Case {
    std::uint8_t code;
    char ascii;
  };
  // Accented letters lose their accent, single and double lines look alike, corners and crossings
  // become '+', shades and blocks '#', and symbols with no likeness '?'.
  const Case cases[] = {
      {0, ' '},   {'A', 'A'}, {' ', ' '}, {'~', '~'}, {128, 'C'}, {130, 'e'},
      {142, 'A'}, {164, 'n'}, {179, '|'}, {186, '|'}, {196, '-'}, {205, '-'},
      {201, '+'}, {197, '+'}, {217, '+'}, {176, '#'}, {219, '#'}, {220, '#'},
      {254, '#'}, {255, ' '}, {3, '?'},   {127, '?'}, {236, '?'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::cp437ToAscii(c.code), c.ascii) << "code " << int(c.code);
  }
  // Whatever a chapter holds, the stand-in is printable: no control code reaches the terminal.
  for (int code = 0; code < 256; ++code) {
    const char ch = base::cp437ToAscii(std::uint8_t(code));
    EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << "code " << code;
  }
}

TEST(Cp437, EveryGlyphIsOneColumnWide) {
  const char* previous = std::setlocale(LC_CTYPE, nullptr);
  // Copied into a string because a later setlocale call may overwrite what the pointer leads to.
  const std::string saved = previous != nullptr ? previous : "C";
  // wcwidth answers by the current LC_CTYPE, so a UTF-8 locale is needed. If it is absent the test
  // stops here with the locale unchanged.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  for (int code = 0; code < 256; ++code) {
    const auto wc = static_cast<wchar_t>(base::cp437ToUnicode(std::uint8_t(code)));
    // EXPECT lets the loop go on after a mismatch, so the locale is still restored below.
    EXPECT_EQ(wcwidth(wc), 1) << "code " << code;
  }
  std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
}  // namespace quire::base
