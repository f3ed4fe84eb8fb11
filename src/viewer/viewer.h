#pragma once
// Opening a chapter and reading it on the full screen.
#include <cstdint>
#include <string_view>

#include "toolkit/toolkit.h"
#include "viewer/line_window.h"

namespace quire::viewer {

class Viewer {
 public:
  Viewer(toolkit::Toolkit& toolkit, LineWindow& window) : toolkit_(toolkit), window_(window) {}

  // Returns when the reader has left the chapter. A name that cannot be opened returns at once.
  void openChapter(std::string_view fileName);

  std::int16_t currentChapter = 0;

 private:
  toolkit::Toolkit& toolkit_;
  LineWindow& window_;
};

}  // namespace quire::viewer
