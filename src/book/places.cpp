/*
 * Keeps reading places in a text file that is read afresh on each call, with nothing cached in the
 * object. find scans it without a lock, while keep locks, reads, rebuilds the text with one line
 * changed or added, and replaces the file. Both split and parse lines with the same helpers, so
 * what keep writes is in the form find accepts.
 */
#include "book/places.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/file_lock.h"
#include "base/file_replacer.h"
#include "base/user_folders.h"

namespace quire::book {

namespace {

constexpr std::string_view NOT_KEPT = "; the place was not kept";

// The views point into text, which must outlive them. A final newline adds no empty line, but one
// in the middle does: "a\n\nb" gives three.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The whole field must be a number that fits the type: "12x" fails, and so does 300 for the 8-bit
// chapter.
template <class Number>
bool parse(std::string_view digits, Number& value) {
  if (digits.empty() || digits.front() == '+') return false;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc{} && end == digits.data() + digits.size();
}

// The book and the place a line holds; the path runs to the last two tabs, so it may hold tabs.
struct Entry {
  std::string_view book;
  Place place;
};

std::optional<Entry> parseLine(std::string_view line) {
  const std::size_t lineTab = line.rfind('\t');
  // A tab at 0 leaves no room for a second one, and lineTab - 1 would wrap round and search the
  // whole line again.
  if (lineTab == std::string_view::npos || lineTab == 0) return std::nullopt;
  const std::size_t chapterTab = line.rfind('\t', lineTab - 1);
  if (chapterTab == std::string_view::npos) return std::nullopt;
  Entry entry{line.substr(0, chapterTab), {}};
  if (!entry.book.starts_with('/')) return std::nullopt;
  if (!parse(line.substr(chapterTab + 1, lineTab - chapterTab - 1), entry.place.chapter) ||
      !parse(line.substr(lineTab + 1), entry.place.line)) {
    return std::nullopt;
  }
  return entry;
}

// Why the file held cannot be read for a keep; "" when text holds it (empty when there is none).
std::string readForKeep(const base::HeldFile& held, std::string& text) {
  const base::HeldFile::Existing& there = held.existing();
  // A missing file is no error: text stays empty and the first keep creates the file.
  if (!there.exists) return "";
  const std::string& file = held.target();
  // Neither is a file quire wrote: left as it is, and as what it names.
  if (there.link) return file + " is a symbolic link; not read or written through it";
  if (!there.regular) return file + ": not a regular file";
  const int error = held.read(text, Places::MAX_FILE_BYTES);
  if (error == EFBIG) {
    return file + " is over " + std::to_string(Places::MAX_FILE_BYTES >> 20U) +
           " MiB, too large to be quire's; left as it is";
  }
  return error == 0 ? "" : "cannot read " + file + ": " + std::strerror(error);
}

}  // namespace

std::optional<Place> Places::find(std::string_view book) const {
  if (file_.empty()) return std::nullopt;
  std::string text;
  if (base::HeldFile(file_).read(text, MAX_FILE_BYTES) != 0) return std::nullopt;
  std::optional<Place> found;
  // No early return, so the last line for the book wins if there are several.
  for (const std::string_view line : splitLines(text)) {
    if (const std::optional<Entry> entry = parseLine(line); entry && entry->book == book) {
      found = entry->place;
    }
  }
  return found;
}

bool Places::keep(std::string_view book, Place place, std::string& why) const {
  why.clear();
  // A newline would break the entry in two, and parseLine would refuse a relative path when
  // reading it back.
  if (file_.empty() || !book.starts_with('/') || book.find('\n') != std::string_view::npos) {
    return false;
  }
  const std::string folder = std::filesystem::path(file_).parent_path().string();
  // The folder must be there before the lock, whose file lies in it. A bare file name has no
  // folder to make.
  if (const int error = folder.empty() ? 0 : base::createFolders(folder); error != 0) {
    why = "cannot make " + folder + ": " + std::strerror(error) + std::string(NOT_KEPT);
    return false;
  }
  // From before the read to after the rename: another quire's keep in between would be lost.
  const base::FileLock lock(file_ + ".lock", lockWait_, file_);
  if (!lock.held()) {
    why = lock.error() + std::string(NOT_KEPT);
    return false;
  }
  // Looked at only once the lock is held, so the text read includes what an earlier keep wrote.
  const base::HeldFile held(file_);
  std::string old;
  if (why = readForKeep(held, old); !why.empty()) {
    why += NOT_KEPT;
    return false;
  }

  // to_string takes the 8-bit chapter as an int, so 3 is written as the digit and not as a control
  // character.
  const std::string kept =
      std::string(book) + '\t' + std::to_string(place.chapter) + '\t' + std::to_string(place.line);
  std::string text;
  text.reserve(old.size() + kept.size() + 1);
  bool written = false;
  for (const std::string_view line : splitLines(old)) {
    const std::optional<Entry> entry = parseLine(line);
    // The new place takes the position of the book's first line and later duplicates go. Lines
    // that do not parse are copied, empty ones dropped, and a last line without a newline gains
    // one.
    if (entry && entry->book == book) {
      if (written) continue;  // one line per book
      text += kept + '\n';
      written = true;
    } else if (!line.empty()) {
      text.append(line) += '\n';
    }
  }
  // A book not seen before goes at the end.
  if (!written) text += kept + '\n';

  base::FileReplacer out(held);
  // The first step to fail stops the rest, and its error becomes the reason. The lock was declared
  // before held and out, so it is released after both are gone.
  if (out.begin() && out.write(text) && out.commit()) return true;
  why = out.error() + std::string(NOT_KEPT);
  return false;
}

}  // namespace quire::book
