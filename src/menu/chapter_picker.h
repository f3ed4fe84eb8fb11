#pragma once
// Choosing one entry of the chapter list: whole in a selection box for up to 12 entries, as a
// scrolling list of 13 rows for longer books.
#include <cstdint>

#include "book/book_config.h"
#include "toolkit/toolkit.h"

namespace quire::menu {

class ChapterPicker {
 public:
  static constexpr int LIST_ROWS = 13;

  ChapterPicker(toolkit::Toolkit& toolkit, book::BookConfig& book)
      : toolkit_(toolkit), book_(book) {}

  // Leaves the highlighted entry in menuSelection and Enter or Esc (or, after a short list, the
  // key that ended it) in currentKey.
  void chapterPicker();

 private:
  void longList();
  void drawList(std::int16_t topEntry);
  toolkit::Toolkit& toolkit_;
  book::BookConfig& book_;
};

}  // namespace quire::menu
