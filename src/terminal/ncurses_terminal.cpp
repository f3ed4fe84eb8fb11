#include "terminal/ncurses_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cp437.h"
#include "base/unique_fd.h"
#include "terminal/cell_writer.h"
#include "terminal/picture_room.h"
#include "terminal/screen_fit.h"

#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>
// term.h names every capability as a macro; these clash with ordinary identifiers.
#undef bell
#undef lines
#undef columns

namespace quire::terminal {
namespace {

constexpr std::string_view MOUSE_ON = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
constexpr std::string_view MOUSE_OFF = "\x1b[?1006l\x1b[?1003l\x1b[?1000l";
// Every mouse mode and encoding a program may have left on, before ours go on again.
constexpr std::string_view ANY_MOUSE_OFF =
    "\x1b[?1000l\x1b[?1001l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l";
constexpr std::string_view PASTE_ON = "\x1b[?2004h";
constexpr std::string_view PASTE_OFF = "\x1b[?2004l";
// Normal cursor keys and a numeric keypad, which a program may have switched to application mode.
constexpr std::string_view KEYS_NORMAL = "\x1b[?1l\x1b>";
// Alt sends Esc first instead of an 8-bit character; saved and restored around our use.
constexpr std::string_view META_ON = "\x1b[?1036s\x1b[?1036h";
constexpr std::string_view META_OFF = "\x1b[?1036r";
// Modes a program may leave behind that neither ncurses nor the shell puts back: autowrap on,
// origin mode off, focus reports off, normal video, the kitty keyboard stack emptied (a pop of
// more than was pushed empties it) and modifyOtherKeys at its initial value. Sent after every
// program and at every end.
constexpr std::string_view PLAIN_MODES = "\x1b[?7h\x1b[?6l\x1b[?1004l\x1b[?5l\x1b[<99u\x1b[>4m";
constexpr std::string_view ASK_FOR_80X25 = "\x1b[8;25;80t";
constexpr std::string_view ASK_ATTRIBUTES = "\x1b[c";
// The largest sixel image now allowed (xterm's is 1000x1000 unless configured), and the cell's
// size in pixels. Terminals that know neither say nothing; the attributes asked after them end
// the wait.
constexpr std::string_view ASK_GRAPHIC_LIMIT = "\x1b[?2;1;0S";
constexpr std::string_view ASK_CELL_SIZE = "\x1b[16t";
// Terminals answer at once; one that says nothing must not hold the picture up for long.
constexpr int ANSWER_WAIT_MS = 200;
// Black on black, the cursor hidden, the whole window cleared.
constexpr std::string_view PICTURE_BACKDROP = "\x1b[0;40m\x1b[?25l\x1b[H\x1b[2J";
// Kitty keeps its images over the text until told.
constexpr std::string_view PICTURE_GONE = "\x1b_Ga=d\x1b\\\x1b[0m\x1b[H\x1b[2J";

constexpr std::array<int, 4> BREAK_SIGNALS = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array<int, 5> CRASH_SIGNALS = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// ncurses installs its own SIGTSTP handler; the original disposition comes back at the end too.
constexpr std::array<int, 11> SAVED_SIGNALS = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP,
                                               SIGSEGV, SIGBUS,  SIGFPE, SIGILL,  SIGABRT};

// What the signal handlers need. Only one terminal is open at a time, so one copy suffices.
struct SignalState {
  volatile std::sig_atomic_t breakSignal = 0;
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t continued = 0;  // after a stop: the screen is to be taken back
  volatile std::sig_atomic_t wakeFd = -1;
  int ttyFd = -1;
  termios savedTermios{};
  std::array<char, 512> reset{};
  std::size_t resetLength = 0;
};
SignalState signalState;

void wakeUp() {
  const int fd = signalState.wakeFd;
  if (fd >= 0) {
    const char byte = 0;
    if (::write(fd, &byte, 1) < 0) {
      // A full pipe already holds a wake-up.
    }
  }
}

void onBreak(int sig) {
  const int savedErrno = errno;
  signalState.breakSignal = sig;
  wakeUp();
  errno = savedErrno;
}

void onResize(int) {
  const int savedErrno = errno;
  signalState.resized = 1;
  wakeUp();
  errno = savedErrno;
}

// A stop (SIGTSTP) gives the shell the terminal as it was found, mouse reports and all, and the
// next read takes it back. Only calls that are safe in a handler here.
void onStop(int sig) {
  const int savedErrno = errno;
  if (signalState.ttyFd >= 0) {
    if (::write(signalState.ttyFd, signalState.reset.data(), signalState.resetLength) < 0) {
      // The stop goes on all the same.
    }
    ::tcsetattr(signalState.ttyFd, TCSADRAIN, &signalState.savedTermios);
  }
  // The default action stops here, where the kernel lets it: not in a process group that no
  // shell could continue.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
  ::raise(sig);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, sig);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  action.sa_handler = onStop;
  action.sa_flags = SA_RESTART;
  ::sigaction(sig, &action, nullptr);
  signalState.continued = 1;
  wakeUp();
  errno = savedErrno;
}

void onCrash(int sig) {
  if (signalState.ttyFd >= 0) {
    if (::write(signalState.ttyFd, signalState.reset.data(), signalState.resetLength) < 0) {
      // Nothing more can be done while crashing.
    }
    ::tcsetattr(signalState.ttyFd, TCSANOW, &signalState.savedTermios);
  }
  // The disposition is the default again (SA_RESETHAND): this ends the program as the crash would.
  ::raise(sig);
}

// Remembers the dispositions found at the start and puts them back when destroyed.
class SavedDispositions {
 public:
  SavedDispositions() {
    for (std::size_t i = 0; i < SAVED_SIGNALS.size(); ++i) {
      ::sigaction(SAVED_SIGNALS[i], nullptr, &saved_[i]);
    }
  }
  SavedDispositions(const SavedDispositions&) = delete;
  SavedDispositions& operator=(const SavedDispositions&) = delete;
  ~SavedDispositions() { restore(); }
  void restore() {
    if (std::exchange(restored_, true)) return;
    for (std::size_t i = 0; i < SAVED_SIGNALS.size(); ++i) {
      ::sigaction(SAVED_SIGNALS[i], &saved_[i], nullptr);
    }
  }

 private:
  std::array<struct sigaction, SAVED_SIGNALS.size()> saved_{};
  bool restored_ = false;
};

// A stack for the crash handlers, so a stack overflow can still restore the terminal.
class AlternateStack {
 public:
  // Left unfilled: a stack that is never used then costs no memory.
  AlternateStack()
      : size_(stackSize()), memory_(std::make_unique_for_overwrite<std::byte[]>(size_)) {
    stack_t stack{};
    stack.ss_sp = memory_.get();
    stack.ss_size = size_;
    installed_ = ::sigaltstack(&stack, &previous_) == 0;
  }
  AlternateStack(const AlternateStack&) = delete;
  AlternateStack& operator=(const AlternateStack&) = delete;
  ~AlternateStack() {
    if (installed_) ::sigaltstack(&previous_, nullptr);
  }

 private:
  static std::size_t stackSize() {
    const long minimum = ::sysconf(_SC_SIGSTKSZ);
    return std::max<std::size_t>(minimum > 0 ? static_cast<std::size_t>(minimum) : 0, 65536);
  }
  std::size_t size_;
  std::unique_ptr<std::byte[]> memory_;
  stack_t previous_{};
  bool installed_ = false;
};

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(sig, &action, nullptr);
}

// Our own sequences go straight to the descriptor. ncurses writes with write(2) too and empties
// its buffer at the end of doupdate, curs_set and endwin, so calling this only between those keeps
// the order. (putp would go through stdio and arrive late.)
void emit(int fd, std::string_view sequence) {
  while (!sequence.empty()) {
    const ssize_t sent = ::write(fd, sequence.data(), sequence.size());
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    sequence.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// A terminfo string as plain bytes: without its padding delays, empty when absent.
std::string capability(const char* name) {
  const char* value = tigetstr(name);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): terminfo's own mark for a missing capability
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string out;
  for (std::string_view rest = value; !rest.empty();) {
    if (rest.starts_with("$<")) {
      if (const auto end = rest.find('>'); end != std::string_view::npos) {
        rest.remove_prefix(end + 1);
        continue;
      }
    }
    out += rest.front();
    rest.remove_prefix(1);
  }
  return out;
}

// Whether mouse reports can be asked for: the description knows a mouse key, or the terminal is
// of a family that reports. The console lists one, but its reports need gpm and carry no motion.
bool reportsMouse(std::string_view term, bool hasMouseKey) {
  if (term.starts_with("linux")) return false;
  constexpr std::array<std::string_view, 16> families = {
      "xterm", "tmux",  "screen",  "rxvt",  "urxvt",  "alacritty", "kitty", "foot",
      "vte",   "gnome", "konsole", "putty", "mintty", "wezterm",   "iterm", "contour"};
  return hasMouseKey ||
         std::any_of(families.begin(), families.end(),
                     [term](std::string_view family) { return term.starts_with(family); }) ||
         term == "st" || term.starts_with("st-");
}

bool isUtf8Codeset() {
  std::string name = nl_langinfo(CODESET);
  std::transform(name.begin(), name.end(), name.begin(), [](char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  });
  return name == "UTF-8" || name == "UTF8";
}

// The VGA text-mode palette, in DOS colour order.
constexpr std::array<int, 16> VGA_RGB = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                         0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                         0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// DOS numbers blue 1 and red 4; curses numbers them the other way round.
constexpr int cursesColour(int dos) {
  return ((dos & 1) << 2) | (dos & 2) | ((dos & 4) >> 2);
}

constexpr int luminance(int rgb) {
  return 299 * ((rgb >> 16) & 0xFF) + 587 * ((rgb >> 8) & 0xFF) + 114 * (rgb & 0xFF);
}

struct Style {
  attr_t attributes = A_NORMAL;
  short pair = 0;
};

enum class ColourMode { Monochrome, Eight, Sixteen, Direct };

ColourMode chooseColourMode() {
  if (!has_colors() || start_color() != OK) return ColourMode::Monochrome;
  if (COLORS > 256 && COLOR_PAIRS >= 129) return ColourMode::Direct;
  if (COLORS >= 16 && COLOR_PAIRS >= 129) return ColourMode::Sixteen;
  if (COLORS >= 8 && COLOR_PAIRS >= 64) return ColourMode::Eight;
  return ColourMode::Monochrome;
}

// Pairs 1-128 hold (fg 0-15, bg 0-7).
short fullPair(int fg, int bg) {
  return static_cast<short>(1 + fg * 8 + bg);
}

// Sixty-four pairs for eight colours: light grey on black, the usual screen, is pair 0.
short eightPair(int fg, int bg) {
  return static_cast<short>(((fg ^ 7) & 7) * 8 + bg);
}

// The pairs are defined only for ncurses to draw the cells with (definePairs).
std::array<Style, 256> prepareStyles(ColourMode mode, bool definePairs) {
  switch (definePairs ? mode : ColourMode::Monochrome) {
    case ColourMode::Direct:
      for (int fg = 0; fg < 16; ++fg) {
        for (int bg = 0; bg < 8; ++bg) {
          init_extended_pair(fullPair(fg, bg), VGA_RGB[fg], VGA_RGB[bg]);
        }
      }
      break;
    case ColourMode::Sixteen:
      for (int fg = 0; fg < 16; ++fg) {
        for (int bg = 0; bg < 8; ++bg) {
          init_pair(fullPair(fg, bg), static_cast<short>(cursesColour(fg & 7) | (fg & 8)),
                    static_cast<short>(cursesColour(bg)));
        }
      }
      break;
    case ColourMode::Eight:
      for (int fg = 0; fg < 8; ++fg) {
        for (int bg = 0; bg < 8; ++bg) {
          if (const short pair = eightPair(fg, bg); pair != 0) {
            init_pair(pair, static_cast<short>(cursesColour(fg)),
                      static_cast<short>(cursesColour(bg)));
          }
        }
      }
      break;
    case ColourMode::Monochrome:
      break;
  }
  // Light grey on black is how ncurses's own blanks look, with the pairs or without.
  if (mode == ColourMode::Eight) assume_default_colors(cursesColour(7), cursesColour(0));

  std::array<Style, 256> styles{};
  for (int attribute = 0; attribute < 256; ++attribute) {
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x07;
    Style& style = styles[static_cast<std::size_t>(attribute)];
    if ((attribute & 0x80) != 0) style.attributes |= A_BLINK;
    switch (mode) {
      case ColourMode::Direct:
      case ColourMode::Sixteen:
        style.pair = fullPair(fg, bg);
        break;
      case ColourMode::Eight:
        style.pair = eightPair(fg & 7, bg);
        if ((fg & 8) != 0) style.attributes |= A_BOLD;
        break;
      case ColourMode::Monochrome:
        if (luminance(VGA_RGB[bg]) > luminance(VGA_RGB[fg])) style.attributes |= A_REVERSE;
        if ((fg & 8) != 0) style.attributes |= A_BOLD;
        break;
    }
  }
  return styles;
}

// Columns a UTF-8 string takes, each character being one column wide.
std::size_t columnsOf(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string_view firstColumns(std::string_view text, std::size_t columns) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == columns) {
      return text.substr(0, i);
    }
  }
  return text;
}

using Clock = std::chrono::steady_clock;

// Each code's character as the terminal is sent it.
CellWriter::Glyphs glyphTable(bool utf8) {
  CellWriter::Glyphs glyphs;
  for (int code = 0; code < 256; ++code) {
    std::string& text = glyphs[static_cast<std::size_t>(code)];
    if (!utf8) {
      text = std::string(1, base::cp437ToAscii(static_cast<std::uint8_t>(code)));
      continue;
    }
    // Every glyph lies below U+10000.
    const auto c =
        static_cast<std::uint32_t>(base::cp437ToUnicode(static_cast<std::uint8_t>(code)));
    if (c < 0x80) {
      text = {static_cast<char>(c)};
    } else if (c < 0x800) {
      text = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      text = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    }
  }
  return glyphs;
}

// A terminfo string with numbers put in, without its padding delays.
std::string withNumbers(const std::string& format, long a, long b = 0) {
  if (format.empty()) return {};
  const char* out = tiparm(format.c_str(), a, b);
  return out == nullptr ? std::string{} : std::string(out);
}

}  // namespace

struct NcursesTerminal::Impl {
  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl();

  void startModes();
  void stopModes();
  void emit(std::string_view sequence) const { terminal::emit(outFd, sequence); }
  bool tooSmall() const;
  bool serviceResize();
  void draw();
  // The 0-based terminal row that shows a screen row (1-25) other than the one left out.
  [[nodiscard]] int terminalRow(int row) const {
    return row - 1 - (leftOut != 0 && row > leftOut ? 1 : 0);
  }
  void drawCells();
  void drawNotice();
  void setCursorVisible(bool visible);
  std::size_t readWaiting(std::span<std::uint8_t> buffer, bool& hungUp);
  // Asks the queries and then the device attributes, and waits a little for the attributes; returns
  // the answers that came. What else arrives meanwhile is kept for read.
  std::string ask(std::string_view queries);
  [[nodiscard]] PictureRoom pictureRoom();
  // The picture shown, drawn again for the window as it is now.
  void redrawPicture();

  SavedDispositions dispositions;
  std::optional<AlternateStack> alternateStack;
  base::UniqueFd wakeRead;
  base::UniqueFd wakeWrite;
  base::UniqueFd tty;  // /dev/tty, when standard input or output is not the terminal
  std::unique_ptr<FILE, int (*)(FILE*)> ttyOut{nullptr, &std::fclose};
  std::unique_ptr<FILE, int (*)(FILE*)> ttyIn{nullptr, &std::fclose};
  int outFd = STDOUT_FILENO;
  int ttyInFd = STDIN_FILENO;
  base::UniqueFd input;  // our own non-blocking description of the terminal, when it can be opened
  int inputFd = STDIN_FILENO;
  bool inputNonBlocking = false;
  SCREEN* screen = nullptr;
  bool utf8 = false;
  bool mouse = false;
  bool mouseReporting = true;  // as the reader chose, while mouse holds
  bool inTmux = false;
  std::array<Style, 256> styles{};

  // Writes the cells itself, ncurses clearing the window only: a cell through ncurses cost more
  // than the rest of a key. None where the terminal's description asks more (ncurses draws then).
  std::optional<CellWriter> writer;
  CellWriter::Glyphs glyphs;
  // The pen and cursor as ncurses last left them, for ncurses to go on from after the writer.
  std::string plainPenAndHome;
  std::string moveTo;  // terminfo's cup
  ColourMode colourMode = ColourMode::Monochrome;
  bool writes = false;  // the writer is used
  bool writerWrote = false;
  void handOver() {
    if (writerWrote) emit(plainPenAndHome);
    writerWrote = false;
  }
  [[nodiscard]] CellTerminal cellTerminal() const;
  void drawWithWriter();
  CellBytes latest{};
  CursorPlace latestCursor;
  int latestSpareRow = 0;
  int leftOut = 0;  // the screen row a 24-row terminal does not show, 0 for none
  bool haveLatest = false;
  std::optional<CellBytes> shown;  // what the terminal shows now, when it shows the screen
  bool noticeShown = false;
  int cursorVisible = -1;  // as last set; -1 when unknown
  bool released = false;
  bool pictureShown = false;
  PictureDrawer redraw;             // while a picture shows
  PictureRoom lastRoom;             // as pictureRoom last told it
  std::optional<PictureRoom> room;  // the picture choices, once made
  std::string typedAhead;           // input read while waiting for the terminal's answer
  bool answerLate = false;          // the answer did not come in time: it may come still
  // Takes late answers out of the bytes read, which must not reach the program as keys; returns
  // how many bytes are left.
  std::size_t dropLateAnswer(std::span<std::uint8_t> bytes);
  std::string farewell;  // written on the shell's screen at the end
};

NcursesTerminal::Impl::~Impl() {
  if (screen != nullptr) {
    if (!released) {
      handOver();
      stopModes();
      curs_set(1);
      endwin();
    }
    // On the shell's screen, whose keyboard stack is its own.
    emit(PLAIN_MODES);
    delscreen(screen);
  }
  if (!farewell.empty()) emit(farewell);
  // Before the pipe closes, so no late handler writes into a reused descriptor.
  dispositions.restore();
  signalState.wakeFd = -1;
  signalState.ttyFd = -1;
  signalState.resetLength = 0;
}

void NcursesTerminal::Impl::startModes() {
  if (mouse && mouseReporting) emit(MOUSE_ON);
  emit(META_ON);
  emit(PASTE_ON);
}

void NcursesTerminal::Impl::stopModes() {
  emit(PASTE_OFF);
  if (mouse) emit(MOUSE_OFF);
  emit(META_OFF);
}

bool NcursesTerminal::Impl::tooSmall() const {
  return getmaxy(stdscr) < MIN_TERMINAL_ROWS || getmaxx(stdscr) < SCREEN_COLUMNS;
}

bool NcursesTerminal::Impl::serviceResize() {
  if (signalState.resized == 0) return false;
  signalState.resized = 0;
  signalState.continued = 0;
  winsize size{};
  if (::ioctl(outFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  clearok(curscr, TRUE);
  shown.reset();
  if (writes) {
    CellTerminal cells = cellTerminal();
    plainPenAndHome = cells.plainPen + withNumbers(moveTo, 0, 0);
    writer.emplace(std::move(cells));
  }
  noticeShown = false;
  return true;
}

void NcursesTerminal::Impl::draw() {
  if (writer && !tooSmall()) {
    drawWithWriter();
    return;
  }
  bool showCursor = false;
  if (tooSmall()) {
    shown.reset();
    if (!noticeShown) {
      if (writer) {
        handOver();
        clearok(curscr, TRUE);  // ncurses did not draw what it shows
      }
      drawNotice();
    }
  } else {
    noticeShown = false;
    // Chosen afresh each time; every cell moves when the choice changes.
    if (const int out = rowLeftOut(latest, latestCursor, getmaxy(stdscr), latestSpareRow);
        out != leftOut) {
      leftOut = out;
      shown.reset();
    }
    drawCells();
    const CursorPlace& c = latestCursor;
    showCursor = haveLatest && c.visible && c.column >= 1 && c.column <= SCREEN_COLUMNS &&
                 c.row >= 1 && c.row <= SCREEN_ROWS && c.row != leftOut;
    if (showCursor) wmove(stdscr, terminalRow(c.row), c.column - 1);
  }
  // Hidden before drawing and shown after, so it never flashes where it was.
  if (!showCursor) setCursorVisible(false);
  wnoutrefresh(stdscr);
  doupdate();
  if (showCursor) setCursorVisible(true);
}

void NcursesTerminal::Impl::drawWithWriter() {
  noticeShown = false;
  if (const int out = rowLeftOut(latest, latestCursor, getmaxy(stdscr), latestSpareRow);
      out != leftOut) {
    leftOut = out;
    shown.reset();
  }
  if (!shown) {
    // ncurses clears the window, and leaves its pen and cursor as plainPenAndHome says.
    handOver();
    werase(stdscr);
    clearok(curscr, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
    writer->forget();
    writer->forgetPen();
    shown.emplace();
  }
  const CursorPlace& c = latestCursor;
  const bool showCursor = haveLatest && c.visible && c.column >= 1 && c.column <= SCREEN_COLUMNS &&
                          c.row >= 1 && c.row <= SCREEN_ROWS && c.row != leftOut;
  // Hidden before drawing and shown after, so it never flashes where it was.
  if (!showCursor) setCursorVisible(false);
  std::string out;
  if (haveLatest) {
    std::array<int, SCREEN_ROWS> rows{};
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
      rows[static_cast<std::size_t>(row - 1)] = row == leftOut ? -1 : terminalRow(row);
    }
    out = writer->frame(latest, rows, glyphs);
  }
  if (showCursor) out += withNumbers(moveTo, terminalRow(c.row), c.column - 1);
  if (!out.empty()) {
    emit(out);
    writerWrote = true;
  }
  if (showCursor) setCursorVisible(true);
}

CellTerminal NcursesTerminal::Impl::cellTerminal() const {
  CellTerminal cells;
  cells.lines = getmaxy(stdscr);
  cells.columns = getmaxx(stdscr);
  cells.moveTo = [cup = moveTo](int row, int column) { return withNumbers(cup, row, column); };
  const std::string sgr0 = capability("sgr0");
  const std::string sgr = capability("sgr");
  const std::string bold = capability("bold");
  const std::string blink = capability("blink");
  const std::string reverse = capability("rev");
  const std::string foreground = capability("setaf");
  const std::string background = capability("setab");
  const ColourMode mode = colourMode;
  // The colours ncurses's pairs stand for (see prepareStyles).
  const auto colours = [=](int fg, int bg) -> std::string {
    switch (mode) {
      case ColourMode::Direct:
        return withNumbers(foreground, VGA_RGB[static_cast<std::size_t>(fg)]) +
               withNumbers(background, VGA_RGB[static_cast<std::size_t>(bg)]);
      case ColourMode::Sixteen:
        return withNumbers(foreground, cursesColour(fg & 7) | (fg & 8)) +
               withNumbers(background, cursesColour(bg));
      case ColourMode::Eight:
        return withNumbers(foreground, cursesColour(fg & 7)) +
               withNumbers(background, cursesColour(bg));
      case ColourMode::Monochrome:
        break;
    }
    return {};
  };
  cells.pen = [=, styles = styles](std::uint8_t attribute) {
    const attr_t looks = styles[attribute].attributes;
    const long isBold = (looks & A_BOLD) != 0 ? 1 : 0;
    const long isBlink = (looks & A_BLINK) != 0 ? 1 : 0;
    const long isReverse = (looks & A_REVERSE) != 0 ? 1 : 0;
    std::string pen;
    if (!sgr.empty()) {
      const char* set = tiparm(sgr.c_str(), 0L, 0L, isReverse, isBlink, 0L, isBold, 0L, 0L, 0L);
      if (set != nullptr) pen = set;
    } else {
      pen = sgr0;
      if (isBold != 0) pen += bold;
      if (isBlink != 0) pen += blink;
      if (isReverse != 0) pen += reverse;
    }
    return pen + colours(attribute & 0x0F, (attribute >> 4) & 0x07);
  };
  // ncurses's pair 0, light grey on black, where there are colours.
  cells.plainPen = sgr0;
  if (mode != ColourMode::Monochrome) {
    cells.plainPen += capability("op") + withNumbers(foreground, COLOR_WHITE) +
                      withNumbers(background, COLOR_BLACK);
  }
  // Reverse video is erased in the background, not the foreground: colours only.
  if (tigetflag("bce") > 0 && mode != ColourMode::Monochrome) cells.clearToEnd = capability("el");
  const std::string region = capability("csr");
  if (!region.empty()) {
    cells.scrollRegion = [region](int top, int bottom) { return withNumbers(region, top, bottom); };
  }
  cells.scrollForward = capability("ind");
  cells.scrollReverse = capability("ri");
  return cells;
}

void NcursesTerminal::Impl::drawCells() {
  const bool full = !shown.has_value();
  if (full) {
    werase(stdscr);
    shown.emplace();
  }
  if (!haveLatest) return;
  CellBytes& was = *shown;
  for (int row = 0; row < SCREEN_ROWS; ++row) {
    if (row + 1 == leftOut) continue;
    const int onTerminal = terminalRow(row + 1);
    for (int column = 0; column < SCREEN_COLUMNS; ++column) {
      const std::size_t at =
          2 * (static_cast<std::size_t>(row) * SCREEN_COLUMNS + static_cast<std::size_t>(column));
      const std::uint8_t code = latest[at];
      const std::uint8_t attribute = latest[at + 1];
      if (!full && was[at] == code && was[at + 1] == attribute) continue;
      was[at] = code;
      was[at + 1] = attribute;
      const std::array<wchar_t, 2> text = {utf8 ? static_cast<wchar_t>(base::cp437ToUnicode(code))
                                                : static_cast<wchar_t>(base::cp437ToAscii(code)),
                                           L'\0'};
      const Style& style = styles[attribute];
      cchar_t cell{};
      setcchar(&cell, text.data(), style.attributes, style.pair, nullptr);
      // At the bottom-right corner this reports an error, yet the cell is drawn.
      mvwadd_wch(stdscr, onTerminal, column, &cell);
    }
  }
}

void NcursesTerminal::Impl::drawNotice() {
  werase(stdscr);
  const int rows = getmaxy(stdscr);
  const int columns = getmaxx(stdscr);
  const std::string times = utf8 ? "\u00D7" : "x";
  const auto size = [&times](int c, int r) {
    return std::to_string(c) + times + std::to_string(r);
  };
  const std::string least = size(SCREEN_COLUMNS, MIN_TERMINAL_ROWS);
  const std::string whole = size(SCREEN_COLUMNS, SCREEN_ROWS);
  const std::string have = size(columns, rows);
  // Each line in its longest form that fits; the lines after the first are left out when none does.
  std::vector<std::vector<std::string>> lines = {
      {"quire needs a terminal of at least " + least + "; this one is " + have + ".",
       "quire needs " + least + "; this is " + have + ".", "needs " + least + ", is " + have,
       least + " > " + have},
      {"Make the window at least " + least + ", or " + whole + " to see the whole screen.",
       "Make the window at least " + least + ".", "Make it " + least + "."},
  };
  if (inTmux) {
    lines.push_back({"In tmux, 'tmux set status off' frees the row of the status line.",
                     "In tmux: tmux set status off"});
  }
  const auto width = static_cast<std::size_t>(std::max(columns, 1));
  std::vector<std::string> shownLines;
  for (const std::vector<std::string>& forms : lines) {
    const auto fits = std::find_if(forms.begin(), forms.end(),
                                   [width](const std::string& t) { return columnsOf(t) <= width; });
    if (fits != forms.end()) {
      shownLines.push_back(*fits);
    } else if (shownLines.empty()) {
      shownLines.emplace_back(firstColumns(forms.back(), width));
    }
  }
  // A blank row between the lines where there is room for it.
  const int count = static_cast<int>(shownLines.size());
  const int step = rows >= 2 * count - 1 ? 2 : 1;
  const int used = std::min(rows, step * (count - 1) + 1);
  const int top = std::max(rows - used, 0) / 2;
  wattrset(stdscr, A_NORMAL);
  for (int i = 0; i < count && i * step < std::max(rows, 1); ++i) {
    const std::string& text = shownLines[static_cast<std::size_t>(i)];
    const auto length = static_cast<int>(columnsOf(text));
    mvwaddstr(stdscr, top + i * step, std::max(columns - length, 0) / 2, text.c_str());
  }
  noticeShown = true;
}

void NcursesTerminal::Impl::setCursorVisible(bool visible) {
  const int want = visible ? 1 : 0;
  if (want != cursorVisible) {
    curs_set(want);
    cursorVisible = want;
  }
}

std::size_t NcursesTerminal::Impl::readWaiting(std::span<std::uint8_t> buffer, bool& hungUp) {
  std::size_t stored = 0;
  while (stored < buffer.size()) {
    const ssize_t got = ::read(inputFd, buffer.data() + stored, buffer.size() - stored);
    if (got > 0) {
      stored += static_cast<std::size_t>(got);
    } else if (got == 0) {
      hungUp = true;
      break;
    } else if (errno == EINTR) {
      continue;
    } else {
      if (errno != EAGAIN && errno != EWOULDBLOCK) hungUp = true;
      break;
    }
    if (!inputNonBlocking) {
      // Plain descriptor: read more only while poll says it will not block.
      pollfd more{inputFd, POLLIN, 0};
      if (::poll(&more, 1, 0) <= 0 || (more.revents & POLLIN) == 0) break;
    }
  }
  return stored;
}

// Every kind quire asks for, the attributes last as they are asked.
constexpr std::array<Answer, 3> ANSWERS = {Answer::GraphicLimit, Answer::CellSize,
                                           Answer::Attributes};

// Moves the answers of every kind out of the bytes into `answers`; whether the attributes were
// among them.
bool takeAnswers(std::string& bytes, std::string& answers) {
  bool attributes = false;
  for (const Answer kind : ANSWERS) {
    const AnswerPlace place = findAnswer(bytes, kind);
    if (place.length == 0) continue;
    answers += bytes.substr(place.start, place.length);
    bytes.erase(place.start, place.length);
    attributes = attributes || kind == Answer::Attributes;
  }
  return attributes;
}

std::string NcursesTerminal::Impl::ask(std::string_view queries) {
  emit(std::string(queries) + std::string(ASK_ATTRIBUTES));
  std::string got;
  std::string answers;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ANSWER_WAIT_MS);
  for (;;) {
    if (findAnswer(got, Answer::Attributes).length > 0) {
      takeAnswers(got, answers);
      typedAhead += got;
      return answers;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd fd{inputFd, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0 || (fd.revents & POLLIN) == 0) continue;
    std::array<std::uint8_t, 256> chunk{};
    bool hungUp = false;
    const std::size_t n = readWaiting(chunk, hungUp);
    got.append(reinterpret_cast<const char*>(chunk.data()), n);
    if (hungUp) break;
  }
  takeAnswers(got, answers);
  typedAhead += got;
  answerLate = true;
  return answers;
}

std::size_t NcursesTerminal::Impl::dropLateAnswer(std::span<std::uint8_t> bytes) {
  std::string view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string answers;
  if (takeAnswers(view, answers)) answerLate = false;
  if (answers.empty()) return bytes.size();
  std::copy(view.begin(), view.end(), bytes.begin());
  return view.size();
}

PictureRoom NcursesTerminal::Impl::pictureRoom() {
  winsize size{};
  const bool sized = ::ioctl(outFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0;
  const bool pixelsSaid = sized && size.ws_xpixel >= size.ws_col && size.ws_ypixel >= size.ws_row;
  if (!room) {
    const auto variable = [](const char* name) -> std::string_view {
      const char* value = std::getenv(name);
      return value == nullptr ? "" : value;
    };
    const TerminalNames names{.term = variable("TERM"),
                              .colorTerm = variable("COLORTERM"),
                              .termProgram = variable("TERM_PROGRAM"),
                              .lcTerminal = variable("LC_TERMINAL"),
                              .tmux = !variable("TMUX").empty(),
                              .kittyWindow = !variable("KITTY_WINDOW_ID").empty()};
    const ProtocolGuess guess = guessProtocol(names);
    PictureRoom chosen;
    chosen.protocol = guess.protocol;
    // A terminal settled as one that answers nothing useful is not asked.
    const bool asked = guess.open || guess.protocol != PictureProtocol::Symbols;
    std::string queries;
    if (guess.open || guess.protocol == PictureProtocol::Sixels) queries += ASK_GRAPHIC_LIMIT;
    if (asked && !pixelsSaid) queries += ASK_CELL_SIZE;
    if (guess.open || !queries.empty()) {
      const std::string answers = ask(queries);
      if (guess.open && answerHasSixels(answers)) chosen.protocol = PictureProtocol::Sixels;
      if (const auto limit = answerGraphicLimit(answers);
          limit && chosen.protocol == PictureProtocol::Sixels) {
        chosen.graphicWidth = limit->width;
        chosen.graphicHeight = limit->height;
      }
      if (const auto cell = answerCellSize(answers)) {
        chosen.cellWidth = cell->width;
        chosen.cellHeight = cell->height;
      }
    }
    chosen.colours = colourDepth(names, COLORS);
    chosen.utf8 = utf8;
    room = chosen;
  }
  PictureRoom now = *room;
  // The window's size may change between pictures, and while one shows.
  if (sized) {
    now.columns = size.ws_col;
    now.rows = size.ws_row;
  } else {
    now.columns = getmaxx(stdscr);
    now.rows = getmaxy(stdscr);
  }
  if (pixelsSaid) {
    now.cellWidth = size.ws_xpixel / size.ws_col;
    now.cellHeight = size.ws_ypixel / size.ws_row;
  }
  lastRoom = now;
  return now;
}

void NcursesTerminal::Impl::redrawPicture() {
  const std::string drawing = redraw(pictureRoom());
  emit(PICTURE_GONE);
  emit(PICTURE_BACKDROP);
  emit(drawing);
  emit("\x1b[0m");
}

NcursesTerminal::NcursesTerminal(Key, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

NcursesTerminal::~NcursesTerminal() = default;

std::unique_ptr<NcursesTerminal> NcursesTerminal::open(std::string& why) {
  if (signalState.wakeFd >= 0) {
    why = "the terminal is already in use";
    return nullptr;
  }
  const char* termEnv = std::getenv("TERM");
  if (termEnv == nullptr || *termEnv == '\0') {
    why = "TERM is not set";
    return nullptr;
  }
  const std::string term = termEnv;

  auto impl = std::make_unique<Impl>();
  Impl& t = *impl;
  if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) {
    // A pipe or a file takes one of the streams: draw on the controlling terminal, as pagers do.
    t.tty = base::UniqueFd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (t.tty.get() < 0) {
      why = std::string("no terminal to draw on (/dev/tty: ") + std::strerror(errno) + ")";
      return nullptr;
    }
    t.ttyOut.reset(::fdopen(::fcntl(t.tty.get(), F_DUPFD_CLOEXEC, 0), "w"));
    t.ttyIn.reset(::fdopen(::fcntl(t.tty.get(), F_DUPFD_CLOEXEC, 0), "r"));
    if (!t.ttyOut || !t.ttyIn) {
      why = std::string("cannot use /dev/tty: ") + std::strerror(errno);
      return nullptr;
    }
    t.outFd = t.ttyInFd = t.tty.get();
  }

  // Probe the description before newterm, which would draw on the terminal.
  int status = 0;
  if (setupterm(term.c_str(), t.outFd, &status) != OK) {
    why = status == -1 ? "no terminal description database was found"
                       : "the terminal type " + term + " is unknown";
    return nullptr;
  }
  const bool addressable = !capability("cup").empty();
  const bool hasMouseKey = !capability("kmous").empty();
  del_curterm(cur_term);
  if (!addressable) {
    why = "the terminal type " + term + " cannot place the cursor";
    return nullptr;
  }

  std::array<int, 2> pipeFds{};
  if (::pipe2(pipeFds.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
    why = std::string("cannot create a pipe: ") + std::strerror(errno);
    return nullptr;
  }
  t.wakeRead = base::UniqueFd(pipeFds[0]);
  t.wakeWrite = base::UniqueFd(pipeFds[1]);
  if (::tcgetattr(t.outFd, &signalState.savedTermios) != 0) {
    why = std::string("cannot read the terminal settings: ") + std::strerror(errno);
    return nullptr;
  }
  if (const char* name = ::ttyname(t.ttyInFd); name != nullptr) {
    t.input = base::UniqueFd(::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  }
  t.inputNonBlocking = t.input.get() >= 0;
  t.inputFd = t.inputNonBlocking ? t.input.get() : t.ttyInFd;
  t.utf8 = isUtf8Codeset();
  t.mouse = reportsMouse(term, hasMouseKey);
  const char* tmux = std::getenv("TMUX");
  t.inTmux = (tmux != nullptr && *tmux != '\0') || term.starts_with("tmux");

  std::fflush(stdout);
  t.screen = t.ttyOut ? newterm(term.c_str(), t.ttyOut.get(), t.ttyIn.get())
                      : newterm(term.c_str(), stdout, stdin);
  if (t.screen == nullptr) {
    why = "the terminal type " + term + " cannot be driven";
    return nullptr;
  }
  set_term(t.screen);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  // Input is read straight from the descriptor; ncurses must not stop drawing to look for it.
  typeahead(-1);
  t.colourMode = chooseColourMode();
  t.moveTo = capability("cup");
  // A terminal that scrolls once its last cell is written is left to ncurses, which knows how to
  // fill that cell; so is one that sets colours only the old way.
  const bool lastCellScrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  const bool coloursSet = t.colourMode == ColourMode::Monochrome ||
                          (!capability("setaf").empty() && !capability("setab").empty());
  t.writes = !lastCellScrolls && coloursSet;
  if (t.writes) t.glyphs = glyphTable(t.utf8);
  t.styles = prepareStyles(t.colourMode, !t.writes);
  t.setCursorVisible(false);
  // Until its screen has been suspended once, ncurses writes out every cursor movement on its own:
  // a frame took a write per row. Suspended here, before anything has been drawn, and resumed by
  // the first drawing below, each frame leaves in one write.
  endwin();

  std::string reset(PASTE_OFF);
  if (t.mouse) reset += MOUSE_OFF;
  reset += META_OFF;
  reset += capability("sgr0") + capability("cnorm") + capability("rmcup");
  reset += PLAIN_MODES;
  signalState.resetLength = std::min(reset.size(), signalState.reset.size());
  std::copy_n(reset.begin(), signalState.resetLength, signalState.reset.begin());
  signalState.ttyFd = t.outFd;
  signalState.breakSignal = 0;
  signalState.resized = 0;
  signalState.continued = 0;
  signalState.wakeFd = t.wakeWrite.get();

  // After newterm, which puts its own handlers in place of the defaults.
  t.alternateStack.emplace();
  // No restart: a read that waits is cut short, and the reader looks for the break.
  for (int sig : BREAK_SIGNALS) install(sig, onBreak, 0);
  install(SIGWINCH, onResize, SA_RESTART);
  // In place of ncurses's own, which left quire's modes on in the shell; not where the shell
  // ignores stops.
  if (struct sigaction found{};
      ::sigaction(SIGTSTP, nullptr, &found) == 0 && found.sa_handler != SIG_IGN) {
    install(SIGTSTP, onStop, SA_RESTART);
  }
  for (int sig : CRASH_SIGNALS) install(sig, onCrash, SA_RESETHAND | SA_ONSTACK);

  signalState.resized = 1;  // newterm may have trusted LINES and COLUMNS
  t.serviceResize();
  t.draw();
  t.startModes();
  if (t.tooSmall()) t.emit(ASK_FOR_80X25);
  return std::make_unique<NcursesTerminal>(Key{}, std::move(impl));
}

void NcursesTerminal::present(const CellBytes& cells, CursorPlace cursor, int spareRow) {
  Impl& t = *impl_;
  t.latest = cells;
  t.latestCursor = cursor;
  t.latestSpareRow = spareRow;
  t.haveLatest = true;
  if (t.released || t.pictureShown) return;
  t.serviceResize();
  t.draw();
}

std::size_t NcursesTerminal::read(std::span<std::uint8_t> buffer, int timeoutMs) {
  return readOrWake(buffer, timeoutMs, -1);
}

std::size_t NcursesTerminal::readOrWake(std::span<std::uint8_t> buffer, int timeoutMs, int source) {
  Impl& t = *impl_;
  if (buffer.empty()) return 0;
  if (!t.typedAhead.empty()) {
    const std::size_t n = std::min(buffer.size(), t.typedAhead.size());
    std::copy_n(t.typedAhead.begin(), n, buffer.begin());
    t.typedAhead.erase(0, n);
    return n;
  }
  std::optional<Clock::time_point> deadline;
  if (timeoutMs >= 0) deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (signalState.breakSignal != 0) return 0;
    if (signalState.continued != 0) {
      signalState.continued = 0;
      if (!t.released) {
        // The terminal is the shell's since the stop: taken back as after a child program.
        endwin();
        t.released = true;
        reclaim();
      }
    }
    if (!t.released && t.serviceResize()) {
      if (t.pictureShown) {
        t.redrawPicture();
      } else {
        t.draw();
      }
    }

    int wait = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    // A negative descriptor is passed over by poll.
    std::array<pollfd, 3> fds = {
        {{t.inputFd, POLLIN, 0}, {t.wakeRead.get(), POLLIN, 0}, {source, POLLIN, 0}}};
    const int ready = ::poll(fds.data(), fds.size(), wait);
    if (ready < 0 && errno != EINTR) return 0;
    if (ready > 0) {
      if ((fds[1].revents & POLLIN) != 0) {
        std::array<char, 64> drain{};
        while (::read(t.wakeRead.get(), drain.data(), drain.size()) > 0) {
        }
      }
      bool hungUp =
          (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (fds[0].revents & POLLIN) == 0;
      std::size_t got = 0;
      if ((fds[0].revents & POLLIN) != 0) got = t.readWaiting(buffer, hungUp);
      if (t.answerLate && got > 0) got = t.dropLateAnswer(buffer.first(got));
      if (hungUp) {
        // The terminal is gone: end as a hangup would, rather than spin on it.
        signalState.breakSignal = SIGHUP;
        return 0;
      }
      // While the notice shows, keys would act on a screen nobody sees.
      if (got > 0 && !t.tooSmall()) return got;
      if (fds[2].revents != 0) return 0;
    }
    if (ready == 0 || (deadline && Clock::now() >= *deadline)) return 0;
  }
}

int NcursesTerminal::breakSignal() const {
  return signalState.breakSignal;
}

bool NcursesTerminal::hasMouse() const {
  return impl_->mouse;
}

void NcursesTerminal::setMouseReporting(bool on) {
  Impl& t = *impl_;
  if (!t.mouse || on == t.mouseReporting) return;
  t.mouseReporting = on;
  // Released, the terminal is the child's: reclaim starts the modes as they are now.
  if (!t.released) t.emit(on ? MOUSE_ON : MOUSE_OFF);
}

int NcursesTerminal::screenRowAt(int terminalRow) const {
  const int leftOut = impl_->leftOut;
  const int row = terminalRow + (leftOut != 0 && terminalRow >= leftOut ? 1 : 0);
  return row >= 1 && row <= SCREEN_ROWS ? row : 0;
}

bool NcursesTerminal::utf8() const {
  return impl_->utf8;
}

void NcursesTerminal::bell() {
  beep();
}

void NcursesTerminal::release() {
  Impl& t = *impl_;
  if (t.released) return;
  t.handOver();
  t.stopModes();
  def_prog_mode();
  endwin();
  // The program starts on a blank screen of its own, not under what the shell showed.
  t.emit(capability("clear"));
  t.released = true;
}

void NcursesTerminal::reclaim() {
  Impl& t = *impl_;
  if (!t.released) return;
  reset_prog_mode();
  // Whatever the program left on: application keys, other mouse modes, a hidden cursor, and the
  // modes ncurses takes for granted (autowrap, no origin mode).
  t.emit(PLAIN_MODES);
  t.emit(KEYS_NORMAL);
  if (t.mouse) t.emit(ANY_MOUSE_OFF);
  t.startModes();
  clearok(curscr, TRUE);
  t.shown.reset();
  t.noticeShown = false;
  t.cursorVisible = -1;
  t.released = false;
  signalState.resized = 1;  // the size may have changed while the child had the terminal
}

PictureRoom NcursesTerminal::pictureRoom() {
  return impl_->pictureRoom();
}

void NcursesTerminal::showPicture(std::string_view drawing, const PictureDrawer& redraw) {
  Impl& t = *impl_;
  // ncurses must believe what the terminal does: plain colours, the cursor hidden.
  t.handOver();
  vidattr(A_NORMAL);
  t.setCursorVisible(false);
  doupdate();
  t.emit(PICTURE_BACKDROP);
  t.emit(drawing);
  t.emit("\x1b[0m");
  t.pictureShown = true;
  t.redraw = redraw;
  // The window may have changed while the drawing was made for it.
  const PictureRoom drawnFor = t.lastRoom;
  const PictureRoom now = t.pictureRoom();
  if (now.columns != drawnFor.columns || now.rows != drawnFor.rows ||
      now.cellWidth != drawnFor.cellWidth || now.cellHeight != drawnFor.cellHeight) {
    signalState.resized = 1;
  }
}

void NcursesTerminal::endPicture() {
  Impl& t = *impl_;
  if (!t.pictureShown) return;
  t.emit(PICTURE_GONE);
  t.pictureShown = false;
  t.redraw = nullptr;
  clearok(curscr, TRUE);
  t.shown.reset();
  t.noticeShown = false;
  t.cursorVisible = -1;
  signalState.resized = 1;  // the window may have changed while the picture showed
}

void NcursesTerminal::farewell(std::span<const std::string_view> lines) {
  std::string& text = impl_->farewell;
  text.clear();
  if (lines.empty()) return;
  // Light red: the bright colour where the terminal has sixteen, else bold red; then a reset.
  text = COLORS >= 16 ? "\x1b[0;91m" : "\x1b[0;1;31m";
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  text += "\x1b[0m";
}

}  // namespace quire::terminal
