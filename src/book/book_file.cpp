#include "book/book_file.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <string>

#include "platform/dos_names.h"
#include "platform/file_replacer.h"
#include "platform/text_file.h"
#include "toolkit/bounded_string.h"

namespace quire::book {

namespace {

// A signed decimal number; whatever is not one reads as 0.
std::int64_t parseNumber(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error == std::errc::result_out_of_range) return token.front() == '-' ? INT64_MIN : INT64_MAX;
  if (error != std::errc{} || end != token.data() + token.size()) return 0;
  return value;
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The book's lines one by one. Taken for one read only, as its buffer is a megabyte.
class Reader {
 public:
  explicit Reader(const platform::BreakCheck* breaks) { file_.watchBreaks(breaks); }
  bool open(const std::string& path) { return file_.open(path); }
  [[nodiscard]] int descriptor() const { return file_.descriptor(); }
  [[nodiscard]] bool eof() { return file_.eof(); }

  // The next line, cut to maxLength.
  std::string_view text(std::size_t maxLength) {
    line_.setLength(file_.readLine(line_.storage().first(maxLength)));
    return line_.view();
  }

  std::int64_t number() {
    // Blanks, tabs and whole empty lines in front of the number are passed over.
    while (!file_.eof()) {
      const std::string_view line = text(255);
      std::size_t start = 0;
      while (start < line.size() && static_cast<unsigned char>(line[start]) <= 32) ++start;
      if (start == line.size()) continue;
      std::size_t end = start;
      while (end < line.size() && static_cast<unsigned char>(line[end]) > 32) ++end;
      return parseNumber(line.substr(start, end - start));
    }
    return 0;
  }

 private:
  platform::TextFile file_;
  toolkit::BoundedString<255> line_;
};

}  // namespace

bool BookFile::read(std::string_view fileName, BookConfig& book) {
  const toolkit::BoundedString<255> name(fileName);
  path_ = platform::resolveDosName(name.view());
  Reader in(breaks_);
  held_.reset();
  if (!in.open(path_)) return false;
  // What was opened is the one file ever written back.
  held_.emplace(path_, in.descriptor());

  for (ChapterEntry& entry : book.chapters) {
    entry.title.clear();
    entry.fileName.clear();
  }
  book.noticeOnExit = in.text(255) == "Y";
  book.bookTitle = in.text(book.bookTitle.MAX_LENGTH);
  toolkit::ColourScheme& c = book.colours;
  for (std::int16_t* colour : {&c.textFg, &c.textBg, &c.boxFg, &c.boxBg, &c.highlightFg,
                               &c.highlightBg, &c.frameColour, &c.shadowColour}) {
    *colour = static_cast<std::int16_t>(in.number());
  }
  for (auto& header : book.headerLines) header = in.text(header.MAX_LENGTH);
  book.soundOn = in.text(255) != "no sound";

  // A list that does not end within the table, or a file that ends first, still leaves an entry
  // that ends the list as the last one in use.
  book.chapterCount = 0;
  bool ended = false;
  while (book.chapterCount < MAX_CHAPTERS && !in.eof()) {
    ChapterEntry& entry = book.chapter(++book.chapterCount);
    entry.title = in.text(entry.title.MAX_LENGTH);
    entry.fileName = in.text(entry.fileName.MAX_LENGTH);
    if (entry.endsList()) {
      ended = true;
      break;
    }
  }
  book.listCut = !ended;
  if (!ended) {
    if (book.chapterCount < MAX_CHAPTERS) ++book.chapterCount;
    ChapterEntry& last = book.chapter(book.chapterCount);
    last.title = "QUIT";
    last.fileName.clear();
  }
  // Measured once the list has its end: a 101st title replaced by QUIT no longer counts.
  book.titleWidth = 1;
  for (int n = 1; n <= book.chapterCount; ++n) {
    book.titleWidth = std::max<std::uint8_t>(
        book.titleWidth, static_cast<std::uint8_t>(book.chapter(n).title.size()));
  }

  book.resumeEnabled = book.resumePending = in.text(255) == "TRUE";
  book.lastChapter = static_cast<std::uint8_t>(in.number() & 0xFF);
  book.resumeLine = static_cast<std::int32_t>(in.number());
  return true;
}

std::string BookFile::text(const BookConfig& book) {
  std::string text;
  const auto line = [&text](std::string_view s) {
    text.append(s);
    text.append("\r\n");
  };
  line(book.noticeOnExit ? "Y" : "N");
  line(book.bookTitle.view());
  const toolkit::ColourScheme& c = book.colours;
  for (const std::int16_t colour : {c.textFg, c.textBg, c.boxFg, c.boxBg, c.highlightFg,
                                    c.highlightBg, c.frameColour, c.shadowColour}) {
    line(std::to_string(colour));
  }
  for (const auto& header : book.headerLines) line(trimBlanks(header.view()));
  line(book.soundOn ? "sound on" : "no sound");
  for (int n = 1; n <= MAX_CHAPTERS; ++n) {
    const ChapterEntry& entry = book.chapter(n);
    line(entry.title.view());
    line(entry.fileName.view());
    if (entry.endsList()) break;
  }
  line(book.resumeEnabled ? "TRUE" : "FALSE");
  line(std::to_string(book.lastChapter));
  line(std::to_string(book.resumeLine));
  return text;
}

bool BookFile::canWriteBack() const {
  return held_.has_value() && held_->rewritable();
}

bool BookFile::readOnly() const {
  return held_.has_value() && held_->existing().regular &&
         held_->now() == platform::HeldFile::Now::Same && !held_->rewritable();
}

BookFile::WriteBack BookFile::write(const BookConfig& book) const {
  if (!book.resumeEnabled || !held_) return WriteBack::NotAsked;
  if (held_->now() == platform::HeldFile::Now::Replaced) return WriteBack::Replaced;
  if (!canWriteBack()) return WriteBack::Kept;
  platform::FileReplacer out(*held_);
  if (out.begin() && out.write(text(book)) && out.commit()) return WriteBack::Written;
  return out.changed() ? WriteBack::Replaced : WriteBack::Failed;
}

}  // namespace quire::book
