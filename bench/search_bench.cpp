// Find in a 10,000,000-line chapter and global search over a book of 50 chapters, each against
// `grep -c -i` on the same files in the same run.
//
//   bench_search_bench DIR    (the chapter and the book are generated once into DIR)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/posix_process_runner.h"
#include "shell/program.h"

namespace {

using namespace quire;
namespace fs = std::filesystem;

constexpr std::string_view PHRASE = "Needle In A Haystack";
constexpr long CHAPTER_LINES = 10'000'000;
constexpr long PHRASE_LINE = CHAPTER_LINES - 1'000;
constexpr int BOOK_CHAPTERS = 50;
constexpr long BOOK_CHAPTER_LINES = 100'000;
constexpr int PHRASE_CHAPTERS[] = {7, 23, 41};
constexpr int RUNS = 5;

// Lines of 0-120 random lower-case letters and blanks, CR LF ended; one line holds the phrase in
// its first 79 columns, where the reader looks.
void writeChapter(const fs::path& path, long lines, long phraseLine, std::uint64_t seed) {
  if (fs::exists(path)) return;
  static constexpr char SYMBOLS[] = "abcdefghijklmnopqrstuvwxyz      ";  // 32
  std::mt19937_64 random(seed);
  std::string text;
  text.reserve(std::size_t{1} << 24);
  std::ofstream out(path.string() + ".part", std::ios::binary);
  for (long n = 1; n <= lines; ++n) {
    const std::uint64_t r = random();
    const auto length = static_cast<std::size_t>(r % 121);
    std::uint64_t bits = random();
    for (std::size_t i = 0, left = 12; i < length; ++i, --left) {
      if (left == 0) {
        bits = random();
        left = 12;
      }
      text.push_back(SYMBOLS[bits & 31]);
      bits >>= 5;
    }
    if (n == phraseLine) {
      text.resize(text.size() - length);
      text += "found a " + std::string(PHRASE) + " here";
    }
    text += "\r\n";
    if (text.size() > (std::size_t{1} << 24) - 256) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  fs::rename(path.string() + ".part", path);
}

std::string chapterName(int n) {
  return "CH" + std::to_string(100 + n).substr(1) + ".TXT";
}

fs::path writeBook(const fs::path& dir) {
  fs::create_directories(dir);
  std::string cfg = "N\r\nSearch bench\r\n15\r\n1\r\n15\r\n2\r\n0\r\n7\r\n14\r\n0\r\n";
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
  return dir;
}

// Types one key each time the program waits for one, and counts them; then Q, for ever.
class KeyTerminal final : public platform::Terminal {
 public:
  explicit KeyTerminal(std::vector<std::string> keys) : keys_(std::move(keys)) {}
  void present(const platform::CellBytes&, platform::CursorPlace, int) override {}
  std::size_t read(std::span<std::uint8_t> buffer, int timeoutMs) override {
    if (timeoutMs == 0) return 0;
    const std::string k = taken_ < keys_.size() ? keys_[taken_++] : "q";
    std::copy(k.begin(), k.end(), buffer.begin());
    return k.size();
  }
  [[nodiscard]] int breakSignal() const override { return 0; }
  [[nodiscard]] bool hasMouse() const override { return false; }
  void bell() override {}
  void release() override {}
  void reclaim() override {}
  void farewell(std::span<const std::string_view> /*lines*/) override {}
  [[nodiscard]] platform::PictureRoom pictureRoom() override { return {}; }
  void showPicture(std::string_view /*drawing*/) override {}
  void endPicture() override {}
  [[nodiscard]] bool allTaken() const { return taken_ == keys_.size(); }

 private:
  std::vector<std::string> keys_;
  std::size_t taken_ = 0;
};

struct NoPrinter final : platform::PrinterPort {
  std::uint8_t status(std::uint8_t) override { return 0; }
  std::unique_ptr<platform::PrintJob> startJob() override { return nullptr; }
};

// A whole headless program, for the viewer and the book's records.
struct Run {
  explicit Run(std::vector<std::string> keys)
      : terminal(std::move(keys)),
        program(shell::Platform{terminal, clock, tone, runner, printer, true}) {
    program.toolkit.initToolkit();
    program.toolkit.sound.soundOn = false;
  }
  KeyTerminal terminal;
  bench::SteadyClock clock;
  bench::SilentTone tone;
  platform::PosixProcessRunner runner;
  NoPrinter printer;
  shell::Program program;
};

std::vector<std::string> keysFor(char command, std::vector<std::string> atTheEnd) {
  std::vector<std::string> keys = {std::string(1, command)};
  for (const char c : PHRASE) keys.emplace_back(1, c);
  keys.emplace_back("\r");
  keys.insert(keys.end(), atTheEnd.begin(), atTheEnd.end());
  return keys;
}

void row(const char* what, const bench::Timing& t) {
  std::printf("%-44s %10.1f %10.1f\n", what, t.minMs, t.medianMs);
}
void ratio(const char* what, const bench::Timing& quire, const bench::Timing& baseline) {
  std::printf("%-44s %10.2f %10.2f\n", what, quire.minMs / baseline.minMs,
              quire.medianMs / baseline.medianMs);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const fs::path dir = fs::absolute(argv[1]);
  fs::create_directories(dir);
  const fs::path chapter = dir / "search-10000000.txt";
  writeChapter(chapter, CHAPTER_LINES, PHRASE_LINE, 20261222);
  const fs::path book = writeBook(dir / "search-book");
  std::printf("chapter: %ld lines, %.0f MB, the phrase on line %ld\n", CHAPTER_LINES,
              static_cast<double>(fs::file_size(chapter)) / 1e6, PHRASE_LINE);
  std::printf("book: %d chapters of %ld lines, the phrase in %zu of them\n", BOOK_CHAPTERS,
              BOOK_CHAPTER_LINES, std::size(PHRASE_CHAPTERS));

  const std::string phrase(PHRASE);
  const bench::Timing grepOne = bench::timeRuns(RUNS, [&] {
    bench::runQuietly({"env", "LC_ALL=C", "grep", "-c", "-i", phrase, chapter.string()});
  });
  bool foundWhereExpected = true;
  const bench::Timing find = bench::timeRuns(RUNS, [&] {
    Run r(keysFor('s', {"x"}));
    r.program.viewer.openChapter(chapter.string());
    // Stopped at the match, the page ends 13 lines below it.
    foundWhereExpected = foundWhereExpected && r.terminal.allTaken() &&
                         r.program.window.currentLine == PHRASE_LINE + 13;
  });

  std::vector<std::string> grepBook = {"env", "LC_ALL=C", "grep", "-c", "-i", phrase};
  for (int n = 1; n <= BOOK_CHAPTERS; ++n) grepBook.push_back((book / chapterName(n)).string());
  const bench::Timing grepAll = bench::timeRuns(RUNS, [&] { bench::runQuietly(grepBook); });
  const fs::path before = fs::current_path();
  fs::current_path(book);
  bool everyBoxCame = true;
  const bench::Timing global = bench::timeRuns(RUNS, [&] {
    Run r(keysFor('g', std::vector<std::string>(std::size(PHRASE_CHAPTERS), "c")));
    r.program.loadConfig("book.cfg");
    r.program.viewer.currentChapter = 1;
    r.program.viewer.openChapter(chapterName(1));
    everyBoxCame =
        everyBoxCame && r.terminal.allTaken() && r.program.viewer.currentChapter == BOOK_CHAPTERS;
  });
  fs::current_path(before);

  std::printf("\n%-44s %10s %10s\n", "", "min ms", "median ms");
  row("LC_ALL=C grep -c -i, the chapter", grepOne);
  row("quire: S, the phrase, up to its match", find);
  ratio("ratio quire / grep", find, grepOne);
  std::printf("\n");
  row("LC_ALL=C grep -c -i, the book's 50 files", grepAll);
  row("quire: G over the book, C at each box", global);
  ratio("ratio quire / grep", global, grepAll);
  if (!foundWhereExpected) std::printf("\nFIND DID NOT STOP AT THE PHRASE\n");
  if (!everyBoxCame) std::printf("\nGLOBAL SEARCH DID NOT SHOW A BOX FOR EACH CHAPTER\n");
  return foundWhereExpected && everyBoxCame ? 0 : 1;
}
