#pragma once
// What the bytes of a text say that its cells do not: which characters of a UTF-8 line show as
// the black square, and whether a text that quire reads as code page 437 was written in Latin-1
// or Windows-1252 instead.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quire::tools {

// A character without a code page 437 glyph, or bytes that are no UTF-8, in a line.
struct Glyphless {
  std::uint64_t column = 0;  // in characters, from 1, as the cells count them
  std::string message;       // e.g. "U+20AC '€' has no code page 437 glyph; it shows as ■"
};

// The first `most` of them in a line of UTF-8 text, found by the decoder's own reading of each
// character. A character that a terminal could act on or hide is named by its code point only.
// In a chapter, which reads as Linux text, a C1 control is dropped rather than shown.
[[nodiscard]] std::vector<Glyphless> glyphlessIn(std::string_view line, std::size_t most,
                                                 bool dropsControls);

// A text read as code page 437 whose letters inside words are those of Latin-1 or Windows-1252
// ("Crème" reads "CrΦme"). Fed line by line, it counts high bytes with an ASCII letter on both
// sides: the accented letters of code page 437 there (0x80-0xA5) speak for it, the letters of the
// other two (0xC0-0xFF, where code page 437 has frames and Greek), a Windows-1252 apostrophe, and
// a pair of its typographic quotes around a word, against. Frames and glyph codes stand between
// blanks or each other and count for neither.
class EncodingGuess {
 public:
  void line(std::uint64_t number, std::string_view bytes);

  struct Verdict {
    std::uint64_t line = 0;  // where the first letter against it is
    std::uint64_t column = 0;
    std::string message;
  };
  // A verdict only when the letters against code page 437 are at least 2 and more than 4 times
  // those for it, and the text holds no NUL byte (which no text of either holds).
  [[nodiscard]] std::optional<Verdict> verdict(std::string_view fileName) const;

 private:
  std::uint64_t against_ = 0;
  std::uint64_t for_ = 0;
  bool windows_ = false;  // bytes 0x80-0x9F: Latin-1 has no characters there
  bool nul_ = false;
  std::uint64_t firstLine_ = 0;
  std::uint64_t firstColumn_ = 0;
  std::string firstWord_;
};

}  // namespace quire::tools
