// Find in a 10,000,000-line chapter and global search over a book of 50 chapters, each against
// `grep -c -i` on the same files in the same run.
//
//   bench_search_bench DIR    (the chapter and the book are generated once into DIR)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bench_support.h"
#include "programs/posix_process_runner.h"
#include "shell/program.h"

namespace {

using namespace quire;
namespace fs = std::filesystem;
using namespace quire::bench;

// An odd count, so the median that timeRuns picks, index 5 / 2 = 2 of the sorted times, is the
// true middle run.
constexpr int RUNS = 5;

struct NoPrinter final : devices::PrinterPort {
  std::uint8_t status(std::uint8_t) override { return 0; }
  std::unique_ptr<devices::PrintJob> startJob() override { return nullptr; }
};

// A whole headless program, for the viewer and the book's records.
struct Run {
  // Members are built in the order they are declared, so program stays last: its Platform is made
  // from the terminal, clock, tone, runner and printer above it.
  explicit Run(std::vector<std::string> keys)
      : terminal(std::move(keys)),
        program(shell::Platform{terminal, clock, tone, runner, printer, true}) {
    program.toolkit.initToolkit();
    program.toolkit.sound.soundOn = false;
  }
  bench::ScriptTerminal terminal;
  bench::SteadyClock clock;
  bench::SilentTone tone;
  programs::PosixProcessRunner runner;
  NoPrinter printer;
  shell::Program program;
};

// One string for each key press, because ScriptTerminal hands over one entry per waiting read. The
// command, the 20 characters of PHRASE and Enter make 22 entries, before those of atTheEnd.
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
// Minimum over minimum and median over median; a value above 1 means quire took longer than the
// baseline.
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
  // A file already there is kept as it is, so a changed seed or line count takes effect only after
  // the old file is deleted.
  writeChapter(chapter, CHAPTER_LINES, PHRASE_LINE, 20261222);
  const fs::path book = dir / "search-book";
  writeBook(book, "Search bench");
  std::printf("chapter: %ld lines, %.0f MB, the phrase on line %ld\n", CHAPTER_LINES,
              static_cast<double>(fs::file_size(chapter)) / 1e6, PHRASE_LINE);
  std::printf("book: %d chapters of %ld lines, the phrase in %zu of them\n", BOOK_CHAPTERS,
              BOOK_CHAPTER_LINES, std::size(PHRASE_CHAPTERS));

  const std::string phrase(PHRASE);
  const bench::Timing grepOne = bench::timeRuns(RUNS, [&] {
    // runQuietly starts no shell, so env is what sets LC_ALL for grep.
    bench::runQuietly({"env", "LC_ALL=C", "grep", "-c", "-i", phrase, chapter.string()});
  });
  bool foundWhereExpected = true;
  const bench::Timing find = bench::timeRuns(RUNS, [&] {
    // Each run needs a new Run, since a script is used up as it is read; building the program is
    // therefore part of the time. allTaken holds only if the x after the search was read too.
    Run r(keysFor('s', {"x"}));
    r.program.viewer.openChapter(chapter.string());
    // Stopped at the match, the page ends 13 lines below it.
    foundWhereExpected = foundWhereExpected && r.terminal.allTaken() &&
                         r.program.window.currentLine() == PHRASE_LINE + 13;
  });

  std::vector<std::string> grepBook = {"env", "LC_ALL=C", "grep", "-c", "-i", phrase};
  for (int n = 1; n <= BOOK_CHAPTERS; ++n) grepBook.push_back((book / chapterName(n)).string());
  const bench::Timing grepAll = bench::timeRuns(RUNS, [&] { bench::runQuietly(grepBook); });
  const fs::path before = fs::current_path();
  // The config and the chapters are opened by bare name, so the working directory must be the
  // book's folder. It belongs to the whole process and is put back after the runs.
  fs::current_path(book);
  bool everyBoxCame = true;
  const bench::Timing global = bench::timeRuns(RUNS, [&] {
    // One c for each chapter holding the phrase, three here. After the last, at chapter 41, the
    // search must still run on to chapter 50 for the check below to pass.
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
  // Only a search that ended in the wrong place fails the run; a slow ratio is just printed.
  return foundWhereExpected && everyBoxCame ? 0 : 1;
}
