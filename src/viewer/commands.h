#pragma once
// The viewer's keys as one table: what each does, in the order the loop tries them, and what the
// help box says of it.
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

// What a command works on, and what it leaves for the rows after it: they see the key it leaves
// in toolkit.input.currentKey, so a command may hand on another key or none.
struct CommandContext {
  Viewer& viewer;
  toolkit::Toolkit& toolkit;
  LineWindow& window;
  // currentKey is the scan code that followed an extended key's 0.
  bool extended = false;
  // The chapter closes now: no later row runs.
  bool leave = false;
};

// The codes a row answers.
struct CommandKey {
  enum class Source : std::uint8_t {
    Typed,   // a key's own code
    Scan,    // an extended key's scan code
    Either,  // the code, whichever way it came
  };
  Source source;
  terminal::KeyCode first;
  terminal::KeyCode last;

  static constexpr CommandKey typed(terminal::KeyCode key) { return {Source::Typed, key, key}; }
  static constexpr CommandKey scan(terminal::KeyCode key) { return {Source::Scan, key, key}; }
  static constexpr CommandKey everyScan() { return {Source::Scan, 0, 255}; }
  static constexpr CommandKey either(terminal::KeyCode from, terminal::KeyCode to) {
    return {Source::Either, from, to};
  }

  [[nodiscard]] constexpr bool answers(terminal::KeyCode key, bool extended) const {
    if (key < first || key > last) return false;
    return source == Source::Either || (source == Source::Scan) == extended;
  }
};

// Where a command is named in the help box: a message line, and the column there from 0.
struct HelpText {
  int line = 0;  // 0: not named
  int column = 0;
  std::string_view text;
};

struct Command {
  using Run = void (*)(CommandContext&);
  constexpr Command(CommandKey k, Run r, HelpText h = {}) : key(k), run(r), help(h) {}

  CommandKey key;
  // Null for a key the loop acts on itself.
  Run run;
  HelpText help;
};

// In the order the loop tries them.
std::span<const Command> viewerCommands();
// Runs each row that answers the key as the rows before it left it, until one leaves.
void runCommands(CommandContext& context);

}  // namespace quire::viewer
