#pragma once
// What the book's configuration file holds, and what the program assumes when no book is read.
#include <array>
#include <cstdint>

#include "toolkit/bounded_string.h"

namespace quire::shell {

inline constexpr int MAX_CHAPTERS = 101;

struct ChapterEntry {
  toolkit::BoundedString<76> title;
  toolkit::BoundedString<255> fileName;
};

struct BookConfig {
  bool noticeOnExit = false;
  toolkit::BoundedString<76> bookTitle;
  bool resumeEnabled = false;
  bool resumePending = false;
  std::int16_t lastChapter = 1;
  std::int16_t chapterCount = 0;
  std::array<ChapterEntry, MAX_CHAPTERS> chapters{};
  bool configLoaded = false;
};

}  // namespace quire::shell
