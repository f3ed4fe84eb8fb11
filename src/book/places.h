#pragma once
// Where this user stopped in books that cannot keep the place themselves (read-only, installed
// for every user): one file for all of them, in the user's state folder.
#include <chrono>
#include <cstddef>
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
// of any other form is never read as a place, and is left as it is when the file is written. The
// file is never read or written through a symbolic link, and one over MAX_FILE_BYTES is left as it
// is: neither is a file quire wrote.
class Places {
 public:
  // Far beyond a line for every book a user reads: 16 MiB.
  static constexpr std::size_t MAX_FILE_BYTES = std::size_t{16} << 20U;
  // How long a keep waits for another quire's keep that has changed nothing meanwhile.
  static constexpr std::chrono::milliseconds LOCK_WAIT{5000};

  // file: "" when the user has no state folder, and nothing is ever kept.
  explicit Places(std::string file, std::chrono::milliseconds lockWait = LOCK_WAIT)
      : file_(std::move(file)), lockWait_(lockWait) {}

  // The place kept for the book (an absolute path); none when the file is missing, unreadable,
  // or holds no line for it.
  [[nodiscard]] std::optional<Place> find(std::string_view book) const;
  // Keeps the place for the book in place of the one kept before, through a file written whole or
  // not at all, every other line as it was; the folders above it are made as needed. The whole
  // read and write is done holding the lock file NAME.lock beside it, so that quire processes
  // ending together each keep theirs. False, the file as it was, when it cannot be kept; why then
  // says so, or is empty where there is nothing to say (no state folder, a path that cannot stand
  // on one line).
  [[nodiscard]] bool keep(std::string_view book, Place place, std::string& why) const;

  [[nodiscard]] const std::string& file() const { return file_; }

 private:
  std::string file_;
  std::chrono::milliseconds lockWait_;
};

}  // namespace quire::book
