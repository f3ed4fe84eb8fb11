#include "viewer/control_keys.h"

#include "viewer/viewer.h"

namespace quire::viewer {

namespace {
using terminal::controlKey;
using terminal::Key;

// The second key of a pair, upper-cased; keys typed ahead of it are dropped.
Key readSecondKey(CommandContext& c) {
  toolkit::Input& input = c.toolkit.input;
  input.flushInput();
  input.currentKey = terminal::upperCased(c.toolkit.console.readKey());
  return input.currentKey;
}

// The letter, with Ctrl or without.
bool isLetter(Key key, char letter) {
  return key == Key::character(static_cast<terminal::KeyCode>(letter)) || key == controlKey(letter);
}
}  // namespace

void ctrlKPrefix(CommandContext& c) {
  const Key key = readSecondKey(c);
  if (isLetter(key, 'X')) {
    c.toolkit.input.currentKey = terminal::KEY_ESC;
  } else if (key == controlKey('Q')) {
    ctrlQPrefix(c);
  } else {
    runSecondKey(c);
  }
}

void ctrlQPrefix(CommandContext& c) {
  const Key key = readSecondKey(c);
  if (isLetter(key, 'R')) {
    asExtended<terminal::SCAN_HOME>(c);
  } else if (isLetter(key, 'C')) {
    asExtended<terminal::SCAN_END>(c);
  } else if (isLetter(key, 'F')) {
    c.viewer.finder.findInChapter();
  } else {
    runSecondKey(c);
  }
}

}  // namespace quire::viewer
