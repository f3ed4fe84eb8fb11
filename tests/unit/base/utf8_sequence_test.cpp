/*
 * Gives short byte strings to utf8Sequence and checks how it judges the sequence at their start:
 * whole, broken, or cut off by the end of the input. One table drives one loop, and each row
 * states the form, the number of bytes taken and, for a whole character, its code point. Bytes
 * after the first sequence, as in "A\x80", must not change the answer.
 */
#include "base/utf8_sequence.h"

#include <gtest/gtest.h>

#include <string_view>

namespace quire::base {
namespace {

using Form = Utf8Sequence::Form;

TEST(Utf8SequenceTest, TellsWholeCutAndBrokenCharacters) {
  struct Case {
    const char* name;
    // Made from a plain literal, so a row with a NUL byte in it would end at that byte.
    std::string_view bytes;
    Form form;
    std::size_t length;
    char32_t code;  // of a whole one
  };
  const Case cases[] = {
      {"Ascii", "A\x80", Form::Whole, 1, U'A'},
      {"TwoBytes", "\xc3\xa9z", Form::Whole, 2, U'\u00e9'},
      {"ThreeBytes", "\xe2\x94\x80", Form::Whole, 3, U'\u2500'},
      {"FourBytes", "\xf0\x9f\x98\x80", Form::Whole, 4, U'\U0001F600'},
      {"LastCodePoint", "\xf4\x8f\xbf\xbf", Form::Whole, 4, U'\U0010FFFF'},
      {"LastBeforeSurrogates", "\xed\x9f\xbf", Form::Whole, 3, U'\uD7FF'},
      {"StrayContinuation", "\x80", Form::Broken, 1, 0},
      {"OverlongTwo", "\xc0\x80", Form::Broken, 1, 0},
      {"OverlongThree", "\xe0\x80\x80", Form::Broken, 1, 0},
      {"OverlongFour", "\xf0\x80\x80\x80", Form::Broken, 1, 0},
      {"Surrogate", "\xed\xa0\x80", Form::Broken, 1, 0},
      {"PastTheLast", "\xf4\x90\x80\x80", Form::Broken, 1, 0},
      {"LeadNoEncoderMakes", "\xf5\x80\x80\x80", Form::Broken, 1, 0},
      // The bytes before the one that breaks it off are one stand-in; that one starts afresh.
      {"BrokenAfterOne",
       "\xe2\x94"
       "A",
       Form::Broken, 2, 0},
      {"BrokenAfterTwo", "\xf0\x9f\x98\xc3", Form::Broken, 3, 0},
      {"CutAfterTheLead", "\xc3", Form::Cut, 1, 0},
      {"CutAfterTwo", "\xf0\x9f\x98", Form::Cut, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Utf8Sequence s =
        utf8Sequence({reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()});
    EXPECT_EQ(s.form, c.form);
    EXPECT_EQ(s.length, c.length);
    // The code is compared for whole characters only; the 0 in the other rows is a filler and
    // promises nothing.
    if (c.form == Form::Whole) {
      EXPECT_EQ(s.code, c.code);
    }
  }
}

}  // namespace
}  // namespace quire::base
