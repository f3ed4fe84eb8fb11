// Outside text made safe for a message: what is escaped, what stays, and that a backslash keeps the
// result readable one way only.
#include "base/visible_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/raw_control.h"
#include "support/rows.h"

namespace quire::base {
namespace {

struct VisibleCase {
  const char* name;
  // A std::string and not a C string, so that a row can hold a NUL byte in the middle.
  std::string text;
  std::string shown;
};

std::vector<VisibleCase> visibleCases() {
  using namespace std::string_literals;
  // Some literals are split in two because a hex escape takes in every hex digit after it: \xA0
  // followed directly by b would be read as one escape. A backslash is doubled only where it could
  // be misread, before an x, another backslash or an escaped byte. So of two backslashes before b
  // the first is doubled and the second stands, which makes three, while the one in SUB\CH1.TXT
  // stays single.
  return {
      {"plain name", "CH1.TXT", "CH1.TXT"},
      {"empty", "", ""},
      {"DOS path", "SUB\\CH1.TXT", "SUB\\CH1.TXT"},
      {"UTF-8 letters", "caf\xC3\xA9 \xE2\x94\x80 \xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE2\x94\x80 \xF0\x9F\x98\x80"},
      {"no-break space, the first code after C1",
       "a\xC2\xA0"
       "b",
       "a\xC2\xA0"
       "b"},
      {"clipboard write", "\x1b]52;c;aGk=\x07", "\\x1b]52;c;aGk=\\x07"},
      {"tab, CR and LF", "a\tb\rc\nd", "a\\x09b\\x0dc\\x0ad"},
      {"NUL", "a\0b"s, "a\\x00b"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"C1 CSI as a byte",
       "\x9b"
       "2J",
       "\\x9b2J"},
      {"C1 CSI in UTF-8",
       "\xC2\x9B"
       "2J",
       "\\xc2\\x9b2J"},
      {"C1 NEL in UTF-8", "\xC2\x85", "\\xc2\\x85"},
      {"code page 437 letter", "CAF\x90.TXT", "CAF\\x90.TXT"},
      {"overlong slash", "\xC0\xAF", "\\xc0\\xaf"},
      {"overlong ESC", "\xC0\x9B", "\\xc0\\x9b"},
      {"surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"sequence cut at the end", "a\xE2\x94", "a\\xe2\\x94"},
      {"lead byte before ASCII",
       "\xC3"
       "A",
       "\\xc3A"},
      {"backslash before x", "A\\xB", "A\\\\xB"},
      {"written escape", "\\x1b", "\\\\x1b"},
      {"two backslashes", "a\\\\b", "a\\\\\\b"},
      {"backslash before an escaped byte", "\\\x1b", "\\\\\\x1b"},
      {"backslash at the end", "A\\", "A\\"},
  };
}

struct VisibleTexts : ::testing::TestWithParam<VisibleCase> {};

TEST_P(VisibleTexts, ShowEveryControlCodeEscaped) {
  const VisibleCase& c = GetParam();
  const std::string shown = base::visibleText(c.text);
  EXPECT_EQ(shown, c.shown);
  // This does not lean on the row's expected text, so a row that wrongly expects a raw control
  // code fails as well.
  EXPECT_EQ(testing::rawControlAt(shown), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Rows, VisibleTexts, ::testing::ValuesIn(visibleCases()),
                         testing::RowName());

// Every byte alone and after a backslash: nothing raw gets through, and the result reads back as
// exactly one text.
TEST(VisibleText, EveryByteReadsBackAsItself) {
  // The inverse of visibleText, written out here so that the escaping is checked against a reader
  // of its own.
  const auto readBack = [](const std::string& shown) {
    std::string text;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      // The doubled backslash must be tried before the hex escape: \\x1b is a backslash followed
      // by the letters x1b, and not the byte 1b. A single backslash at the end has no next
      // character and falls through to the last branch.
      if (shown[i] == '\\' && i + 1 < shown.size() && shown[i + 1] == '\\') {
        text += '\\';
        ++i;
      } else if (shown[i] == '\\' && i + 3 < shown.size() && shown[i + 1] == 'x') {
        // Two hex digits make one byte, so \x9b gives 0x9b. stoi throws if no digit follows, which
        // fails the test too.
        text += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
        // With the loop's own step this passes all four characters of the escape.
        i += 3;
      } else {
        text += shown[i];
      }
    }
    return text;
  };
  // An int, since an eight-bit counter would wrap round before 256 and the loop would never end.
  for (int b = 0; b < 256; ++b) {
    // Four forms for each byte: alone, after one backslash, before one, and after two. The
    // neighbours matter because whether a backslash is doubled depends on what follows it.
    for (const std::string& text :
         {std::string(1, static_cast<char>(b)), "\\" + std::string(1, static_cast<char>(b)),
          std::string(1, static_cast<char>(b)) + "\\",
          "\\\\" + std::string(1, static_cast<char>(b))}) {
      const std::string shown = base::visibleText(text);
      EXPECT_EQ(testing::rawControlAt(shown), std::nullopt) << b;
      EXPECT_EQ(readBack(shown), text) << b << " shown as " << shown;
    }
  }
}

}  // namespace
}  // namespace quire::base
