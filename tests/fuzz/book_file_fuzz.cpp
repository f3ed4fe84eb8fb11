// The book file: whatever it holds, reading it leaves a chapter list that ends as the menu needs,
// as wide as its widest title, and saving, reading back and saving again gives the same text, so a
// book saved on every exit never drifts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "book/book_config.h"
#include "book/book_file.h"
#include "fuzz_check.h"
#include "support/doubles.h"
#include "support/scenario.h"

namespace {

using quire::fuzz::check;
namespace book = quire::book;
namespace qt = quire::testing;

void checkChapters(const book::BookConfig& config) {
  const int count = config.chapterCount;
  check(count >= 1 && count <= book::MAX_CHAPTERS, "a chapter count out of range");
  check(config.chapter(count).endsList(), "the list does not end with its last entry");
  std::size_t widest = 1;
  for (int n = 1; n <= book::MAX_CHAPTERS; ++n) {
    const book::ChapterEntry& entry = config.chapter(n);
    if (n < count) check(!entry.endsList(), "the list ends before its last entry");
    if (n > count) check(entry.title.empty() && entry.fileName.empty(), "an entry past the list");
    if (n <= count) widest = std::max(widest, entry.title.size());
  }
  check(config.titleWidth == widest, "the menu is not as wide as the widest title");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const qt::TempDir dir;
  const std::string path = dir.write("book.cfg", input);

  book::BookFile file;
  book::BookConfig first;
  check(!file.read(path, first).failed(), "a book there but not read");
  checkChapters(first);
  const std::string text = file.text(first);

  // Saving writes exactly that text, in place, and leaves nothing beside it; a book that keeps no
  // place is never written.
  const book::BookFile::WriteBack done = file.write(first);
  // Kept: saved, the book would have read in the other encoding.
  if (first.resumeEnabled && done == book::BookFile::WriteBack::Kept) {
    check(qt::slurp(path) == input, "a book kept as it was is not as it was");
    check(dir.entries() == 1, "keeping the book left a file beside it");
    return 0;
  }
  check(done == (first.resumeEnabled ? book::BookFile::WriteBack::Written
                                     : book::BookFile::WriteBack::NotAsked),
        "a book written back that keeps no place, or not written that keeps one");
  check(qt::slurp(path) == (first.resumeEnabled ? text : input), "the saved book is not its text");
  check(dir.entries() == 1, "saving left a file behind");

  if (!first.resumeEnabled) {
    if (file.readsOtherwise(text)) return 0;  // never saved, as a book that keeps its place
    dir.write("book.cfg", text);
  }
  book::BookFile again;
  book::BookConfig second;
  check(!again.read(path, second).failed(), "a saved book not read back");
  checkChapters(second);
  check(!second.listCut, "a list written back does not end");
  check(again.text(second) == text, "the book written back reads back otherwise");
  return 0;
}
