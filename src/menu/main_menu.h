#pragma once
// One pass of the book's menu: the resume offer, the header box, the chapter picker, the quit
// question, and the chosen chapter.
#include "book/book_config.h"
#include "menu/chapter_picker.h"
#include "toolkit/toolkit.h"
#include "viewer/viewer.h"

namespace quire::menu {

enum class MenuResult { Continue, Quit };

class MainMenu {
 public:
  MainMenu(toolkit::Toolkit& toolkit, book::BookConfig& book, viewer::Viewer& viewer)
      : toolkit_(toolkit), book_(book), viewer_(viewer), picker(toolkit, book) {}

  // Quit when the reader chose to leave; the caller then ends the program.
  MenuResult mainMenu();

 private:
  [[nodiscard]] std::string_view fileNameOf(int entry) const;
  toolkit::Toolkit& toolkit_;
  book::BookConfig& book_;
  viewer::Viewer& viewer_;

 public:
  ChapterPicker picker;
};

}  // namespace quire::menu
