#pragma once
// What a terminal offers a picture: its window and the way it draws pixels, as told by its
// variables and its answer to a device-attributes query.
#include <cstddef>
#include <string_view>

namespace quire::terminal {

enum class PictureProtocol { Symbols, Sixels, Kitty, Iterm2 };
enum class PictureColours { Direct, Indexed256, Indexed16, Indexed8 };

struct PictureRoom {
  int columns = 80;
  int rows = 25;
  // One cell in pixels; 0 when the terminal does not say.
  int cellWidth = 0;
  int cellHeight = 0;
  PictureProtocol protocol = PictureProtocol::Symbols;
  PictureColours colours = PictureColours::Indexed16;
  bool utf8 = true;  // block symbols can be written; otherwise ASCII stands in
};

// The terminal's variables that the choice reads; "" for those not set.
struct TerminalNames {
  std::string_view term = {};
  std::string_view colorTerm = {};
  std::string_view termProgram = {};  // TERM_PROGRAM
  std::string_view lcTerminal = {};   // LC_TERMINAL, passed on by iTerm2 through ssh
  bool tmux = false;                  // TMUX set
  bool kittyWindow = false;           // KITTY_WINDOW_ID set
};

// The protocol the names settle, or Symbols with `open` set when only the terminal can tell.
struct ProtocolGuess {
  PictureProtocol protocol = PictureProtocol::Symbols;
  bool open = false;
};
[[nodiscard]] ProtocolGuess guessProtocol(const TerminalNames& names);

// The primary device-attributes answer (ESC [ ? Ps ; ... c): attribute 4 is sixel graphics.
[[nodiscard]] bool answerHasSixels(std::string_view answer);

// Where a whole device-attributes answer stands in the bytes read (keys typed meanwhile may
// stand around it); length 0 when there is none yet.
struct AnswerPlace {
  std::size_t start = 0;
  std::size_t length = 0;
};
[[nodiscard]] AnswerPlace findAnswer(std::string_view bytes);

// The colours by COLORTERM, then by the number terminfo gives.
[[nodiscard]] PictureColours colourDepth(const TerminalNames& names, int terminfoColours);

}  // namespace quire::terminal
