// Which texts read as code page 437 are taken for Latin-1 or Windows-1252: a table of genuine
// code page 437 books (accents, frames, Greek), texts of the other two, bytes that are no text,
// and mixes.
#include "tools/text_findings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/rows.h"

namespace quire::testing {
namespace {

// Bytes of no text, the same at every run.
std::string noise(std::size_t n, bool withNul) {
  std::string bytes;
  // The xorshift state must not start at zero, or it would stay zero for good. When NUL bytes are
  // unwanted they are skipped and further ones drawn, so the result still has n bytes.
  std::uint32_t x = 2463534242U;
  while (bytes.size() < n) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    const auto b = static_cast<char>(x & 0xFF);
    if (b != 0 || withNul) bytes += b;
  }
  return bytes;
}

struct GuessCase {
  const char* name;
  std::vector<std::string> lines;
  const char* iconvName;  // the encoding the warning names; null for none
};

// Some literals are split after a hex escape, because the escape would swallow a following letter
// such as e as another hex digit. The rows weigh evidence. One Latin-1 word gives no warning but
// several do, and genuine code page 437 text outweighs a word or two. A line with NUL bytes
// silences even clear Latin-1 around it. The Danish row guards against reading 0x92, the letter Æ
// in code page 437, as the Windows-1252 apostrophe.
std::vector<GuessCase> guessCases() {
  const std::string frameTop = "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB";
  const std::string frameBottom = "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC";
  const std::string latinFrench =
      "Cr\xE8me br\xFBl\xE9"
      "e, caf\xE9 \xE0 la cr\xE8me";
  const std::string cp437French =
      "Cr\x8Ame br\x96l\x82"
      "e, caf\x82 \x85 la cr\x8Ame, d\x82j\x85";
  return {
      {"plain ASCII", {"Nothing but ASCII here.", "And here."}, nullptr},
      {"code page 437 French in a frame",
       {frameTop, "\xBA " + cp437French + " \xBA", "\xBA \xB0\xB1\xB2\xDB \xBA", frameBottom},
       nullptr},
      {"code page 437 German",
       {"Gr\x94\xE1"
        "e, f\x81r das M\x84"
        "dchen, K\x84se, Stra\xE1"
        "e"},
       nullptr},
      {"code page 437 Greek and maths",
       {"\xE3r\xFD, 2\xFD + 3\xFD, \xE0 \xF1 \xE1, x\xF6y"},
       nullptr},
      {"code page 437 Danish in capitals", {"S\x92T DEN P\x92N OG L\x92S"}, nullptr},
      {"code page 437 glyph codes", {"\x01 \x02 \x03\x04\x05\x06 \x10\x11 \x18\x19"}, nullptr},
      {"Latin-1 French", {"Desserts", latinFrench}, "latin1"},
      {"Latin-1 German",
       {"Gr\xF6\xDF"
        "e, f\xFCr das M\xE4"
        "dchen, K\xE4se, Stra\xDF"
        "e"},
       "latin1"},
      {"Latin-1 in a code page 437 frame",
       {frameTop, "\xBA " + latinFrench + " \xBA", frameBottom},
       "latin1"},
      {"Windows-1252 typographic quotes",
       {"He said \x93hello\x94 and didn\x92t stay."},
       "windows-1252"},
      {"Windows-1252 dashes and an apostrophe only once", {"one\x97two, it\x92s"}, nullptr},
      {"Latin-1 word only once", {"Cr\xE8me"}, nullptr},
      {"bytes of no text", {noise(4096, true)}, nullptr},
      {"Latin-1 words among NUL bytes",
       {latinFrench, std::string("\x01\0\0\x02", 4), latinFrench},
       nullptr},
      {"bytes of no text without a NUL", {noise(4096, false)}, nullptr},
      {"mostly code page 437, a Latin-1 word or two",
       {cp437French, "caf\xE9s et cr\xE8me"},
       nullptr},
      // A byte of 0x80-0x9F is no Latin-1 character, and one of Windows-1252.
      {"mostly Latin-1, a code page 437 letter",
       {latinFrench, latinFrench, "caf\x82s"},
       "windows-1252"},
  };
}

struct EncodingGuesses : ::testing::TestWithParam<GuessCase> {};

TEST_P(EncodingGuesses, WarnOnlyWhereTheLettersSaySo) {
  const GuessCase& c = GetParam();
  tools::EncodingGuess guess;
  std::uint64_t number = 0;
  // The guess gathers evidence over all lines, numbered from 1, and is asked for its verdict once,
  // after the last.
  for (const std::string& l : c.lines) guess.line(++number, l);
  const auto verdict = guess.verdict("CH1.TXT");
  if (c.iconvName == nullptr) {
    // The message is read only when the expectation fails, which means that a verdict exists.
    EXPECT_EQ(verdict, std::nullopt) << verdict->message;
    return;
  }
  ASSERT_NE(verdict, std::nullopt);
  EXPECT_NE(verdict->message.find(std::string("iconv -f ") + c.iconvName + " -t utf-8 CH1.TXT"),
            std::string::npos)
      << verdict->message;
}

INSTANTIATE_TEST_SUITE_P(Rows, EncodingGuesses, ::testing::ValuesIn(guessCases()), RowName());

// The eight bytes of "He said " put the opening quote at column 9, counted from 1. Bytes 0x93 and
// 0x94 are curly quotes in Windows-1252 but ô and ö in code page 437, and the message shows both
// readings in UTF-8. Only the first suspect word is quoted, not didn't. The file name has a space
// and an apostrophe, so it is quoted for the shell, the apostrophe written as '\''; a plain name
// like CH1.TXT stays bare.
TEST(EncodingGuess, SaysWhereAndHowTheFirstWordReads) {
  tools::EncodingGuess guess;
  guess.line(1, "He said \x93hello\x94 and didn\x92t stay.");
  const auto verdict = guess.verdict("my notes's.txt");
  ASSERT_NE(verdict, std::nullopt);
  EXPECT_EQ(verdict->line, 1U);
  EXPECT_EQ(verdict->column, 9U);
  EXPECT_EQ(verdict->message,
            "looks like Windows-1252, not code page 437: \"\xE2\x80\x9Chello\xE2\x80\x9D\" shows "
            "as \"\xC3\xB4hello\xC3\xB6\"; convert it to UTF-8 with iconv -f windows-1252 -t "
            "utf-8 'my notes'\\''s.txt'");
}

}  // namespace
}  // namespace quire::testing
