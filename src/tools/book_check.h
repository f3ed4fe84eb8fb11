#pragma once
// What an author's book would show a reader that is not what was meant: each problem as a
// finding at its file, line and column, found with the reader's own code (the book file's reader,
// the text reader and its UTF-8 rule, the DOS name rules, the viewer's cut, the codec and the
// launcher's kinds of chapter), so that the check cannot disagree with what quire shows.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "book/book_config.h"
#include "book/book_file.h"
#include "tools/findings.h"

namespace quire::tools {

struct BookSummary {
  int chapters = 0;  // entries before the one that ends the list
  int texts = 0;
  int programs = 0;
  int pictures = 0;
  std::uint64_t lines = 0;  // of the text chapters that can be read
  std::uint64_t words = 0;
  int searched = 0;  // the chapters a global search reads
  std::uint64_t searchedLines = 0;
};

// The characters without a glyph listed for one file; the rest are counted in one line.
inline constexpr std::size_t MAX_GLYPHLESS_LISTED = 10;

class BookCheck {
 public:
  // pathVariable is the PATH that programs would be looked for along.
  BookCheck(std::string_view bookPath, std::string_view pathVariable)
      : bookPath_(bookPath), path_(pathVariable) {}

  // Where the kernel's registered program formats are listed (a test gives its own).
  std::string binfmtRegistry = "/proc/sys/fs/binfmt_misc";
  // Notes on how the book is written that need no change (its LF line ends), as --summary gives.
  bool formNotes = false;

  // False when the book cannot be read at all (why is in error()).
  bool run();

  // After run(): every finding, sorted (see sortFindings).
  [[nodiscard]] const std::vector<Finding>& findings() const { return findings_; }
  // No error and no warning; notes may be there.
  [[nodiscard]] bool clean() const;
  [[nodiscard]] const BookSummary& summary() const { return summary_; }
  [[nodiscard]] const std::string& error() const { return error_; }
  // The summary as --summary prints it, one line each.
  [[nodiscard]] std::vector<std::string> summaryLines() const;

 private:
  struct Chapter {
    std::string name;
    int bookLine = 0;  // the line of the book that names it
    bool searched = false;
  };
  struct BookLines;  // what the read of the book file saw, for the checks made after it
  struct GlyphlessCount {
    std::size_t listed = 0;
    std::uint64_t more = 0;  // not listed, from the place below on
    std::uint64_t moreLine = 0;
    std::uint64_t moreColumn = 0;
  };
  void add(Severity severity, std::string_view file, std::uint64_t line, std::uint64_t column,
           std::string_view message);
  void problem(std::string_view file, std::uint64_t line, std::string_view message) {
    add(Severity::Error, file, line, 0, message);
  }
  void note(std::string_view file, std::uint64_t line, std::string_view message) {
    add(Severity::Note, file, line, 0, message);
  }
  // The characters of a UTF-8 line that show as the black square, standIns of them.
  void listGlyphless(std::string_view file, std::uint64_t line, std::string_view bytes,
                     std::uint64_t standIns, GlyphlessCount& count, bool chapter);
  void endGlyphless(std::string_view file, const GlyphlessCount& count);
  void checkLine(const book::BookLine& line, BookLines& seen);
  void checkEnding(const book::BookLine& line, BookLines& seen);
  void checkColours(const book::BookConfig& book, const BookLines& seen);
  void checkListEnd(const book::BookConfig& book, const BookLines& seen);
  void checkChapters(const book::BookConfig& book, const BookLines& seen);
  void checkChapter(const Chapter& chapter);
  void checkText(const Chapter& chapter, const std::string& path);
  void checkExternal(const Chapter& chapter);
  // Whether exec would run it: executable, and a Linux program or one of a registered format.
  [[nodiscard]] bool runsHere(const std::string& program, std::string_view name) const;

  std::string bookPath_;
  std::string path_;
  std::string folder_;  // the book's, where chapters are looked for after the current one
  std::vector<Finding> findings_;
  std::size_t listEntries_ = 0;  // the entries of the list as the author meant it
  BookSummary summary_;
  std::string error_;
};

// The file a chapter name opens, by the reader's rules; empty when there is none.
[[nodiscard]] std::string locateChapter(std::string_view name, std::string_view bookFolder);

}  // namespace quire::tools
