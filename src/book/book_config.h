#pragma once
// What the book's configuration file holds, and what the program assumes when no book is read.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bounded_string.h"
#include "toolkit/screen_stack.h"

namespace quire::book {

inline constexpr int MAX_CHAPTERS = 101;

struct ChapterEntry {
  base::BoundedString<35> title;
  base::BoundedString<12> fileName;
  // The entry that ends the list: "QUIT" in its title and no file.
  [[nodiscard]] bool endsList() const {
    return title.view().find("QUIT") != std::string_view::npos && fileName.empty();
  }
};

struct BookConfig {
  bool noticeOnExit = false;
  base::BoundedString<76> bookTitle;
  std::array<base::BoundedString<76>, 3> headerLines{};
  std::array<ChapterEntry, MAX_CHAPTERS> chapters{};
  std::uint8_t chapterCount = 0;
  std::uint8_t titleWidth = 1;
  // The file's list did not end within the table or before the end of the file: the QUIT entry is
  // ours, and written back it would take the place of the author's text.
  bool listCut = false;
  // The colours and the sound as the file gives them and as they are written back; while the book
  // is read, the toolkit's own are the ones in use.
  toolkit::ColourScheme colours;
  bool soundOn = true;
  bool resumeEnabled = false;
  bool resumePending = false;
  std::uint8_t lastChapter = 1;
  // The chapter line the reader left at; while a chapter is read, the line window's is current.
  std::int32_t resumeLine = 0;
  bool configLoaded = false;
  // Where the book file lies, for chapters not found from the current folder; "" when that is the
  // current folder or no book is read.
  std::string folder;
  // A book made of files named on the command line or found in a folder: the file of each entry,
  // as given; such a book is only read, never written. Empty for an author's book.
  std::vector<std::string> listedFiles;
  [[nodiscard]] bool listed() const { return !listedFiles.empty(); }

  // Entries are numbered 1-101.
  ChapterEntry& chapter(int n) { return chapters[static_cast<std::size_t>(n - 1)]; }
  [[nodiscard]] const ChapterEntry& chapter(int n) const {
    return chapters[static_cast<std::size_t>(n - 1)];
  }
  // The file of entry n as the book names it; "" for none.
  [[nodiscard]] std::string_view chapterFile(int n) const {
    if (listed()) {
      return n >= 1 && static_cast<std::size_t>(n) <= listedFiles.size()
                 ? std::string_view(listedFiles[static_cast<std::size_t>(n - 1)])
                 : std::string_view{};
    }
    return n >= 1 && n <= MAX_CHAPTERS ? chapter(n).fileName.view() : std::string_view{};
  }
};

}  // namespace quire::book
