#pragma once
// Where this user stopped in books that cannot keep the place themselves (read-only, installed
// for every user): one file for all of them, in the user's state folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quire::book {

// A reader's place: the menu entry and the chapter line, as a book file keeps them.
struct Place {
  std::uint8_t chapter = 1;
  std::int32_t line = 0;
  bool operator==(const Place&) const = default;
};

// The file holds one line per book: its absolute path, a tab, the chapter, a tab, the line. A line
// of any other form is never read as a place, and is left as it is when the file is written.
class Places {
 public:
  // file: "" when the user has no state folder, and nothing is ever kept.
  explicit Places(std::string file) : file_(std::move(file)) {}

  // The place kept for the book (an absolute path); none when the file is missing, unreadable,
  // or holds no line for it.
  [[nodiscard]] std::optional<Place> find(std::string_view book) const;
  // Keeps the place for the book in place of the one kept before, through a file written whole or
  // not at all; the folders above it are made as needed. False, the file as it was, when it cannot
  // be written or the path cannot stand on one line.
  [[nodiscard]] bool keep(std::string_view book, Place place) const;

  [[nodiscard]] const std::string& file() const { return file_; }

 private:
  std::string file_;
};

}  // namespace quire::book
