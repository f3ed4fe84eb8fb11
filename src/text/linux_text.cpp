#include "text/linux_text.h"

#include <algorithm>

#include "text/utf8.h"

namespace quire::text {

ScreenColours coloursOf(Look look, int textFg, int textBg) {
  (void)look;
  return {textFg, textBg};
}

StyledLine styleLine(std::span<const std::uint8_t> bytes, bool utf8, std::span<std::uint8_t> cells,
                     std::span<Look> looks) {
  // Stand-in until the styler lands: tabs only.
  (void)utf8;
  StyledLine out;
  for (const std::uint8_t b : bytes) {
    const std::size_t n = b == 9 ? 8 - (out.cells % 8) : 1;
    for (std::size_t i = 0; i < n; ++i) {
      if (out.cells == cells.size()) {
        out.cut = true;
        return out;
      }
      cells[out.cells] = b == 9 ? ' ' : b;
      if (!looks.empty()) looks[out.cells] = PLAIN_LOOK;
      ++out.cells;
    }
  }
  return out;
}

}  // namespace quire::text
