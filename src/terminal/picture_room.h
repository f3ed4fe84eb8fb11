#pragma once
// What a terminal offers a picture: its window and the way it draws pixels, as told by its
// variables and its answers to a few queries.
#include <cstddef>
#include <optional>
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
  // The largest sixel image the terminal draws, in pixels; 0 when it does not say. xterm draws
  // nothing of a larger one.
  int graphicWidth = 0;
  int graphicHeight = 0;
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

// The answers quire asks for. Every terminal answers the device attributes, and in the order
// asked: asked last, they tell that no other answer is coming.
enum class Answer {
  Attributes,    // ESC [ ? Ps ; ... c
  GraphicLimit,  // ESC [ ? 2 ; Ps ; Pw ; Ph S, to ESC [ ? 2 ; 1 ; 0 S
  CellSize,      // ESC [ 6 ; height ; width t, to ESC [ 16 t
};

// Where a whole answer of that kind stands in the bytes read (keys typed meanwhile may stand
// around it); length 0 when there is none yet.
struct AnswerPlace {
  std::size_t start = 0;
  std::size_t length = 0;
};
[[nodiscard]] AnswerPlace findAnswer(std::string_view bytes, Answer kind);

// The primary device-attributes answer: attribute 4 is sixel graphics.
[[nodiscard]] bool answerHasSixels(std::string_view answer);

struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};
// The sixel image limit in an answer to the graphics-attributes read; none when the answer says
// the read failed or is not well formed.
[[nodiscard]] std::optional<PixelSize> answerGraphicLimit(std::string_view answer);
// The cell size in an answer to the text-area query; none when it is not well formed.
[[nodiscard]] std::optional<PixelSize> answerCellSize(std::string_view answer);

// The colours by COLORTERM, then by the number terminfo gives.
[[nodiscard]] PictureColours colourDepth(const TerminalNames& names, int terminfoColours);

}  // namespace quire::terminal
