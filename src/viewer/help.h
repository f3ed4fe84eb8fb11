#pragma once
// The help box of the viewer's keys, under the book's title; the lines that name a command come
// from its row of the command table.

#include <string>

namespace quire::toolkit {
class Toolkit;
}
namespace quire::book {
struct BookConfig;
}

namespace quire::viewer {

class LineWindow;

// The help line that names the colours bold and underline show in, in Linux text, on the
// chapter's text colour and background.
[[nodiscard]] std::string linuxTextHelpLine(int textFg, int textBg);

class HelpScreen {
 public:
  HelpScreen(toolkit::Toolkit& toolkit, LineWindow& window, const book::BookConfig& book)
      : toolkit_(toolkit), window_(window), book_(book) {}

  // F1 and J; returns with KEY_NONE.
  void showHelp();

 private:
  void fillLines();

  toolkit::Toolkit& toolkit_;
  LineWindow& window_;
  const book::BookConfig& book_;
};

}  // namespace quire::viewer
