#pragma once
// A book that no author wrote: files the reader named, or the files of a folder without a book,
// listed by name and only ever read.
#include <cstddef>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "book/book_config.h"

namespace quire::book {

// The menu holds this many files and the QUIT entry after them.
inline constexpr std::size_t MAX_LISTED_FILES = MAX_CHAPTERS - 1;

// What a folder holds for quire.
struct FolderContents {
  // Its book file, book.cfg in any letter case (the name in that case itself preferred); "" when
  // it has none.
  std::string book;
  // Its regular files by name, in byte order, the first MAX_LISTED_FILES of them: no hidden file
  // (a name starting with "."), no folder, device, FIFO, socket or symbolic link.
  std::vector<std::string> files;
  std::size_t fileCount = 0;  // how many such files it holds in all
  std::error_code error;      // it could not be read
};

// Looks over the folder's names once, keeping at most MAX_LISTED_FILES + 1 of them.
[[nodiscard]] FolderContents readFolder(const std::string& folder);

// Makes book a book of these files, in the order given, a file named twice listed where it was
// first: each entry's title is the file's name (its last part, or the whole path where the files
// lie in more than one folder) made safe to show and cut to 35 characters, and the header names
// how many files there are and where. Returns how many files were left out past
// MAX_LISTED_FILES.
std::size_t makeListBook(std::span<const std::string> paths, BookConfig& book);

}  // namespace quire::book
