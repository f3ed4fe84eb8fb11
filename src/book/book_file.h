#pragma once
// The book's configuration file: read into a BookConfig, and written back from one.
#include <optional>
#include <string>
#include <string_view>

#include "book/book_config.h"
#include "platform/break_check.h"
#include "platform/file_replacer.h"

namespace quire::book {

class BookFile {
 public:
  // breaks, when given, is asked while a book is read: a book file may be of any size.
  explicit BookFile(const platform::BreakCheck* breaks = nullptr) : breaks_(breaks) {}

  // What write() did.
  enum class WriteBack {
    Written,
    NotAsked,  // the book keeps no place, or none was read
    Kept,      // read-only, or gone: left alone, as a book expects
    Replaced,  // its name names another file now: nothing written
    Failed,
  };

  // Reads the book named fileName, found on disk as a DOS name would be, into book. False, with
  // book untouched, when it cannot be opened; any text it holds reads as some book.
  [[nodiscard]] bool read(std::string_view fileName, BookConfig& book);
  // Writes book over the file it was read from, whole or not at all, when it keeps the reader's
  // place and canWriteBack().
  WriteBack write(const BookConfig& book) const;
  // Whether the book read may be written back: it is still the file read, and neither its mode
  // nor its folder's is without the owner's write bit, for any user (root too); and this process
  // may write it.
  [[nodiscard]] bool canWriteBack() const;
  // Whether the file read is still there as read but may not be written back: a reader's place in
  // it is kept elsewhere.
  [[nodiscard]] bool readOnly() const;
  // The file read, as found on disk; after a failed read, the one that was looked for.
  [[nodiscard]] const std::string& path() const { return path_; }

  // The book as write() writes it.
  [[nodiscard]] static std::string text(const BookConfig& book);

 private:
  std::string path_;
  const platform::BreakCheck* breaks_;
  std::optional<platform::HeldFile> held_;  // the file read, from the read on
};

}  // namespace quire::book
