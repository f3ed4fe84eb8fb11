#include "book/book_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/bounded_string.h"
#include "base/file_replacer.h"
#include "programs/dos_names.h"
#include "text/text_file.h"
#include "text/utf8.h"

namespace quire::book {

namespace {

// One sign and then digits only, so "-" alone is no number. It judges the form for the line
// report; the value comes from parseNumber.
bool isNumber(std::string_view token) {
  if (!token.empty() && (token.front() == '+' || token.front() == '-')) token.remove_prefix(1);
  return !token.empty() && token.find_first_not_of("0123456789") == std::string_view::npos;
}

// A signed decimal number; whatever is not one reads as 0.
std::int64_t parseNumber(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  // Too many digits give the nearest limit instead of 0. The token cannot be empty here, so
  // front() is valid.
  if (error == std::errc::result_out_of_range) return token.front() == '-' ? INT64_MIN : INT64_MAX;
  // Digits followed by anything else count as no number: "12x" stops at the x and gives 0, not 12.
  if (error != std::errc{} || end != token.data() + token.size()) return 0;
  return value;
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The book's lines one by one, as cells. Taken for one read only, as its buffer is a megabyte.
class Reader {
 public:
  Reader(const BookFile::LineSeen& seen,
         std::vector<std::pair<std::string, std::string>>& originals,
         const base::BreakCheck* breaks)
      : seen_(seen), originals_(originals) {
    file_.watchBreaks(breaks);
  }

  base::FileError open(const std::string& path) {
    const base::FileError error = file_.open(path);
    if (error.failed()) return error;
    encoding_ = file_.encoding();
    file_.readAsBytes();  // decoded here, where the author's own text is still at hand
    return {};
  }
  // What ended the book short of its end.
  [[nodiscard]] base::FileError error() const { return file_.error(); }
  [[nodiscard]] int descriptor() const { return file_.descriptor(); }
  [[nodiscard]] bool eof() { return file_.eof(); }
  [[nodiscard]] text::TextEncoding encoding() const { return encoding_; }

  // The next line, cut to maxLength.
  std::string_view text(BookField field, std::size_t maxLength) {
    // A file name stays the bytes that name the file on disk, whatever the book's encoding.
    const std::string_view whole = next(field == BookField::ChapterFile);
    std::size_t length = std::min(whole.size(), maxLength);
    // Half a character written back would make the book no UTF-8 at its next read.
    if (field == BookField::ChapterFile && encoding_ != text::TextEncoding::Cp437) {
      while (length > 0 && length < whole.size() &&
             (static_cast<std::uint8_t>(whole[length]) & 0xC0U) == 0x80U) {
        --length;
      }
    }
    const std::string_view kept = whole.substr(0, length);
    show(field, whole, kept.size(), true);
    return kept;
  }

  std::int64_t number(BookField field) {
    // Blanks, tabs and whole empty lines in front of the number are passed over.
    while (!file_.eof()) {
      const std::string_view line = next();
      std::size_t start = 0;
      while (start < line.size() && static_cast<unsigned char>(line[start]) <= 32) ++start;
      // A blank line is counted in number_ but never shown to the callback.
      if (start == line.size()) continue;
      std::size_t end = start;
      while (end < line.size() && static_cast<unsigned char>(line[end]) > 32) ++end;
      const std::string_view token = line.substr(start, end - start);
      const std::string_view rest = trimBlanks(line.substr(end));
      // Text after the number spoils the form but not the value: "7 red" is reported as malformed
      // and still gives 7.
      show(field, line, line.size(), isNumber(token) && rest.empty());
      return parseNumber(token);
    }
    // The last blank line passed over may have left this true, though no number was found.
    present_ = false;
    show(field, {}, 0, false);
    return 0;
  }

 private:
  static constexpr std::size_t RAW = 1024;  // a line of 255 characters, none of them ASCII

  std::string_view next(bool asBytes = false) {
    present_ = !file_.eof();
    const std::uint64_t before = decoder_.standIns();
    const std::size_t n = file_.readLine(raw_);
    ++number_;
    const std::span<const std::uint8_t> raw(raw_.data(), n);
    bytes_ = std::string_view(reinterpret_cast<const char*>(raw.data()), n);
    if (encoding_ == text::TextEncoding::Cp437 || asBytes) {
      line_ = std::string_view(reinterpret_cast<const char*>(raw.data()),
                               std::min<std::size_t>(n, 255));
    } else {
      line_.setLength(text::decodeUtf8Line(decoder_, raw, line_.storage()));
      const std::string_view cells = line_.view();
      if (n < RAW && cells.find(static_cast<char>(base::NO_GLYPH)) != std::string_view::npos) {
        originals_.emplace_back(cells, std::string(reinterpret_cast<const char*>(raw.data()), n));
      }
    }
    standIns_ = decoder_.standIns() - before;
    return line_.view();
  }

  void show(BookField field, std::string_view whole, std::size_t kept, bool wellFormed) {
    if (seen_) {
      seen_({number_, field, whole, kept, wellFormed, file_.lastLineEnd(), present_, standIns_,
             present_ ? bytes_ : std::string_view()});
    }
  }

  const BookFile::LineSeen& seen_;
  std::vector<std::pair<std::string, std::string>>& originals_;
  text::TextFile file_;
  text::TextEncoding encoding_ = text::TextEncoding::Cp437;
  text::Utf8Decoder decoder_;
  std::array<std::uint8_t, RAW> raw_{};
  base::BoundedString<255> line_;
  std::string_view bytes_;  // in raw_
  int number_ = 0;
  bool present_ = false;
  std::uint64_t standIns_ = 0;
};

}  // namespace

base::FileError BookFile::read(std::string_view fileName, BookConfig& into, const LineSeen& seen) {
  const base::BoundedString<255> name(fileName);
  path_ = programs::resolveDosName(name.view());
  std::vector<std::pair<std::string, std::string>> originals;
  Reader in(seen, originals, breaks_);
  held_.reset();
  if (const base::FileError error = in.open(path_); error.failed()) return error;
  // What was opened is the one file ever written back.
  held_.emplace(path_, in.descriptor());
  encoding_ = in.encoding();
  // Filled here, and taken only once the whole file has been read.
  BookConfig book = into;

  for (ChapterEntry& entry : book.chapters) {
    entry.title.clear();
    entry.fileName.clear();
  }
  book.noticeOnExit = in.text(BookField::Notice, 255) == "Y";
  book.bookTitle = in.text(BookField::BookTitle, book.bookTitle.MAX_LENGTH);
  toolkit::ColourScheme& c = book.colours;
  for (std::int16_t* colour : {&c.textFg, &c.textBg, &c.boxFg, &c.boxBg, &c.highlightFg,
                               &c.highlightBg, &c.frameColour, &c.shadowColour}) {
    *colour = static_cast<std::int16_t>(in.number(BookField::Colour));
  }
  for (auto& header : book.headerLines) header = in.text(BookField::Header, header.MAX_LENGTH);
  book.soundOn = in.text(BookField::Sound, 255) != "no sound";

  // A list that does not end within the table, or a file that ends first, still leaves an entry
  // that ends the list as the last one in use.
  book.chapterCount = 0;
  bool ended = false;
  while (book.chapterCount < MAX_CHAPTERS && !in.eof()) {
    ChapterEntry& entry = book.chapter(++book.chapterCount);
    entry.title = in.text(BookField::ChapterTitle, entry.title.MAX_LENGTH);
    entry.fileName = in.text(BookField::ChapterFile, entry.fileName.MAX_LENGTH);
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

  book.resumeEnabled = book.resumePending = in.text(BookField::Resume, 255) == "TRUE";
  book.lastChapter = static_cast<std::uint8_t>(in.number(BookField::LastChapter) & 0xFF);
  book.resumeLine = static_cast<std::int32_t>(in.number(BookField::ResumeLine));
  // Cut short by a failed read, the book is not the author's: it would be written back without
  // what was not read.
  if (const base::FileError error = in.error(); error.failed()) {
    held_.reset();
    return error;
  }
  into = book;
  originals_ = std::move(originals);
  return {};
}

std::string BookFile::encoded(std::string_view cells) const {
  if (encoding_ == text::TextEncoding::Cp437) return std::string(cells);
  for (const auto& [read, written] : originals_) {
    if (read == cells) return written;
  }
  std::string text;
  for (const char c : cells) {
    std::array<char, 3> utf8{};
    text.append(utf8.data(), text::encodeCell(static_cast<std::uint8_t>(c), utf8));
  }
  return text;
}

std::string BookFile::text(const BookConfig& book) const {
  std::string text;
  if (encoding_ == text::TextEncoding::Utf8WithBom) text = "\xEF\xBB\xBF";
  const auto line = [this, &text](std::string_view s, bool cells = true) {
    text.append(cells ? encoded(s) : std::string(s));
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
    line(entry.fileName.view(), false);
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
         held_->now() == base::HeldFile::Now::Same && !held_->rewritable();
}

bool BookFile::readsOtherwise(std::string_view saved) const {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(saved.data()),
                                            saved.size());
  // A text of ASCII alone reads the same either way.
  if (std::none_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b >= 0x80; })) {
    return false;
  }
  const bool whole = bytes.size() <= text::DETECT_BYTES;
  const text::TextEncoding next =
      text::detectEncoding(bytes.first(std::min(bytes.size(), text::DETECT_BYTES)), whole);
  const auto utf8 = [](text::TextEncoding e) { return e != text::TextEncoding::Cp437; };
  return utf8(next) != utf8(encoding_);
}

BookFile::WriteBack BookFile::write(const BookConfig& book) {
  lost_.clear();
  writeError_.clear();
  if (!book.resumeEnabled || !held_) return WriteBack::NotAsked;
  if (held_->now() == base::HeldFile::Now::Replaced) return WriteBack::Replaced;
  if (!canWriteBack()) return WriteBack::Kept;
  const std::string saved = text(book);
  // Saved into another encoding, the book would show other titles from then on: left as it is.
  if (readsOtherwise(saved)) return WriteBack::Kept;
  base::FileReplacer out(*held_);
  if (out.begin() && out.write(saved) && out.commit()) {
    lost_ = out.attributesLost();
    return WriteBack::Written;
  }
  if (out.changed()) return WriteBack::Replaced;
  writeError_ = out.error();
  return WriteBack::Failed;
}

}  // namespace quire::book
