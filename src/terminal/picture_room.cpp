/*
 * Settles how pictures can be drawn from two sources: the terminal's variables, and the raw bytes
 * it sends back to queries. The names are tried first; a guess with `open` set means they did not
 * settle it and the answers must. Each answer reader goes through fieldsOf, which uses findAnswer
 * to locate a whole answer and splits it into numbers, so callers may pass a buffer that still
 * holds other input. Nothing here reads the terminal or keeps state.
 */
#include "terminal/picture_room.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <system_error>

namespace quire::terminal {

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

struct AnswerForm {
  std::string_view introducer;
  char final;
};

// Attributes and GraphicLimit share an introducer, so only the final byte tells them apart.
AnswerForm formOf(Answer kind) {
  switch (kind) {
    case Answer::GraphicLimit:
      return {"\x1b[?", 'S'};
    case Answer::CellSize:
      return {"\x1b[", 't'};
    case Answer::Attributes:
      break;
  }
  return {"\x1b[?", 'c'};
}

// An answer's numbers; an empty or absurd one is -1, and there are never more than MAX.
struct Fields {
  static constexpr std::size_t MAX = 16;
  std::array<int, MAX> values{};
  std::size_t count = 0;
};

// A count of 0 means no whole answer, or one with more than MAX numbers. An answer without digits
// still gives one field, -1.
Fields fieldsOf(std::string_view bytes, Answer kind) {
  Fields fields;
  const AnswerPlace place = findAnswer(bytes, kind);
  if (place.length == 0) return fields;
  const std::size_t introducer = formOf(kind).introducer.size();
  // Drops the introducer and the final byte: "ESC[?62;4c" has length 8, so 8 - 3 - 1 leaves the
  // four characters "62;4".
  std::string_view rest = bytes.substr(place.start + introducer, place.length - introducer - 1);
  for (;;) {
    if (fields.count == Fields::MAX) return {};
    const std::size_t end = rest.find(';');
    const std::string_view field = rest.substr(0, end);
    int value = -1;
    const auto [stop, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // A number too large for int lands here as well, through the error from_chars returns.
    if (field.empty() || error != std::errc{} || stop != field.data() + field.size()) value = -1;
    fields.values[fields.count++] = value;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return fields;
}

// Sizes beyond these are no terminal's: the answer is taken as not well formed.
constexpr int MAX_GRAPHIC_SIDE = 65535;
constexpr int MAX_CELL_SIDE = 1024;

// The lower bound also turns away the -1 of an unreadable field.
std::optional<PixelSize> sizeWithin(int width, int height, int most) {
  if (width <= 0 || height <= 0 || width > most || height > most) return std::nullopt;
  return PixelSize{width, height};
}

}  // namespace

ProtocolGuess guessProtocol(const TerminalNames& names) {
  // tmux passes no pictures through on its own, and what it answers is tmux's, not the outer
  // terminal's.
  if (names.tmux || names.term.starts_with("tmux") || names.term.starts_with("screen")) {
    return {PictureProtocol::Symbols, false};
  }
  // Must come after the tmux test, since a shell inside tmux can still carry the outer terminal's
  // variables.
  if (names.kittyWindow || contains(names.term, "kitty") || contains(names.term, "ghostty")) {
    return {PictureProtocol::Kitty, false};
  }
  if (names.termProgram == "iTerm.app" || names.lcTerminal == "iTerm2" ||
      names.termProgram == "WezTerm") {
    return {PictureProtocol::Iterm2, false};
  }
  for (std::string_view sixelTerm : {"mlterm", "foot", "yaft", "contour"}) {
    if (names.term.starts_with(sixelTerm)) return {PictureProtocol::Sixels, false};
  }
  // The Linux console and dumb terminals answer nothing useful, or nothing at all.
  if (names.term == "linux" || names.term == "dumb" || names.term.empty()) {
    return {PictureProtocol::Symbols, false};
  }
  return {PictureProtocol::Symbols, true};
}

// A candidate that breaks off or ends in another byte is passed over and the search resumes one
// byte later. An arrow key's "ESC[A" before a cell size answer is skipped this way, and an answer
// cut short gives length 0 until the rest is read.
AnswerPlace findAnswer(std::string_view bytes, Answer kind) {
  const AnswerForm form = formOf(kind);
  for (std::size_t start = bytes.find(form.introducer); start != std::string_view::npos;
       start = bytes.find(form.introducer, start + 1)) {
    std::size_t i = start + form.introducer.size();
    while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
    if (i < bytes.size() && bytes[i] == form.final) return {start, i + 1 - start};
  }
  return {};
}

bool answerHasSixels(std::string_view answer) {
  const Fields fields = fieldsOf(answer, Answer::Attributes);
  // Also keeps count - 1 below from wrapping when there are no fields.
  if (fields.count < 2) return false;
  // The first number is the terminal's class, the rest its attributes.
  const auto attributes = std::span(fields.values).subspan(1, fields.count - 1);
  return std::find(attributes.begin(), attributes.end(), 4) != attributes.end();
}

std::optional<PixelSize> answerGraphicLimit(std::string_view answer) {
  const Fields f = fieldsOf(answer, Answer::GraphicLimit);
  // The item (2, sixel geometry) and the status (0, success) come before the size.
  if (f.count != 4 || f.values[0] != 2 || f.values[1] != 0) return std::nullopt;
  return sizeWithin(f.values[2], f.values[3], MAX_GRAPHIC_SIDE);
}

std::optional<PixelSize> answerCellSize(std::string_view answer) {
  const Fields f = fieldsOf(answer, Answer::CellSize);
  if (f.count != 3 || f.values[0] != 6) return std::nullopt;
  // Height comes before width in this answer: "ESC[6;20;10t" gives width 10 and height 20.
  return sizeWithin(f.values[2], f.values[1], MAX_CELL_SIDE);
}

// Thresholds run from high to low and round down, so 88 colours give Indexed16; a zero or negative
// count falls through to Indexed8.
PictureColours colourDepth(const TerminalNames& names, int terminfoColours) {
  if (names.colorTerm == "truecolor" || names.colorTerm == "24bit") return PictureColours::Direct;
  if (terminfoColours >= 0x1000000) return PictureColours::Direct;
  if (terminfoColours >= 256) return PictureColours::Indexed256;
  if (terminfoColours >= 16) return PictureColours::Indexed16;
  return PictureColours::Indexed8;
}

}  // namespace quire::terminal
