/*
 * Checks a book and the chapters it lists, gathering findings with a severity and the counts for a
 * summary. run has the book reader hand each line to checkLine, which reports what one line shows
 * by itself and notes the rest in a BookLines. Once the book is read, the colours, the end of the
 * list and the chapters are judged from those notes, in that order, since the end decides how many
 * entries count as chapters. Each chapter is then read through as text or, by its kind, tested for
 * being there and able to run or be shown.
 */
#include "tools/book_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <set>

#include "base/file_check.h"
#include "base/visible_text.h"
#include "book/book_file.h"
#include "launcher/launcher.h"
#include "picture/picture.h"
#include "programs/dos_names.h"
#include "programs/dos_programs.h"
#include "programs/process_runner.h"
#include "text/codec.h"
#include "text/linux_text.h"
#include "text/text_file.h"
#include "text/utf8.h"
#include "tools/text_findings.h"
#include "viewer/line_window.h"

namespace quire::tools {

namespace {

namespace fs = std::filesystem;
constexpr auto npos = std::string_view::npos;
using book::BookField;

// Works as printf does and cuts at 511 characters, so text of unknown length, such as a name, is
// joined on outside it. Each argument must have the very type its pattern asks for, hence the
// casts at the calls.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
  std::array<char, 512> text{};
  (void)std::snprintf(text.data(), text.size(), pattern, args...);
  return text.data();
}

// The extension comes with its dot: "game.com" matches ".COM". The casts matter, as toupper is
// undefined for a negative char.
bool sameExtension(std::string_view name, std::string_view extension) {
  if (name.size() < extension.size()) return false;
  const std::string_view end = name.substr(name.size() - extension.size());
  return std::equal(end.begin(), end.end(), extension.begin(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) ==
           std::toupper(static_cast<unsigned char>(b));
  });
}

// The last part of a DOS name, "\" or "/" before it.
std::string_view lastPart(std::string_view name) {
  // The result is a view into name, which must outlive it.
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// Cells of a book's line in quotes, as the screen shows them: a message never carries a control
// code to the terminal.
std::string quoted(std::string_view cells) {
  std::string text = "\"";
  for (const char c : cells) {
    std::array<char, 3> utf8{};
    const auto cell = static_cast<std::uint8_t>(c);
    // The encoder fills the array and returns the length before append reads either, as arguments
    // are evaluated before the call.
    text.append(utf8.data(), cell < 32 || cell == 127 ? text::encodeGlyph(cell, utf8)
                                                      : text::encodeCell(cell, utf8));
  }
  return text + "\"";
}

std::string inCapitals(std::string_view text) {
  std::string capitals(text);
  for (char& c : capitals) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return capitals;
}

// The bytes of a line of the open file, from `from` up to `to`, at most `most` of them.
std::string bytesOf(int fd, std::uint64_t from, std::uint64_t to, std::size_t most) {
  // pread leaves the descriptor's own position alone, so the line reader using the same file is
  // not disturbed. from must not be above to, or the unsigned difference wraps. An error or the
  // file's end gives the bytes read so far.
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(to - from, most)), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n =
        ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(from + got));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// These words end up in the message "the book ends before its ... lines", and checkListEnd
// compares with "resume", so that one cannot change here alone.
const char* fieldName(BookField field) {
  switch (field) {
    case BookField::Notice:
      return "notice";
    case BookField::BookTitle:
      return "title";
    case BookField::Colour:
      return "colour";
    case BookField::Header:
      return "header";
    case BookField::Sound:
      return "sound";
    case BookField::ChapterTitle:
    case BookField::ChapterFile:
      return "chapter list";
    case BookField::Resume:
    case BookField::LastChapter:
    case BookField::ResumeLine:
      return "resume";
  }
  return "";
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The first control byte of a line that the screen acts on or shows as a glyph where none was
// meant: a tab anywhere; in a UTF-8 chapter, any control code. A code page 437 text writes its
// smiling faces, arrows and card suits as codes 1 to 31 on purpose.
// In Linux text a tab, a backspace and an escape are read as what Linux programs mean by them
// (blanks, overstrike, colour), and the other controls show as their glyphs.
std::string controlProblem(std::string_view cells, bool utf8, bool linuxText) {
  // Only the first problem is told, with columns counted from 1. In a plain code page 437 text
  // just 7, 8 and 9 are problems: "A" and a byte 7 give column 2, while a byte 3 passes as a card
  // suit. In a Linux text that is not UTF-8 no byte is.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const auto c = static_cast<unsigned char>(cells[i]);
    if (linuxText && (c == 8 || c == 9 || c == 27 || !utf8)) continue;
    if (c >= 32 || (!utf8 && c != 9 && c != 7 && c != 8)) continue;
    if (linuxText) return format("control byte 0x%02X at column %zu shows as a glyph", c, i + 1);
    if (c == 9) return format("tab at column %zu shows as a glyph, not as blanks", i + 1);
    if (c == 7 || c == 8) {
      return format("control byte 0x%02X at column %zu is acted on by the screen, not shown", c,
                    i + 1);
    }
    return format("control byte 0x%02X at column %zu shows as a glyph", c, i + 1);
  }
  return {};
}

// Whatever is 32 or below parts words, tabs and other control codes included, and a run of them
// counts once: "a  b", a tab and "c" make 3.
std::uint64_t wordsIn(std::string_view cells) {
  std::uint64_t words = 0;
  bool inWord = false;
  for (const char c : cells) {
    const bool blank = static_cast<unsigned char>(c) <= 32;
    if (!blank && !inWord) ++words;
    inWord = !blank;
  }
  return words;
}

}  // namespace

// Empty means that nothing of that name is there. A path says only that an entry exists, not that
// it can be read, so callers still have to open or test it.
std::string locateChapter(std::string_view name, std::string_view bookFolder) {
  programs::FoundName found = programs::resolveChapterName(name, bookFolder);
  // A name that is there but cannot be followed (a link to nothing, a loop) is found, to be said
  // why it cannot be read.
  struct stat st {};
  return ::lstat(found.path.c_str(), &st) == 0 ? std::move(found.path) : std::string();
}

void BookCheck::add(Severity severity, std::string_view file, std::uint64_t line,
                    std::uint64_t column, std::string_view message) {
  findings_.push_back({std::string(file), line, column, severity, std::string(message)});
}

// True for an empty list too, so the result of run has to be looked at first.
bool BookCheck::clean() const {
  return std::all_of(findings_.begin(), findings_.end(),
                     [](const Finding& f) { return f.severity == Severity::Note; });
}

void BookCheck::listGlyphless(std::string_view file, std::uint64_t line, std::string_view bytes,
                              std::uint64_t standIns, GlyphlessCount& count, bool chapter) {
  if (standIns == 0) return;
  // The min keeps the unsigned subtraction from wrapping below 0.
  const std::vector<Glyphless> found = glyphlessIn(
      bytes, MAX_GLYPHLESS_LISTED - std::min(count.listed, MAX_GLYPHLESS_LISTED) + 1, chapter);
  std::size_t i = 0;
  for (; i < found.size() && count.listed < MAX_GLYPHLESS_LISTED; ++i, ++count.listed) {
    add(Severity::Error, file, line, found[i].column, found[i].message);
  }
  if (standIns <= i) return;
  if (count.more == 0) {
    count.moreLine = line;
    // Column 0 when the line's bytes did not show the next one.
    count.moreColumn = i < found.size() ? found[i].column : 0;
  }
  count.more += standIns - i;
}

// To be called once per file, after its last line, since only then is the sum complete. It is
// reported at the first character left unlisted.
void BookCheck::endGlyphless(std::string_view file, const GlyphlessCount& count) {
  if (count.more == 0) return;
  add(Severity::Error, file, count.moreLine, count.moreColumn,
      plural(count.more, "more character", "more characters") +
          format(" without a code page 437 glyph or no UTF-8, from here on; a file lists %zu",
                 MAX_GLYPHLESS_LISTED));
}

// What checkLine remembers of the book for the checks that need all of it. Entries stand in file
// order, so chapter i of the configuration is entries[i - 1].
struct BookCheck::BookLines {
  struct Entry {
    int titleLine = 0;
    int fileLine = 0;          // 0: the book ends before it
    bool endsList = false;     // as the file has it, before the reader puts an end of its own
    bool quitInSmall = false;  // its title holds "quit" in other letter cases only
    // Its file line was read and nothing of it was kept; stays false when the book ends before
    // that line.
    bool noFile = false;
  };
  std::vector<Entry> entries;
  std::vector<Finding> resumeProblems;  // said only when the list ended where it should
  GlyphlessCount glyphless;
  EncodingGuess encoding;
  std::string firstEnding;
  int firstEndingLine = 0;
  bool mixedSaid = false;
  // Starts true, so it says something only once firstEnding is set.
  bool onlyLf = true;
  std::string endsBefore;  // the first field the book ended before
  int lastLine = 0;
  // Both stay 0 when the book ends before these lines.
  std::uint64_t lastChapterAt = 0;
  std::uint64_t resumeLineAt = 0;
  std::vector<int> colourLines;  // empty lines may come before a number
};

bool BookCheck::run() {
  book::BookFile file;
  book::BookConfig book;
  BookLines seen;
  const auto check = [this, &seen](const book::BookLine& l) { checkLine(l, seen); };
  // A book that cannot be read ends the run with the reason in error_; its chapters are not looked
  // at.
  if (const base::FileError failure = file.read(bookPath_, book, check); failure.failed()) {
    error_ = base::visibleText("cannot read " + bookPath_ + ": " +
                               base::whyNotOpened(file.path(), failure).why());
    return false;
  }
  // Taken from the path the reader opened; the chapters are searched for from this folder.
  folder_ = base::folderOf(file.path());
  if (formNotes && seen.onlyLf && !seen.firstEnding.empty()) {
    note(bookPath_, 1, "lines end with LF; quire reads them, but writes the book back with CR LF");
  }
  endGlyphless(bookPath_, seen.glyphless);
  // Only a book read as code page 437 can have been guessed wrong, so a Unicode one needs no
  // verdict.
  if (file.encoding() == text::TextEncoding::Cp437) {
    if (const auto guess = seen.encoding.verdict(bookPath_)) {
      add(Severity::Warning, bookPath_, guess->line, guess->column, guess->message);
    }
  }
  checkColours(book, seen);
  // Sets listEntries_, which checkChapters uses as its limit, so these two cannot change places.
  checkListEnd(book, seen);
  checkChapters(book, seen);
  sortFindings(findings_);
  return true;
}

void BookCheck::checkEnding(const book::BookLine& l, BookLines& seen) {
  // A last line without a line end is neither LF nor a mixture.
  if (l.ending.empty()) return;
  seen.onlyLf = seen.onlyLf && l.ending == "\n";
  if (seen.firstEnding.empty()) {
    seen.firstEnding = l.ending;
    seen.firstEndingLine = l.number;
  } else if (l.ending != seen.firstEnding && !seen.mixedSaid) {
    seen.mixedSaid = true;
    const auto named = [](std::string_view e) {
      return e == "\r\n" ? "CR LF" : e == "\r" ? "CR" : "LF";
    };
    note(bookPath_, static_cast<std::uint64_t>(l.number),
         format("line ends with %s, but line %d with %s", named(l.ending), seen.firstEndingLine,
                named(seen.firstEnding)));
  }
}

// Judges one line by its field. l.kept is how many characters the reader keeps, so a longer line
// is reported as cut. Fields the book ended before come with present false, and only the first of
// them is remembered.
void BookCheck::checkLine(const book::BookLine& l, BookLines& seen) {
  if (!l.present) {
    if (seen.endsBefore.empty()) seen.endsBefore = fieldName(l.field);
    return;
  }
  seen.lastLine = l.number;
  const std::string& name = bookPath_;
  const auto at = static_cast<std::uint64_t>(l.number);
  checkEnding(l, seen);
  listGlyphless(name, at, l.bytes, l.standIns, seen.glyphless, false);
  seen.encoding.line(at, l.bytes);
  const std::size_t length = l.cells.size();
  switch (l.field) {
    case BookField::Notice:
      if (l.cells != "Y" && l.cells != "N") {
        problem(name, at, "notice line is " + quoted(l.cells) + "; only \"Y\" shows the notice");
      }
      break;
    case BookField::BookTitle:
      if (length > l.kept) {
        problem(name, at, format("book title is %zu characters; quire shows %zu", length, l.kept));
      }
      break;
    case BookField::Colour:
      // Recorded even when the number is malformed, so that the positions here stay in step with
      // the colours in checkColours.
      seen.colourLines.push_back(l.number);
      if (!l.wellFormed) {
        problem(name, at, "colour line " + quoted(l.cells) + " is not a plain number");
      }
      break;
    case BookField::Header:
      if (length > l.kept) {
        problem(name, at,
                format("header line is %zu characters; the menu shows %zu", length, l.kept));
      }
      break;
    case BookField::Sound:
      if (l.cells != "sound on" && l.cells != "no sound") {
        problem(name, at,
                "sound line is " + quoted(l.cells) + "; anything but \"no sound\" means sound on");
      }
      break;
    case BookField::ChapterTitle:
      // Only the kept part of the title counts. This sets the title's half of endsList, and the
      // file line completes it: "QUIT" with an empty file line ends the list, while "Quit" leaves
      // endsList false and quitInSmall true, which checkListEnd uses to explain a list without an
      // end.
      seen.entries.push_back({l.number, 0, l.cells.substr(0, l.kept).find("QUIT") != npos,
                              inCapitals(l.cells.substr(0, l.kept)).find("QUIT") != npos});
      if (length > l.kept) {
        problem(name, at, format("title is %zu characters; the menu shows %zu", length, l.kept));
      }
      break;
    case BookField::ChapterFile:
      if (!seen.entries.empty()) {
        seen.entries.back().fileLine = l.number;
        // Both halves are needed: a QUIT title that names a file is an ordinary entry.
        seen.entries.back().endsList = seen.entries.back().endsList && l.kept == 0;
        seen.entries.back().noFile = l.kept == 0;
      }
      if (length > l.kept) {
        problem(name, at, format("file name is %zu characters; quire reads %zu", length, l.kept));
      }
      break;
    case BookField::Resume:
      if (l.cells != "TRUE" && l.cells != "FALSE") {
        // Held back and not reported at once: in a list that never ended, this line may not be
        // what the reader took it for.
        seen.resumeProblems.push_back(
            {name, at, 0, Severity::Error,
             "resume line is " + quoted(l.cells) + "; only \"TRUE\" keeps the reader's place"});
      }
      break;
    case BookField::LastChapter:
    case BookField::ResumeLine:
      (l.field == BookField::LastChapter ? seen.lastChapterAt : seen.resumeLineAt) = at;
      if (!l.wellFormed) {
        seen.resumeProblems.push_back(
            {name, at, 0, Severity::Error,
             std::string(l.field == BookField::LastChapter ? "chapter" : "line") + " to resume " +
                 quoted(l.cells) + " is not a plain number"});
      }
      break;
  }
}

void BookCheck::checkColours(const book::BookConfig& book, const BookLines& seen) {
  // The colours, as the console takes them.
  const toolkit::ColourScheme& c = book.colours;
  // Text and background colours alternate, so an odd index is a background; the order has to match
  // that of the colour lines, which are looked up by the same index.
  const std::array<std::int16_t, 8> colours = {c.textFg,      c.textBg,      c.boxFg,
                                               c.boxBg,       c.highlightFg, c.highlightBg,
                                               c.frameColour, c.shadowColour};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const bool background = i % 2 == 1;
    const int v = colours[i];
    // The message gives the remainder the screen shows, brought above 0 first because C++ keeps
    // the sign: background 9 shows as 1, and text colour -1 as -1 + 16 = 15.
    if (v < 0 || v > (background ? 7 : 31)) {
      problem(
          bookPath_,
          i < seen.colourLines.size() ? static_cast<std::uint64_t>(seen.colourLines[i]) : 1,
          format(background ? "background colour %d is outside 0-7; the screen shows %d"
                            : "colour %d is outside 0-31; the screen shows %d",
                 v, (v % (background ? 8 : 16) + (background ? 8 : 16)) % (background ? 8 : 16)));
    }
  }
}

// Tells why the list has no proper end, or, when it has one, reports what was held back about the
// resume lines. At most one cause for a missing end is given, as the others would only follow from
// it.
void BookCheck::checkListEnd(const book::BookConfig& book, const BookLines& seen) {
  const std::size_t read = seen.entries.size();
  const bool ended = read > 0 && seen.entries.back().endsList;
  listEntries_ = read;
  if (!ended) {
    // The likely cause: an entry meant to end the list, in the wrong letters. What the reader
    // takes as entries after it (the resume lines among them) is no chapter of the author's.
    for (std::size_t i = 0; i < read; ++i) {
      const BookLines::Entry& e = seen.entries[i];
      if (e.quitInSmall && e.noFile && e.fileLine > 0) {
        // Chapters are checked only up to the misspelt end. With "One", "Two" and "Quit" as
        // titles, the last without a file, i is 2 and the first two entries are checked, while the
        // resume lines read as entries after it are left out.
        listEntries_ = i;
        problem(bookPath_, static_cast<std::uint64_t>(e.titleLine),
                "no entry's title holds \"QUIT\" in capitals; the list ends at the first that "
                "does");
        return;
      }
    }
  }
  // A list without an end may have swallowed the resume lines as entries, so their absence is
  // blamed only when the list did end. A book that stops at an earlier field is told so either
  // way.
  const bool endsInHead = !seen.endsBefore.empty() && seen.endsBefore != "resume";
  if (endsInHead || (ended && !seen.endsBefore.empty())) {
    problem(bookPath_, static_cast<std::uint64_t>(std::max(seen.lastLine, 1)),
            "the book ends before its " + seen.endsBefore + " lines");
  } else if (!ended) {
    const int line = read > 0 ? seen.entries.back().titleLine : std::max(seen.lastLine, 1);
    // The list is full, so the missing end is put down to its length and not to a missing QUIT.
    if (read >= static_cast<std::size_t>(book::MAX_CHAPTERS)) {
      problem(bookPath_, static_cast<std::uint64_t>(line),
              format("more than %d entries; quire ends the list here", book::MAX_CHAPTERS));
    } else {
      problem(bookPath_, static_cast<std::uint64_t>(line),
              "the chapter list does not end: no entry titled QUIT with an empty file-name line");
    }
  } else {
    findings_.insert(findings_.end(), seen.resumeProblems.begin(), seen.resumeProblems.end());
    // The place matters only to a book that keeps it.
    if (book.resumeEnabled && (book.lastChapter < 1 || book.lastChapter >= book.chapterCount)) {
      // The last entry is the one that ends the list and cannot be resumed: with a chapterCount of
      // 5, chapters 1 to 4 are allowed.
      problem(bookPath_, seen.lastChapterAt,
              format("chapter to resume %d is no entry of the list", int{book.lastChapter}));
    }
    if (book.resumeEnabled && book.resumeLine < 0) {
      problem(bookPath_, seen.resumeLineAt,
              format("line to resume %d is below 0", static_cast<int>(book.resumeLine)));
    }
  }
}

// Stops before the final entry, which ends the list, and no later than listEntries_, which also
// keeps the index into seen.entries in range.
void BookCheck::checkChapters(const book::BookConfig& book, const BookLines& seen) {
  std::set<std::string> checked;
  for (int i = 1; i < book.chapterCount && static_cast<std::size_t>(i) <= listEntries_; ++i) {
    const book::ChapterEntry& entry = book.chapter(i);
    const BookLines::Entry& where = seen.entries[static_cast<std::size_t>(i - 1)];
    // The book ends before its file line, as said.
    if (where.fileLine == 0) continue;
    if (entry.title.view().find("QUIT") != std::string_view::npos) {
      problem(bookPath_, static_cast<std::uint64_t>(where.titleLine),
              "title holds QUIT but the entry names a file, so it does not end the list");
    }
    ++summary_.chapters;
    if (entry.fileName.empty()) {
      problem(bookPath_, static_cast<std::uint64_t>(where.fileLine),
              "entry " + quoted(entry.title.view()) + " names no file");
      continue;
    }
    Chapter chapter{entry.fileName.str(), where.fileLine, false};
    // A file listed twice counts as two chapters but is checked once, so the kinds in the summary
    // may add up to less than the chapters. Names are compared as written: another letter case is
    // checked again.
    if (!checked.insert(chapter.name).second) continue;
    checkChapter(chapter);
  }
}

std::vector<std::string> BookCheck::summaryLines() const {
  // The strings plural returns live until the format call around them is done, so their c_str() is
  // good for that long.
  const BookSummary& s = summary_;
  return {
      format("chapters: %d (%d text, %s, %s)", s.chapters, s.texts,
             plural(static_cast<std::uint64_t>(s.programs), "program or batch file",
                    "programs or batch files")
                 .c_str(),
             plural(static_cast<std::uint64_t>(s.pictures), "picture", "pictures").c_str()),
      format("lines: %llu", static_cast<unsigned long long>(s.lines)),
      format("words: %llu", static_cast<unsigned long long>(s.words)),
      format("searched: %d chapters, %llu lines", s.searched,
             static_cast<unsigned long long>(s.searchedLines)),
  };
}

void BookCheck::checkChapter(const Chapter& chapter) {
  const launcher::ChapterKind kind = launcher::chapterKind(chapter.name);
  if (kind != launcher::ChapterKind::Text) {
    checkExternal(chapter);
    return;
  }
  // Counted before the file is looked for, so a missing text is still one of the book's texts.
  ++summary_.texts;
  const std::string path = locateChapter(chapter.name, folder_);
  const auto at = static_cast<std::uint64_t>(chapter.bookLine);
  if (path.empty()) {
    problem(bookPath_, at, chapter.name + " is not found");
    return;
  }
  // Only the last part is compared; a folder found in another letter case is not mentioned.
  if (lastPart(path) != lastPart(chapter.name)) {
    note(bookPath_, at,
         chapter.name + " is found as " + std::string(lastPart(path)) +
             ", in another letter case; quire finds it so on Linux");
  }
  checkText(chapter, path);
}

// Reads the chapter to its end with the reader class for texts and tests each line as it passes.
// What the first line shows, a scramble marker or Linux text, governs all the lines after it.
// Trouble opening the file is reported at the book's line, trouble inside it at the chapter's own.
void BookCheck::checkText(const Chapter& chapter, const std::string& path) {
  text::TextFile file;
  if (const base::FileError failure = file.open(path); failure.failed()) {
    problem(bookPath_, static_cast<std::uint64_t>(chapter.bookLine),
            chapter.name + " cannot be read: " + base::whyNotOpened(path, failure).why());
    return;
  }
  std::vector<std::uint8_t> line(std::size_t{1} << 16);
  std::uint64_t number = 0;
  bool scrambled = false;
  std::uint64_t lines = 0;
  std::uint64_t words = 0;
  std::string_view ending;
  bool utf8 = file.encoding() != text::TextEncoding::Cp437;
  GlyphlessCount glyphless;
  EncodingGuess encoding;
  bool linuxText = false;
  std::vector<std::uint8_t> styled(text::LINUX_LINE_CELLS);
  while (!file.eof()) {
    // A running total for the file; the difference after readLine is this line's share.
    const std::uint64_t standInsBefore = file.standIns();
    const std::uint64_t start = file.tell();
    std::size_t n = file.readLine(line);
    ending = file.lastLineEnd();
    ++number;
    std::span<std::uint8_t> cells(line.data(), n);
    if (number == 1 &&
        std::string_view(reinterpret_cast<const char*>(cells.data()), n) == text::SCRAMBLE_MARKER) {
      // The marker changes how the rest is read: as raw bytes, since scrambled ones must not be
      // taken for UTF-8. It is left out of the line count, but number moves on, so findings keep
      // the file's own numbering.
      scrambled = true;
      utf8 = false;
      file.readAsBytes();
      continue;
    }
    if (scrambled) {
      // What quire-scramble writes decodes and encodes back to itself.
      std::vector<std::uint8_t> raw(cells.begin(), cells.end());
      // Decodes in place, so the tests further down see the readable text. Encoding a copy again
      // must give raw back: a byte the format cannot carry is reported first, otherwise the first
      // position where the two differ.
      text::decodeLine(cells);
      std::vector<std::uint8_t> again(cells.begin(), cells.end());
      if (const auto bad = text::encodeLine(again)) {
        problem(path, number,
                format("scrambled line decodes to byte 0x%02X at column %zu, which the scrambled "
                       "format cannot carry",
                       unsigned{cells[*bad]}, *bad + 1));
      } else if (again != raw) {
        const auto diff = static_cast<std::size_t>(
            std::mismatch(again.begin(), again.end(), raw.begin()).first - again.begin());
        problem(path, number,
                format("scrambled line does not decode cleanly: byte 0x%02X at column %zu",
                       unsigned{raw[diff]}, diff + 1));
      }
    }
    const std::string_view text(reinterpret_cast<const char*>(cells.data()), cells.size());
    // Decided once, by the first line's ending and the encoding; a scrambled chapter is never
    // Linux text.
    if (number == 1) linuxText = !scrambled && text::readsAsLinuxText(utf8, ending == "\n", false);
    ++lines;
    // Words beyond the viewer's limit are not counted, as they are never shown.
    words += wordsIn(text.substr(0, viewer::MAX_LINE_CHARS));
    if (linuxText) {
      // A line wraps, as far as its rows hold once styled (a tab may take 8 cells).
      if (n > text::WRAP_COLUMNS || text.find('\t') != std::string_view::npos) {
        // The raw bytes are read again from the file, one more than the limit, so that a line over
        // it can be told from one that just fits. A shorter one is styled, and cut says whether
        // its cells overflowed.
        const std::string bytes = bytesOf(file.descriptor(), start, file.tell() - ending.size(),
                                          text::LINUX_LINE_BYTES + 1);
        const auto raw = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   std::min(bytes.size(), text::LINUX_LINE_BYTES));
        if (bytes.size() > text::LINUX_LINE_BYTES || text::styleLine(raw, utf8, styled, {}).cut) {
          problem(path, number,
                  format("line is over %zu cells; the viewer shows %zu", text::LINUX_LINE_CELLS,
                         text::LINUX_LINE_CELLS));
        }
      }
    } else if (n > static_cast<std::size_t>(viewer::MAX_LINE_CHARS)) {
      // A line that fills the buffer may be longer than n says, so the message then says "over"
      // and gives no exact length.
      problem(path, number,
              format(n >= line.size() ? "line is over %zu characters; the viewer shows %d"
                                      : "line is %zu characters; the viewer shows %d",
                     n, viewer::MAX_LINE_CHARS));
    }
    if (const std::string control =
            controlProblem(text.substr(0, viewer::MAX_LINE_CHARS), utf8, linuxText);
        !control.empty()) {
      problem(path, number, control);
    }
    if (const std::uint64_t missing = file.standIns() - standInsBefore; missing > 0) {
      // The line's own bytes name each character, and where the first not listed is: the cells
      // have lost them. (A byte-order mark is before the first line's start.)
      const std::string bytes =
          glyphless.listed < MAX_GLYPHLESS_LISTED || glyphless.more == 0
              ? bytesOf(file.descriptor(), start, file.tell() - ending.size(), line.size() * 4)
              : std::string();
      // Once the list is full and the first unlisted place is known, bytes is empty and only the
      // count grows. Reading four bytes per cell is enough, as no UTF-8 character takes more.
      listGlyphless(path, number, bytes, missing, glyphless, true);
    }
    if (!utf8 && !scrambled) encoding.line(number, text);
  }
  endGlyphless(path, glyphless);
  if (const auto guess = encoding.verdict(path)) {
    add(Severity::Warning, path, guess->line, guess->column, guess->message);
  }
  if (file.error().failed()) {
    // number is still 0 when not one line could be read; findings count lines from 1.
    problem(path, std::max<std::uint64_t>(number, 1), "cannot be read to its end");
  }
  // A Ctrl-Z ends the text; DOS editors put one at the very end, which is fine.
  std::error_code error;
  const std::uint64_t size = fs::file_size(path, error);
  const std::uint64_t textEnd = file.tell();
  // tell() now stands where the text stopped. In a file of 100 bytes with Ctrl-Z at offset 60, 61
  // < 100 and 39 bytes are hidden; with Ctrl-Z at offset 99, or none at all, nothing is reported.
  if (!error && textEnd + 1 < size) {
    // After a finished line the Ctrl-Z stands on the next one, otherwise on the last line read.
    problem(path, ending.empty() ? std::max<std::uint64_t>(number, 1) : number + 1,
            format("Ctrl-Z ends the text here; the %llu bytes after it are never shown",
                   static_cast<unsigned long long>(size - textEnd - 1)));
  }
  summary_.lines += lines;
  summary_.words += words;
  // Only chapters that could be opened get here, so this may be lower than texts.
  ++summary_.searched;
  summary_.searchedLines += lines;
}

// Handles programs, then batch files, and takes whatever is left for a picture. What the book can
// be blamed for becomes a problem; a helper lacking on this machine is only a note.
void BookCheck::checkExternal(const Chapter& chapter) {
  const launcher::ChapterKind kind = launcher::chapterKind(chapter.name);
  const auto at = static_cast<std::uint64_t>(chapter.bookLine);
  const auto emulatorFound = [this] {
    return !programs::findInstalled(launcher::DOS_EMULATOR, path_).empty();
  };
  const std::string emulator(launcher::DOS_EMULATOR);
  if (kind == launcher::ChapterKind::Program) {
    ++summary_.programs;
    const std::string found = programs::findProgram(chapter.name, folder_, path_).path;
    if (found.empty()) {
      // There, but no file that could be run.
      if (const std::string entry = locateChapter(chapter.name, folder_); !entry.empty()) {
        problem(bookPath_, at,
                chapter.name + " cannot be read: " + base::whyNotOpened(entry).why());
        return;
      }
      problem(bookPath_, at, chapter.name + " is not found as written, beside the book or on PATH");
      return;
    }
    const std::string_view name = chapter.name;
    // A .COM file carries no signature to know it by, so its name has to tell.
    const bool com = sameExtension(name, ".COM");
    // What the system cannot run itself, quire runs in the emulator.
    if (runsHere(found, name)) return;
    if (launcher::isDosProgram(found, com)) {
      // What the reader's machine lacks is no fault of the book.
      if (!emulatorFound()) {
        note(bookPath_, at,
             chapter.name + " is a DOS program, and " + emulator + " is not found on PATH");
      }
      return;
    }
    problem(bookPath_, at, chapter.name + " is not executable (" + found + ")");
    return;
  }
  const std::string file = locateChapter(chapter.name, folder_);
  const std::string unreadable = file.empty() ? std::string() : base::whyUnreadable(file).why();
  if (kind == launcher::ChapterKind::Batch) {
    ++summary_.programs;
    // Must come before the test of unreadable, which is empty for a missing file as well as for a
    // readable one.
    if (file.empty()) {
      problem(bookPath_, at, chapter.name + " is not found");
      return;
    }
    if (!unreadable.empty()) {
      problem(bookPath_, at, chapter.name + " cannot be read: " + unreadable);
      return;
    }
    // Through the command.com quire would take when it is one of this system, otherwise in the
    // emulator.
    const launcher::Interpreter interpreter = launcher::findInterpreter(folder_, path_);
    if (interpreter.native && ::access(interpreter.path.c_str(), X_OK) != 0) {
      // Only the book's folder holds one that may not run: one on PATH is taken only when it may.
      problem(bookPath_, at,
              chapter.name + " cannot start: the book's " +
                  base::visibleText(std::filesystem::path(interpreter.path).filename().string()) +
                  " may not be run");
      return;
    }
    // Either one is enough, so the note appears only when both are lacking.
    if (!interpreter.native && !emulatorFound()) {
      note(bookPath_, at,
           chapter.name + " needs " + std::string(launcher::COMMAND_INTERPRETER) + " or " +
               emulator + ", and neither is found to run it");
    }
    return;
  }
  ++summary_.pictures;
  if (file.empty()) {
    problem(bookPath_, at, chapter.name + " is not found");
    return;
  }
  if (!unreadable.empty()) {
    problem(bookPath_, at, chapter.name + " cannot be read: " + unreadable);
    return;
  }
  // Without a viewer program quire draws the picture itself.
  if (!programs::findProgram(launcher::PICTURE_VIEWER, folder_, path_).path.empty()) return;
  // Decoded only to learn whether it can be; the image itself is dropped.
  picture::Image image;
  std::string why;
  if (!picture::decodePicture(file, image, why)) {
    // A missing decoder says nothing against the picture, so it is a note; any other reason is an
    // error.
    add(why == picture::NO_DECODER ? Severity::Note : Severity::Error, bookPath_, at, 0,
        chapter.name + " cannot be shown: " + why);
  }
}

// Needs the permission to run and then either a Linux program or a system set up to start DOS
// programs of this extension by itself. The last four characters serve as the extension:
// "GAME.EXE" gives ".EXE", and a name under four characters gives none.
bool BookCheck::runsHere(const std::string& program, std::string_view name) const {
  if (::access(program.c_str(), X_OK) != 0) return false;
  if (programs::programFormat(program) == programs::ProgramFormat::Linux) return true;
  const std::string_view extension = name.size() >= 4 ? name.substr(name.size() - 4) : "";
  return programs::dosProgramsRun(extension, binfmtRegistry);
}

}  // namespace quire::tools
