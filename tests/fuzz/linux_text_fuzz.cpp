// The Linux-text styler on any line: it stays in its room, says it cut only when full, gives the
// same cells with or without looks, gives in a small room the start of what a large one holds,
// never makes a cell of an ESC, and gives only looks that are screen colours on any chapter.
//
// Input: a byte whose bit 0 reads the line as UTF-8, a byte that sets the room (3 cells a step,
// up to the bound), then the line.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/cp437.h"
#include "base/utf8_sequence.h"
#include "fuzz_check.h"
#include "text/linux_text.h"

namespace {

using quire::fuzz::check;
namespace text = quire::text;

constexpr std::uint8_t ESC = 0x1B;

// The characters of a UTF-8 line whose cell is that of ESC (the arrow, and its look-alikes).
std::size_t arrowsIn(std::span<const std::uint8_t> line) {
  std::size_t arrows = 0;
  for (std::size_t i = 0; i < line.size();) {
    const quire::base::Utf8Sequence c = quire::base::utf8Sequence(line.subspan(i));
    if (c.form == quire::base::Utf8Sequence::Form::Whole && c.code >= 0x80 &&
        quire::base::unicodeToCell(c.code) == ESC) {
      ++arrows;
    }
    i += c.length;
  }
  return arrows;
}

bool validLook(text::Look look) {
  return look.fg <= text::LOOK_OWN_OTHER &&
         (look.bg < 8 || look.bg == text::LOOK_OWN || look.bg == text::LOOK_OWN_OTHER);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  const std::size_t room = std::min<std::size_t>(std::size_t{data[1]} * 3, text::LINUX_LINE_CELLS);
  const std::span<const std::uint8_t> line(data + 2, size - 2);

  std::vector<std::uint8_t> cells(room);
  std::vector<text::Look> looks(room);
  const text::StyledLine styled = text::styleLine(line, utf8, cells, looks);
  check(styled.cells <= room, "more cells than room");
  check(!styled.cut || styled.cells == room, "cut with room left");
  cells.resize(styled.cells);
  looks.resize(styled.cells);

  std::vector<std::uint8_t> bare(room);
  const text::StyledLine bareLine = text::styleLine(line, utf8, bare, {});
  bare.resize(bareLine.cells);
  check(bareLine.cells == styled.cells && bareLine.cut == styled.cut && bare == cells,
        "other cells without looks");

  std::vector<std::uint8_t> wide(text::LINUX_LINE_CELLS);
  std::vector<text::Look> wideLooks(text::LINUX_LINE_CELLS);
  const text::StyledLine wideLine = text::styleLine(line, utf8, wide, wideLooks);
  check(wideLine.cells >= styled.cells, "a larger room holds fewer cells");
  check(std::equal(cells.begin(), cells.end(), wide.begin()) &&
            std::equal(looks.begin(), looks.end(), wideLooks.begin()),
        "a small room holds other than the start of a large one");

  const std::size_t escCells = static_cast<std::size_t>(std::ranges::count(cells, ESC));
  check(escCells <= (utf8 ? arrowsIn(line) : 0), "an ESC came out as a cell");

  // Chapters' colours: the reader's, light grey on black, cyan (bold light cyan), black on grey.
  constexpr std::array<std::array<int, 2>, 4> CHAPTERS{{{15, 1}, {7, 0}, {3, 0}, {0, 7}}};
  for (const text::Look look : looks) {
    check(validLook(look), "a look that is no look");
    for (const auto& [fg, bg] : CHAPTERS) {
      const text::ScreenColours s = text::coloursOf(look, fg, bg);
      check(s.fg >= 0 && s.fg < 16 && s.bg >= 0 && s.bg < 8, "no screen colour");
      check(s.fg != s.bg, "text in its background's colour");
    }
  }
  return 0;
}
