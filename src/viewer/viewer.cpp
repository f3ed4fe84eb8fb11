#include "viewer/viewer.h"

#include "platform/dos_names.h"

namespace quire::viewer {

void Viewer::openChapter(std::string_view fileName) {
  if (fileName.empty()) return;
  if (!window_.chapterFile.open(platform::resolveDosName(fileName))) {
    (void)window_.chapterFile.ioResult();
    return;
  }
  window_.lineSlots = std::make_unique<LineSlots>();
  window_.showWhileLoading = true;
  window_.loadFromStart();
  toolkit_.input.waitForKey();
  window_.chapterFile.close();
  window_.lineSlots.reset();
}

}  // namespace quire::viewer
