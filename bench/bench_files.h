#pragma once
// The files the search and reading benchmarks run on, generated once into a folder: a chapter of
// numbered lines with a phrase near its end, and a book of chapters with it in a few of them. And
// the goal a figure is held to.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace quire::bench {

namespace fs = std::filesystem;

constexpr std::string_view PHRASE = "Needle In A Haystack";
constexpr long CHAPTER_LINES = 10'000'000;
constexpr long PHRASE_LINE = CHAPTER_LINES - 1'000;
constexpr int BOOK_CHAPTERS = 50;
constexpr long BOOK_CHAPTER_LINES = 100'000;
constexpr int PHRASE_CHAPTERS[] = {7, 23, 41};

// Each line begins with its number, so that every page shows where it is; the rest is 0-100
// random letters and blanks, CR LF ended. The phrase line reads "found a Needle In A Haystack".
inline std::string numbered(long n) {
  char number[24];
  std::snprintf(number, sizeof number, "%08ld", n);
  return number;
}

// The letters e and u may be written accented instead, as é and ü: the same text, with a few
// characters a line that are not ASCII, in UTF-8 or in code page 437.
enum class Accents : std::uint8_t { None, Utf8, Cp437 };

inline void writeChapter(const fs::path& path, long lines, long phraseLine, std::uint64_t seed,
                         std::string_view lineEnd = "\r\n", Accents accents = Accents::None) {
  if (fs::exists(path)) return;
  static constexpr char SYMBOLS[] = "abcdefghijklmnopqrstuvwxyz      ";  // 32
  const std::string_view accented[2] = {accents == Accents::Utf8    ? "\xC3\xA9"
                                        : accents == Accents::Cp437 ? "\x82"
                                                                    : "e",
                                        accents == Accents::Utf8    ? "\xC3\xBC"
                                        : accents == Accents::Cp437 ? "\x81"
                                                                    : "u"};
  std::mt19937_64 random(seed);
  std::string text;
  std::ofstream out(path.string() + ".part", std::ios::binary | std::ios::trunc);
  for (long n = 1; n <= lines; ++n) {
    text += numbered(n);
    if (n == phraseLine) {
      text += " found a " + std::string(PHRASE) + " here";
    } else {
      const auto length = static_cast<std::size_t>(random() % 101);
      if (length > 0) text += ' ';
      std::uint64_t bits = random();
      for (std::size_t i = 0, left = 12; i < length; ++i, --left) {
        if (left == 0) {
          bits = random();
          left = 12;
        }
        const char symbol = SYMBOLS[bits & 31];
        if (symbol == 'e' || symbol == 'u') {
          text += accented[symbol == 'e' ? 0 : 1];
        } else {
          text.push_back(symbol);
        }
        bits >>= 5;
      }
    }
    text += lineEnd;
    if (text.size() > (std::size_t{1} << 24)) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // Under a temporary name first, so that an interrupted run leaves no short file behind.
  fs::rename(path.string() + ".part", path);
}

inline std::string chapterName(int n) {
  return "CH" + std::to_string(100 + n).substr(1) + ".TXT";
}

// The book of BOOK_CHAPTERS chapters, the phrase half-way through those of PHRASE_CHAPTERS.
inline void writeBook(const fs::path& dir, std::string_view title) {
  fs::create_directories(dir);
  std::string cfg =
      "N\r\n" + std::string(title) + "\r\n15\r\n1\r\n15\r\n2\r\n0\r\n7\r\n14\r\n0\r\n";
  cfg += "Header one\r\nHeader two\r\nHeader three\r\nno sound\r\n";
  for (int n = 1; n <= BOOK_CHAPTERS; ++n) {
    const bool holds = std::find(std::begin(PHRASE_CHAPTERS), std::end(PHRASE_CHAPTERS), n) !=
                       std::end(PHRASE_CHAPTERS);
    writeChapter(dir / chapterName(n), BOOK_CHAPTER_LINES, holds ? BOOK_CHAPTER_LINES / 2 : 0,
                 static_cast<std::uint64_t>(1000 + n));
    cfg += "Chapter " + std::to_string(n) + "\r\n" + chapterName(n) + "\r\n";
  }
  cfg += "QUIT\r\n\r\nFALSE\r\n1\r\n0\r\n";
  std::ofstream(dir / "book.cfg", std::ios::binary) << cfg;
}

// A book of one chapter, "Only chapter", the file given under `name` (linked where it can be,
// else copied).
inline void writeOneChapterBook(const fs::path& dir, const fs::path& chapter,
                                std::string_view title, const std::string& name = "ONLY.TXT") {
  fs::create_directories(dir);
  if (!fs::exists(dir / name)) {
    std::error_code linked;
    fs::create_hard_link(chapter, dir / name, linked);
    if (linked) fs::copy_file(chapter, dir / name);
  }
  std::string cfg =
      "N\r\n" + std::string(title) + "\r\n15\r\n1\r\n15\r\n2\r\n0\r\n7\r\n14\r\n0\r\n";
  cfg += "Header one\r\nHeader two\r\nHeader three\r\nno sound\r\n";
  cfg += "Only chapter\r\n" + name + "\r\nQUIT\r\n\r\nFALSE\r\n1\r\n0\r\n";
  std::ofstream(dir / "book.cfg", std::ios::binary) << cfg;
}

// What a figure must reach: its median at most `most` times its baseline's median (`ratio`), or at
// most `most` in its own unit. The verdict is printed beside the figure.
struct Goal {
  double most = 1.0;
  bool ratio = true;
};

// "goal <= 1.00x: MET", or "goal <= 4000: MISSED".
inline std::string verdict(const Goal& goal, double median, double baselineMedian) {
  const double value = goal.ratio ? median / baselineMedian : median;
  char text[64];
  std::snprintf(text, sizeof text, "goal <= %.2f%s: %s", goal.most, goal.ratio ? "x" : "",
                value <= goal.most ? "MET" : "MISSED");
  return text;
}

}  // namespace quire::bench
