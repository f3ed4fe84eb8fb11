#include "terminal/picture_room.h"

#include <charconv>

namespace quire::terminal {

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

ProtocolGuess guessProtocol(const TerminalNames& names) {
  // tmux passes no pictures through on its own, and what it answers is tmux's, not the outer
  // terminal's.
  if (names.tmux || names.term.starts_with("tmux") || names.term.starts_with("screen")) {
    return {PictureProtocol::Symbols, false};
  }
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

AnswerPlace findAnswer(std::string_view bytes) {
  for (std::size_t start = bytes.find("\x1b[?"); start != std::string_view::npos;
       start = bytes.find("\x1b[?", start + 1)) {
    std::size_t i = start + 3;
    while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
    if (i < bytes.size() && bytes[i] == 'c') return {start, i + 1 - start};
  }
  return {};
}

bool answerHasSixels(std::string_view answer) {
  const AnswerPlace place = findAnswer(answer);
  if (place.length == 0) return false;
  // The first number is the terminal's class, the rest its attributes.
  std::string_view rest = answer.substr(place.start + 3, place.length - 4);
  bool first = true;
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    const std::string_view field = rest.substr(0, end);
    int value = -1;
    std::from_chars(field.data(), field.data() + field.size(), value);
    if (!first && value == 4) return true;
    first = false;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

PictureColours colourDepth(const TerminalNames& names, int terminfoColours) {
  if (names.colorTerm == "truecolor" || names.colorTerm == "24bit") return PictureColours::Direct;
  if (terminfoColours >= 0x1000000) return PictureColours::Direct;
  if (terminfoColours >= 256) return PictureColours::Indexed256;
  if (terminfoColours >= 16) return PictureColours::Indexed16;
  return PictureColours::Indexed8;
}

}  // namespace quire::terminal
