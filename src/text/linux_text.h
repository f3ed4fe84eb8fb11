#pragma once
// Text as Linux programs write it: tabs, colour sequences, the overstrike of formatted manuals.
// A chapter, a file or a pipe reads this way when it is read as UTF-8, when its first line ends
// in a lone line feed, or when it comes through a pipe; a code page 437 chapter with CR LF line
// ends (every book made for DOS) never does, and reads cell for cell as it always has.
//
// A line is styled on its own: its colours start as the chapter's and end with it, so that any
// line can be read without those before it.
#include <cstddef>
#include <cstdint>
#include <span>

namespace quire::text {

// A line of Linux text wraps onto rows of this many cells (the 80th column marks a row that goes
// on), and shows, and is searched, as far as this many rows hold: a bound on memory whatever a
// line's length. What lies past it is neither shown nor found.
inline constexpr std::size_t WRAP_COLUMNS = 79;
inline constexpr std::size_t MAX_WRAP_ROWS = 8;
inline constexpr std::size_t LINUX_LINE_CELLS = WRAP_COLUMNS * MAX_WRAP_ROWS;
// The most of one line's bytes read before it is styled (escapes and overstrikes take several a
// cell); the rest of the line is passed over.
inline constexpr std::size_t LINUX_LINE_BYTES = std::size_t{8} << 10U;

// Whether a chapter reads as Linux text (see above).
[[nodiscard]] constexpr bool readsAsLinuxText(bool utf8, bool firstLineEndsInLf, bool pipe) {
  return utf8 || firstLineEndsInLf || pipe;
}

// The colours of a cell of Linux text. The chapter's own colours are named rather than given,
// because the reader's colour keys change them while the chapter is read: they are put in as the
// page is drawn (see coloursOf).
struct Look {
  std::uint8_t fg;  // 0-15, or LOOK_OWN, LOOK_OWN_BRIGHT, LOOK_UNDERLINED, LOOK_OWN_OTHER
  std::uint8_t bg;  // 0-7, or LOOK_OWN, LOOK_OWN_OTHER
  friend constexpr bool operator==(Look, Look) = default;
};
inline constexpr std::uint8_t LOOK_OWN = 16;         // the chapter's text colour / background
inline constexpr std::uint8_t LOOK_OWN_BRIGHT = 17;  // fg: bold on the chapter's text colour
inline constexpr std::uint8_t LOOK_UNDERLINED = 18;  // fg: underlined on the chapter's colour
inline constexpr std::uint8_t LOOK_OWN_OTHER = 19;   // reversed: fg the chapter's background,
                                                     // bg the chapter's text colour
inline constexpr Look PLAIN_LOOK{LOOK_OWN, LOOK_OWN};

// A look as screen colours, with the chapter's text colour (0-15) and background (0-7).
struct ScreenColours {
  int fg;
  int bg;
};
[[nodiscard]] ScreenColours coloursOf(Look look, int textFg, int textBg);

// What styling one line gave.
struct StyledLine {
  std::size_t cells = 0;  // stored
  bool cut = false;       // the line had more cells than there was room for
};

// Styles one line (its bytes without the line end): UTF-8 decoded when `utf8`, else code page 437
// bytes. Cells go to `cells` (code page 437, every one meant to be seen as its glyph) and, when
// `looks` is not empty, their looks to `looks` (as long as `cells`). Escape sequences are never
// cells: SGR ones set the looks, all others are dropped whole.
StyledLine styleLine(std::span<const std::uint8_t> bytes, bool utf8, std::span<std::uint8_t> cells,
                     std::span<Look> looks);

}  // namespace quire::text
