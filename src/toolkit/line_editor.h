#pragma once
// One line of typed text at a fixed place, with Backspace as the only editing key.
#include <cstdint>

#include "base/bounded_string.h"

namespace quire::toolkit {

class Toolkit;

class LineEditor {
 public:
  explicit LineEditor(Toolkit& toolkit) : toolkit_(toolkit) {}

  // The field's first cell is relative to the active window. Ends on Enter or Esc (or the left or
  // right button), with currentKey 13 or 27; the text comes back either way. Text pasted while
  // the field is open is typed into it as if each character were a key.
  base::BoundedString<255> editLine(int column, int row, std::int16_t maxLength);

 private:
  Toolkit& toolkit_;
};

}  // namespace quire::toolkit
