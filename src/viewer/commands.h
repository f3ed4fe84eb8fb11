#pragma once
// The viewer's keys as one table, each key once: what it does and what the help box says of it.
#include <cstdint>
#include <span>
#include <string_view>

#include "terminal/key_codes.h"

namespace quire::toolkit {
class Toolkit;
}

namespace quire::viewer {

class LineWindow;
class Viewer;

// What a command works on, and what it leaves: the loop goes on with the key a command leaves in
// toolkit.input.currentKey (Esc ends the chapter).
struct CommandContext {
  Viewer& viewer;
  toolkit::Toolkit& toolkit;
  LineWindow& window;
  // The chapter closes now.
  bool leave = false;
  // The key as it came, before the loop upper-cased it: n and N, g and G differ.
  terminal::Key typed = {};
};

// The keys a command answers: one key, or characters whose codes it takes whichever way they
// came, from an extended key with that scan code too (Alt-N is "1") once that key's own command
// has run, or left by it (a key typed during End's file work).
struct CommandKeys {
  terminal::Key first;
  terminal::KeyCode last;
  bool anyWay = false;

  constexpr CommandKeys(terminal::Key key)  // NOLINT(google-explicit-constructor): a key alone
      : first(key), last(key.code) {}
  static constexpr CommandKeys anyWayCodes(terminal::KeyCode from, terminal::KeyCode to) {
    return {terminal::Key::character(from), to, true};
  }

  [[nodiscard]] constexpr bool holds(terminal::Key key) const {
    return key.extended == first.extended && key.code >= first.code && key.code <= last;
  }
  [[nodiscard]] constexpr bool takesCode(terminal::KeyCode code) const {
    return anyWay && code >= first.code && code <= last;
  }

 private:
  constexpr CommandKeys(terminal::Key from, terminal::KeyCode to, bool any)
      : first(from), last(to), anyWay(any) {}
};

// Where a command is named in the help box: a message line, and the column there from 0.
struct HelpText {
  int line = 0;  // 0: not named
  int column = 0;
  std::string_view text;
};

struct Command {
  using Run = void (*)(CommandContext&);
  // An extended key's command comes before its colours are brought into range and onto the
  // text; a move of the page comes after.
  enum class Stage : std::uint8_t { BeforeColours, Move };

  constexpr Command(CommandKeys k, Run r, HelpText h = {}, Stage s = Stage::BeforeColours)
      : run(r), help(h), keys(k), stage(s) {}

  // Null for a key the loop acts on itself.
  Run run;
  HelpText help;
  CommandKeys keys;
  Stage stage;
};

std::span<const Command> viewerCommands();
// Runs the command of the key in currentKey, and what it hands on.
void runCommands(CommandContext& context);
// The key after Ctrl-K or Ctrl-Q that is neither's own: it acts when it is an extended key or
// has a command that takes its code any way.
void runSecondKey(CommandContext& context);

}  // namespace quire::viewer
