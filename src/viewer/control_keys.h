#pragma once
// Control keys that stand for extended keys, and the two-key commands after Ctrl-K and Ctrl-Q.
#include "terminal/key_codes.h"
#include "toolkit/toolkit.h"
#include "viewer/commands.h"

namespace quire::viewer {

template <terminal::KeyCode SCAN>
void asExtended(CommandContext& c) {
  c.toolkit.input.currentKey = terminal::Key::scan(SCAN);
  runCommands(c);
}

// Ctrl-K X (or Ctrl-X) leaves the chapter; Ctrl-K Ctrl-Q is Ctrl-Q; Ctrl-K and any other key is
// that key, as runSecondKey takes it.
void ctrlKPrefix(CommandContext& c);
// Ctrl-Q R (or Ctrl-R) is Home, C (or Ctrl-C) is End, F (or Ctrl-F) searches; Ctrl-Q and any
// other key is that key, as runSecondKey takes it.
void ctrlQPrefix(CommandContext& c);

}  // namespace quire::viewer
