#pragma once
// One chapter on the full screen: 24 rows of text and the status row, moved by keys and mouse.
#include <cstdint>
#include <string_view>

#include "launcher/launcher.h"
#include "toolkit/toolkit.h"
#include "viewer/line_window.h"

namespace quire::viewer {

class Viewer {
 public:
  // resumePending belongs to the book; the viewer only reads it.
  Viewer(toolkit::Toolkit& toolkit, LineWindow& window, launcher::Launcher& launcher,
         const bool& resumePending)
      : toolkit_(toolkit), window_(window), launcher_(launcher), resumePending_(resumePending) {}

  // Launches, reports or views the chapter; returns when the reader has left it.
  void openChapter(std::string_view fileName);
  void viewChapter();
  void seekToLine(bool enterLoop);
  void viewerLoop();
  void redrawPage();

  // The commands the loop dispatches; each leaves in currentKey the key the loop goes on with.
  void printChapter();
  void findInChapter();
  void globalSearch();
  void autoscroll();
  void showHelp();

  std::int16_t currentChapter = 0;

 private:
  void lineUp();
  void lineDown();
  void extendedKey();
  void closeChapter();

  toolkit::Toolkit& toolkit_;
  LineWindow& window_;
  launcher::Launcher& launcher_;
  const bool& resumePending_;
};

}  // namespace quire::viewer
