#pragma once
// The book's configuration file: read into a BookConfig, and written back from one.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/break_check.h"
#include "base/file_error.h"
#include "base/file_replacer.h"
#include "book/book_config.h"
#include "text/utf8.h"

namespace quire::book {

// What a line of the book file is read as.
enum class BookField : std::uint8_t {
  Notice,
  BookTitle,
  Colour,
  Header,
  Sound,
  ChapterTitle,
  ChapterFile,
  Resume,
  LastChapter,
  ResumeLine,
};

// One line as the reader took it, for a tool that checks books.
struct BookLine {
  int number = 0;  // in the file, from 1
  BookField field = BookField::Notice;
  std::string_view cells;      // the whole line (up to 255 characters), as code page 437 cells
  std::size_t kept = 0;        // how many of them the book keeps
  bool wellFormed = true;      // a number line holds one number and nothing else
  std::string_view ending;     // its line end: "\r\n", "\r", "\n", or empty at the end of the file
  bool present = true;         // false past the end of the text, where fields read as empty or 0
  std::uint64_t standIns = 0;  // characters without a glyph and bytes that are no UTF-8
  std::string_view bytes;      // the line as the file holds it (up to 1024 bytes)
};

class BookFile {
 public:
  // breaks, when given, is asked while a book is read: a book file may be of any size.
  explicit BookFile(const base::BreakCheck* breaks = nullptr) : breaks_(breaks) {}

  using LineSeen = std::function<void(const BookLine&)>;

  // What write() did.
  enum class WriteBack {
    Written,
    NotAsked,  // the book keeps no place, or none was read
    Kept,      // read-only, or gone: left alone, as a book expects
    Replaced,  // its name names another file now: nothing written
    Failed,
  };

  // Reads the book named fileName, found on disk as a DOS name would be, into book. Any text it
  // holds reads as some book; one that cannot be opened, or read to its end, fails, with book
  // untouched and nothing to write back. Each line the reader takes is shown to seen, when given.
  [[nodiscard]] base::FileError read(std::string_view fileName, BookConfig& book,
                                     const LineSeen& seen = {});
  // Writes book over the file it was read from, whole or not at all, when it keeps the reader's
  // place and canWriteBack().
  WriteBack write(const BookConfig& book);
  // After a write: the book's extended attributes that the file written lacks (see FileReplacer).
  [[nodiscard]] const std::vector<std::string>& attributesLost() const { return lost_; }
  // After a write that Failed: why.
  [[nodiscard]] const std::string& writeError() const { return writeError_; }
  // Whether the book read may be written back: it is still the file read, and neither its mode
  // nor its folder's is without the owner's write bit, for any user (root too); and this process
  // may write it.
  [[nodiscard]] bool canWriteBack() const;
  // Whether the file read is still there as read but may not be written back: a reader's place in
  // it is kept elsewhere.
  [[nodiscard]] bool readOnly() const;
  // The file read, as found on disk; after a failed read, the one that was looked for.
  [[nodiscard]] const std::string& path() const { return path_; }
  // How the file read was written; it is written back the same way.
  [[nodiscard]] text::TextEncoding encoding() const { return encoding_; }

  // The book as write() writes it.
  [[nodiscard]] std::string text(const BookConfig& book) const;
  // Whether saved, read again, would be taken for the other encoding (and so never written).
  [[nodiscard]] bool readsOtherwise(std::string_view saved) const;

 private:
  std::string path_;
  const base::BreakCheck* breaks_;
  std::optional<base::HeldFile> held_;  // the file read, from the read on
  text::TextEncoding encoding_ = text::TextEncoding::Cp437;
  std::vector<std::string> lost_;
  std::string writeError_;
  // The UTF-8 text of lines that hold characters without a glyph, by their cells, so that they
  // are written back as the author wrote them.
  std::vector<std::pair<std::string, std::string>> originals_;
  [[nodiscard]] std::string encoded(std::string_view cells) const;
};

}  // namespace quire::book
