#include "viewer/control_keys.h"

#include "viewer/viewer.h"

namespace quire::viewer {

namespace {
using terminal::controlKey;

// The second key of a pair, upper-cased; keys typed ahead of it are dropped.
terminal::KeyCode readSecondKey(CommandContext& c) {
  toolkit::Input& input = c.toolkit.input;
  input.flushInput();
  input.currentKey = terminal::upperCased(c.toolkit.console.readKey());
  return input.currentKey;
}

// The letter, with Ctrl or without.
bool isLetter(terminal::KeyCode key, char letter) {
  return key == static_cast<terminal::KeyCode>(letter) || key == controlKey(letter);
}
}  // namespace

void readScanCode(CommandContext& c) {
  c.toolkit.input.currentKey = c.toolkit.console.readKey();
  c.extended = true;
}

void ctrlKPrefix(CommandContext& c) {
  if (isLetter(readSecondKey(c), 'X')) c.toolkit.input.currentKey = terminal::KEY_ESC;
}

void ctrlQPrefix(CommandContext& c) {
  const terminal::KeyCode key = readSecondKey(c);
  if (isLetter(key, 'R')) {
    asExtended<terminal::SCAN_HOME>(c);
  } else if (isLetter(key, 'C')) {
    asExtended<terminal::SCAN_END>(c);
  } else if (isLetter(key, 'F')) {
    c.viewer.finder.findInChapter();
  }
}

}  // namespace quire::viewer
