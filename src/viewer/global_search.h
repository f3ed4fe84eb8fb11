#pragma once
// Searching every chapter of the book for a phrase, in menu order.
#include <cstdint>
#include <optional>

#include "viewer/compressed_search.h"

namespace quire::toolkit {
class Toolkit;
}
namespace quire::book {
struct BookConfig;
}
namespace quire::launcher {
class Launcher;
}
namespace quire::text {
class TextFile;
class StretchReaders;
}  // namespace quire::text

namespace quire::viewer {

class LineWindow;
class Viewer;
class PhraseMatcher;

// Reads the open file to its end, as the line window would; whether a line matched.
bool fileHolds(text::TextFile& file, const PhraseMatcher& matcher);
// The same for a chapter, compressed or not, as the viewer would read it; nullopt when a break
// stopped the reading. With `stretches`, a text long enough to be split over them is read by all
// of them at once (a compressed one never is).
std::optional<bool> chapterHolds(text::TextFile& file, const PhraseMatcher& matcher,
                                 const Unpacking& unpacking,
                                 text::StretchReaders* stretches = nullptr);

class GlobalSearch {
 public:
  GlobalSearch(Viewer& viewer, toolkit::Toolkit& toolkit, LineWindow& window,
               book::BookConfig& book, launcher::Launcher& launcher)
      : viewer_(viewer), toolkit_(toolkit), window_(window), book_(book), launcher_(launcher) {}

  // The viewer's G command. Leaves Esc in currentKey unless the phrase was empty.
  void globalSearch();

 private:
  Viewer& viewer_;
  toolkit::Toolkit& toolkit_;
  LineWindow& window_;
  book::BookConfig& book_;
  launcher::Launcher& launcher_;
};

}  // namespace quire::viewer
