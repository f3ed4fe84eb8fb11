#pragma once
// Finding a phrase in the open chapter, the matches shown one by one in context.
#include <cstdint>

namespace quire::toolkit {
class Toolkit;
}
namespace quire::shell {
struct BookConfig;
}

namespace quire::viewer {

class LineWindow;
class Viewer;

class Finder {
 public:
  Finder(Viewer& viewer, toolkit::Toolkit& toolkit, LineWindow& window, shell::BookConfig& book)
      : viewer_(viewer), toolkit_(toolkit), window_(window), book_(book) {}

  // The viewer's S command.
  void findInChapter();
  // Asks for the phrase and leaves it upper-cased in answer.
  void askSearchPhrase();
  // Scans the open chapter from its first line for the phrase in answer, showing each match,
  // until the reader stops at one or nothing further matches.
  void findNext();

 private:
  Viewer& viewer_;
  toolkit::Toolkit& toolkit_;
  LineWindow& window_;
  shell::BookConfig& book_;
};

}  // namespace quire::viewer
