/*
 * Remembers where a reader stopped in each book, in one text file with a line per book. Lookup and
 * update both read the file anew and pass its lines through the same parser, so nothing is cached
 * between calls. An update rebuilds the full text in memory before it touches the disk.
 */
#include "book/places.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/file_replacer.h"
#include "platform/user_folders.h"

namespace quire::book {

namespace {

// Far beyond one line for every book a user reads; a larger file is not one of ours.
constexpr std::uintmax_t MAX_FILE_BYTES = 1U << 20U;

// The file's lines; none when it is missing, unreadable or too large, which all read as empty.
std::vector<std::string> readLines(const std::string& file) {
  std::vector<std::string> lines;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec || size > MAX_FILE_BYTES) return lines;
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The whole text must be one number that fits the type: as a chapter, "255" passes, while "256",
// "-1" and "3x" fail.
template <class Number>
bool parse(std::string_view digits, Number& value) {
  if (digits.empty() || digits.front() == '+') return false;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc{} && end == digits.data() + digits.size();
}

// The book and the place a line holds; the path runs to the last two tabs, so it may hold tabs.
struct Entry {
  // Points into the parsed line, so an Entry must not outlive that string.
  std::string_view book;
  Place place;
};

std::optional<Entry> parseLine(std::string_view line) {
  const std::size_t lineTab = line.rfind('\t');
  // With the tab at 0, lineTab - 1 would wrap round and the next search would find the same tab
  // again.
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

}  // namespace

std::optional<Place> Places::find(std::string_view book) const {
  if (file_.empty()) return std::nullopt;
  std::optional<Place> found;
  for (const std::string& line : readLines(file_)) {
    if (const std::optional<Entry> entry = parseLine(line); entry && entry->book == book) {
      // Of several lines for one book, the last one wins.
      found = entry->place;
    }
  }
  return found;
}

bool Places::keep(std::string_view book, Place place) const {
  // A relative path would make a line that parseLine refuses, so its place could never be found
  // again; a newline would cut the line in two.
  if (file_.empty() || !book.starts_with('/') || book.find('\n') != std::string_view::npos) {
    return false;
  }
  const std::string kept =
      std::string(book) + '\t' + std::to_string(place.chapter) + '\t' + std::to_string(place.line);
  std::string text;
  bool written = false;
  for (const std::string& line : readLines(file_)) {
    const std::optional<Entry> entry = parseLine(line);
    if (entry && entry->book == book) {
      if (written) continue;  // one line per book
      text += kept + '\n';
      written = true;
    } else if (!line.empty()) {
      text += line + '\n';
    }
  }
  if (!written) text += kept + '\n';

  const std::filesystem::path folder = std::filesystem::path(file_).parent_path();
  if (!folder.empty() && platform::createFolders(folder.string()) != 0) return false;
  const platform::HeldFile held(file_);
  platform::FileReplacer out(held);
  // The first step that fails ends the chain, so commit follows only a successful write.
  return out.begin() && out.write(text) && out.commit();
}

}  // namespace quire::book
