#pragma once
// The book's configuration file: read into a BookConfig, and written back from one.
#include <string>
#include <string_view>

#include "book/book_config.h"

namespace quire::book {

class BookFile {
 public:
  // Reads the book named fileName, found on disk as a DOS name would be, into book. False, with
  // book untouched, when it cannot be opened; any text it holds reads as some book.
  [[nodiscard]] bool read(std::string_view fileName, BookConfig& book);
  // Writes book over the file it was read from, whole or not at all, when it keeps the reader's
  // place. A book gone, not a regular file or not writable is left alone, silently.
  void write(const BookConfig& book) const;
  // The file read, as found on disk; after a failed read, the one that was looked for.
  [[nodiscard]] const std::string& path() const { return path_; }

  // The book as write() writes it.
  [[nodiscard]] static std::string text(const BookConfig& book);

 private:
  std::string path_;
};

}  // namespace quire::book
