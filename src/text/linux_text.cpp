#include "text/linux_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "base/cp437.h"
#include "base/utf8_sequence.h"

namespace quire::text {
namespace {

constexpr std::uint8_t BS = 0x08;
constexpr std::uint8_t TAB = 0x09;
constexpr std::uint8_t BEL = 0x07;
constexpr std::uint8_t ESC = 0x1B;
constexpr std::size_t TAB_STOP = 8;
constexpr std::uint8_t PC_COLOURS = 16;
constexpr std::uint8_t BACKGROUNDS = 8;

// The 16 colours of the PC screen, as red, green and blue.
struct Rgb {
  int r;
  int g;
  int b;
};
constexpr std::array<Rgb, PC_COLOURS> PALETTE{{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},  // black blue green cyan
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},  // red magenta brown grey
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},  //
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},  //
}};

// Colour numbers in the order of the escape sequences (black red green yellow blue magenta cyan
// white) as PC colours.
constexpr std::array<std::uint8_t, BACKGROUNDS> ANSI_TO_PC{0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t bright(std::uint8_t colour) {
  return colour | 8;
}
constexpr std::uint8_t dark(std::uint8_t colour) {
  return colour & 7;
}

// The nearest of the first `count` PC colours.
std::uint8_t nearest(Rgb c, std::uint8_t count) {
  std::uint8_t best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (std::uint8_t i = 0; i < count; ++i) {
    const Rgb p = PALETTE[i];
    const int d =
        ((c.r - p.r) * (c.r - p.r)) + ((c.g - p.g) * (c.g - p.g)) + ((c.b - p.b) * (c.b - p.b));
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

// One of the 256 colours of `38;5;n`: the 16, a 6x6x6 cube, 24 greys.
std::uint8_t indexedColour(unsigned n, std::uint8_t count) {
  if (n < PC_COLOURS) {
    const std::uint8_t pc = ANSI_TO_PC[n & 7];
    return n >= 8 && count != BACKGROUNDS ? bright(pc) : pc;
  }
  if (n < 232) {
    constexpr std::array<int, 6> LEVELS{0, 95, 135, 175, 215, 255};
    const unsigned k = n - 16;
    return nearest({LEVELS[k / 36], LEVELS[(k / 6) % 6], LEVELS[k % 6]}, count);
  }
  const int grey = 8 + (10 * static_cast<int>(n - 232));
  return nearest({grey, grey, grey}, count);
}

// What the SGR sequences so far have set.
struct Pen {
  std::uint8_t fg = LOOK_OWN;  // 0-15 or LOOK_OWN
  std::uint8_t bg = LOOK_OWN;  // 0-7 or LOOK_OWN
  bool bold = false;
  bool underline = false;
  bool reverse = false;

  [[nodiscard]] Look look() const {
    std::uint8_t f = fg;
    if (f == LOOK_OWN) {
      // Underline wins over bold: its colour is the only sign of it.
      f = underline ? LOOK_UNDERLINED : bold ? LOOK_OWN_BRIGHT : LOOK_OWN;
    } else if (bold && f < 8) {
      f = bright(f);
    }
    if (!reverse) return {f, bg};
    const std::uint8_t swappedFg = bg == LOOK_OWN ? LOOK_OWN_OTHER : bg;
    const std::uint8_t swappedBg = f >= PC_COLOURS ? LOOK_OWN_OTHER : dark(f);
    return {swappedFg, swappedBg};
  }
};

// The parameters of one SGR sequence, read one at a time so that any number of them costs no
// memory. A parameter is its values split at colons; `38;5;n` and `38;2;r;g;b` go on over the
// parameters after them.
class SgrReader {
 public:
  explicit SgrReader(Pen& pen) : pen_(pen) {}

  void read(std::span<const std::uint8_t> params) {
    for (const std::uint8_t b : params) {
      if (b == ';') {
        endParameter();
      } else if (b == ':') {
        if (count_ < MAX_VALUES) ++count_;
        colons_ = true;
      } else if (count_ < MAX_VALUES) {
        unsigned& v = values_[count_];
        v = v >= SATURATED ? SATURATED : (v * 10) + (b - '0');
      }
    }
    endParameter();
  }

 private:
  // 38:2:space:r:g:b is the longest form; values past it are not looked at.
  static constexpr std::size_t MAX_VALUES = 6;
  static constexpr unsigned SATURATED = 100000;
  enum class Extended : std::uint8_t { None, Kind, Index, Rgb };

  Pen& pen_;
  std::array<unsigned, MAX_VALUES> values_{};
  std::size_t count_ = 0;  // of values_ past the first
  bool colons_ = false;
  Extended extended_ = Extended::None;
  bool extendedBg_ = false;
  std::array<unsigned, 3> rgb_{};
  std::size_t rgbCount_ = 0;

  void endParameter() {
    if (extended_ != Extended::None && !colons_) {
      extendedPart(values_[0]);
    } else {
      extended_ = Extended::None;
      apply();
    }
    values_ = {};
    count_ = 0;
    colons_ = false;
  }

  void setColour(bool bg, std::uint8_t colour) { (bg ? pen_.bg : pen_.fg) = colour; }

  void extendedPart(unsigned v) {
    switch (extended_) {
      case Extended::Kind:
        extended_ = v == 5 ? Extended::Index : v == 2 ? Extended::Rgb : Extended::None;
        rgbCount_ = 0;
        return;
      case Extended::Index:
        if (v < 256) setColour(extendedBg_, indexedColour(v, extendedBg_ ? BACKGROUNDS : 16));
        extended_ = Extended::None;
        return;
      case Extended::Rgb:
        rgb_[rgbCount_++] = v;
        if (rgbCount_ == 3) {
          trueColour(extendedBg_, rgb_[0], rgb_[1], rgb_[2]);
          extended_ = Extended::None;
        }
        return;
      case Extended::None:
        return;
    }
  }

  void trueColour(bool bg, unsigned r, unsigned g, unsigned b) {
    if (r > 255 || g > 255 || b > 255) return;
    setColour(bg, nearest({static_cast<int>(r), static_cast<int>(g), static_cast<int>(b)},
                          bg ? BACKGROUNDS : PC_COLOURS));
  }

  // 38:5:n, 38:2:r:g:b and 38:2:space:r:g:b.
  void colonColour(bool bg) {
    if (values_[1] == 5 && count_ >= 2) {
      if (values_[2] < 256) setColour(bg, indexedColour(values_[2], bg ? BACKGROUNDS : 16));
    } else if (values_[1] == 2 && count_ >= 5) {
      trueColour(bg, values_[3], values_[4], values_[5]);
    } else if (values_[1] == 2 && count_ == 4) {
      trueColour(bg, values_[2], values_[3], values_[4]);
    }
  }

  void apply() {
    const unsigned code = values_[0];
    if (code == 38 || code == 48) {
      if (colons_) {
        colonColour(code == 48);
      } else {
        extended_ = Extended::Kind;
        extendedBg_ = code == 48;
      }
    } else if (code == 0) {
      pen_ = Pen{};
    } else if (code == 1) {
      pen_.bold = true;
    } else if (code == 2 || code == 22) {
      pen_.bold = false;
    } else if (code == 4) {
      pen_.underline = !colons_ || values_[1] != 0;  // 4:0 is none of the underline styles
    } else if (code == 24) {
      pen_.underline = false;
    } else if (code == 7) {
      pen_.reverse = true;
    } else if (code == 27) {
      pen_.reverse = false;
    } else if (code >= 30 && code <= 37) {
      pen_.fg = ANSI_TO_PC[code - 30];
    } else if (code >= 90 && code <= 97) {
      pen_.fg = bright(ANSI_TO_PC[code - 90]);
    } else if (code == 39) {
      pen_.fg = LOOK_OWN;
    } else if (code >= 40 && code <= 47) {
      pen_.bg = ANSI_TO_PC[code - 40];
    } else if (code >= 100 && code <= 107) {
      pen_.bg = ANSI_TO_PC[code - 100];  // the screen has only the 8 dark backgrounds
    } else if (code == 49) {
      pen_.bg = LOOK_OWN;
    }
  }
};

constexpr bool inRange(std::uint8_t b, std::uint8_t low, std::uint8_t high) {
  return b >= low && b <= high;
}

// Where a control sequence that starts at `from` (past ESC [) ends. A byte that cannot be part of
// it ends it before that byte, so that the byte is read as text.
struct Csi {
  std::size_t end;
  std::size_t paramsEnd;
  bool sgr;
};
Csi scanCsi(std::span<const std::uint8_t> bytes, std::size_t from) {
  std::size_t i = from;
  bool plainParams = true;  // digits, ';' and ':' only: no private marker
  while (i < bytes.size() && inRange(bytes[i], 0x30, 0x3F)) {
    plainParams = plainParams && bytes[i] <= ';';
    ++i;
  }
  const std::size_t paramsEnd = i;
  while (i < bytes.size() && inRange(bytes[i], 0x20, 0x2F)) ++i;
  if (i < bytes.size() && inRange(bytes[i], 0x40, 0x7E)) {
    return {i + 1, paramsEnd, plainParams && paramsEnd == i && bytes[i] == 'm'};
  }
  return {i, paramsEnd, false};
}

// Where a string sequence (a title, a hyperlink, a device control string) that starts at `from`
// ends: past BEL or ST, or before a control byte that cannot be part of it.
std::size_t scanString(std::span<const std::uint8_t> bytes, std::size_t from, bool utf8) {
  for (std::size_t i = from; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    if (b == BEL) return i + 1;
    if (b == ESC) return i + 1 < bytes.size() && bytes[i + 1] == '\\' ? i + 2 : i;
    if (utf8 && b == 0xC2 && i + 1 < bytes.size() && bytes[i + 1] == 0x9C) return i + 2;
    if (b < 0x20) return i;
  }
  return bytes.size();
}

// Where an escape sequence that starts at `from` (past ESC) but is no control sequence ends.
std::size_t scanEscape(std::span<const std::uint8_t> bytes, std::size_t from) {
  std::size_t i = from;
  while (i < bytes.size() && inRange(bytes[i], 0x20, 0x2F)) ++i;
  return i < bytes.size() && inRange(bytes[i], 0x30, 0x7E) ? i + 1 : i;
}

// No character: a byte of a UTF-8 line that is no UTF-8, which matches nothing when overstruck.
constexpr char32_t BROKEN = 0xFFFFFFFF;

// The line's cells as they are put out, with the overstrike of the last one.
class Styler {
 public:
  Styler(std::span<std::uint8_t> cells, std::span<Look> looks) : cells_(cells), looks_(looks) {}

  [[nodiscard]] StyledLine result() const { return {count_, cut_}; }
  [[nodiscard]] bool cut() const { return cut_; }
  Pen& pen() { return pen_; }

  void put(std::uint8_t cell, char32_t code) {
    if (overstrike_) {
      overstrike_ = false;
      overstrikeWith(cell, code);
      return;
    }
    store(cell, pen_.look());
    last_ = code;
  }

  void tab() {
    overstrike_ = false;
    // A tab moves over the cells as on a terminal, painting none of them.
    const std::size_t n = TAB_STOP - (count_ % TAB_STOP);
    for (std::size_t k = 0; k < n && !cut_; ++k) store(' ', PLAIN_LOOK);
    last_ = ' ';
  }

  void backspace() { overstrike_ = count_ > 0; }

 private:
  std::span<std::uint8_t> cells_;
  std::span<Look> looks_;
  std::size_t count_ = 0;
  bool cut_ = false;
  Pen pen_;
  bool overstrike_ = false;  // a backspace came: the next character goes on the last cell
  char32_t last_ = BROKEN;   // the character of the last cell

  void store(std::uint8_t cell, Look look) {
    if (count_ == cells_.size()) {
      cut_ = true;
      return;
    }
    cells_[count_] = cell;
    if (count_ < looks_.size()) looks_[count_] = look;
    ++count_;
  }

  // As a formatted manual writes: c BS c is a bold c, _ BS c and c BS _ an underlined c.
  void overstrikeWith(std::uint8_t cell, char32_t code) {
    Pen pen = pen_;
    const std::size_t at = count_ - 1;
    if (code == last_ && code != BROKEN) {
      pen.bold = true;
    } else if (last_ == '_') {
      cells_[at] = cell;
      pen.underline = true;
      last_ = code;
    } else if (code == '_') {
      pen.underline = true;
    } else {
      cells_[at] = cell;
      last_ = code;
    }
    if (at < looks_.size()) looks_[at] = pen.look();
  }
};

}  // namespace

ScreenColours coloursOf(Look look, int textFg, int textBg) {
  const int bright = textFg < 8 ? textFg + 8 : textFg == 15 ? 14 : 15;
  int fg = textFg;
  if (look.fg < PC_COLOURS) {
    fg = look.fg;
  } else if (look.fg == LOOK_OWN_BRIGHT) {
    fg = bright;
  } else if (look.fg == LOOK_UNDERLINED) {
    // Light cyan, unless that is the text colour or its bold form.
    fg = textFg == 11 || bright == 11 ? 10 : 11;
  } else if (look.fg == LOOK_OWN_OTHER) {
    fg = textBg;
  }
  int bg = textBg;
  if (look.bg < BACKGROUNDS) {
    bg = look.bg;
  } else if (look.bg == LOOK_OWN_OTHER) {
    // The text colour as a background, unless its dark form is the background itself: a reversed
    // cell that would vanish takes light grey (or black on light grey).
    bg = textFg & 7;
    if (bg == textBg) bg = textBg == 7 ? 0 : 7;
  }
  // Text never vanishes into its background, whatever a line asks for.
  if (fg == bg && fg < 8) fg += 8;
  return {fg, bg};
}

StyledLine styleLine(std::span<const std::uint8_t> bytes, bool utf8, std::span<std::uint8_t> cells,
                     std::span<Look> looks) {
  Styler out(cells, looks);
  std::size_t i = 0;
  while (i < bytes.size() && !out.cut()) {
    const std::uint8_t b = bytes[i];
    if (b == ESC) {
      const std::size_t from = i + 1;
      const std::uint8_t kind = from < bytes.size() ? bytes[from] : 0;
      if (kind == '[') {
        const Csi csi = scanCsi(bytes, from + 1);
        if (csi.sgr) SgrReader(out.pen()).read(bytes.subspan(from + 1, csi.paramsEnd - from - 1));
        i = csi.end;
      } else if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
        i = scanString(bytes, from + 1, utf8);
      } else {
        i = scanEscape(bytes, from);
      }
      continue;
    }
    std::uint8_t cell = b;
    char32_t code = b;
    std::size_t length = 1;
    if (utf8 && b >= 0x80) {
      const base::Utf8Sequence c = base::utf8Sequence(bytes.subspan(i));
      length = c.length;
      if (c.form != base::Utf8Sequence::Form::Whole) {
        cell = base::NO_GLYPH;
        code = BROKEN;
      } else if (c.code == 0x9B) {  // the one-character CSI
        const Csi csi = scanCsi(bytes, i + length);
        if (csi.sgr)
          SgrReader(out.pen()).read(bytes.subspan(i + length, csi.paramsEnd - i - length));
        i = csi.end;
        continue;
      } else if (c.code == 0x9D) {  // the one-character OSC
        i = scanString(bytes, i + length, utf8);
        continue;
      } else if (c.code < 0xA0) {  // other C1 controls mean nothing here
        i += length;
        continue;
      } else {
        cell = base::unicodeToCell(c.code);
        code = c.code;
      }
    }
    i += length;
    if (b == TAB) {
      out.tab();
    } else if (b == BS) {
      out.backspace();
    } else {
      out.put(cell, code);
    }
  }
  return out.result();
}

}  // namespace quire::text
