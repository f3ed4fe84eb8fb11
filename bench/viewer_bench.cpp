// The viewer on a very long chapter: End against `wc -l` on the same file, a slide back deep in the
// chapter against one near its start, and a run of PgUp presses from the end.
//
//   bench_viewer_bench DIR [LINES]    (the chapter is generated once into DIR)
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench_support.h"
#include "launcher/launcher.h"
#include "programs/posix_process_runner.h"
#include "toolkit/toolkit.h"
#include "viewer/line_window.h"
#include "viewer/viewer.h"

namespace {

using namespace quire;

std::string generate(const std::filesystem::path& dir, long lines) {
  std::filesystem::create_directories(dir);
  std::string path = (dir / ("chapter-" + std::to_string(lines) + ".txt")).string();
  if (std::filesystem::exists(path)) return path;
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> length(0, 120);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::ofstream out(path + ".part", std::ios::binary);
  std::string line;
  for (long i = 0; i < lines; ++i) {
    line.assign(static_cast<std::size_t>(length(random)), ' ');
    for (char& c : line) c = static_cast<char>(letter(random));
    line += "\r\n";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  out.close();
  std::filesystem::rename(path + ".part", path);
  return path;
}

// One headless viewer over the chapter, typing these keys.
struct Reader {
  explicit Reader(std::vector<std::string> keys)
      : terminal(std::move(keys)),
        kit({terminal, clock, tone, true}),
        window(kit, book.resumePending),
        launcher(kit, runner, book),
        viewer(kit, window, launcher, book, printer) {
    kit.initToolkit();
    kit.sound.soundOn = false;
  }
  bench::ScriptTerminal terminal;
  bench::SteadyClock clock;
  bench::SilentTone tone;
  programs::PosixProcessRunner runner;
  toolkit::Toolkit kit;
  struct NoPrinter final : devices::PrinterPort {
    std::uint8_t status(std::uint8_t) override { return 0; }
    std::unique_ptr<devices::PrintJob> startJob() override { return nullptr; }
  } printer;
  book::BookConfig book;
  viewer::LineWindow window;
  launcher::Launcher launcher;
  viewer::Viewer viewer;
};

constexpr const char* END_KEY = "\x1b[F";
constexpr const char* PGUP_KEY = "\x1b[5~";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [LINES]\n", argv[0]);
    return 2;
  }
  const long lines = argc > 2 ? std::stol(argv[2]) : 10'000'000;
  const std::string path = generate(argv[1], lines);
  std::printf("chapter: %ld lines, %.0f MB\n", lines,
              static_cast<double>(std::filesystem::file_size(path)) / 1e6);
  constexpr int RUNS = 5;

  const bench::Timing wc = bench::timeRuns(RUNS, [&] { bench::runQuietly({"wc", "-l", path}); });
  const bench::Timing end = bench::timeRuns(RUNS, [&] {
    Reader r({END_KEY});
    r.viewer.openChapter(path);
  });
  std::printf("\n%-34s %10s %10s\n", "", "min ms", "median ms");
  std::printf("%-34s %10.1f %10.1f\n", "wc -l", wc.minMs, wc.medianMs);
  std::printf("%-34s %10.1f %10.1f\n", "quire: open, End", end.minMs, end.medianMs);
  std::printf("%-34s %10.2f %10.2f\n", "ratio quire / wc -l", end.minMs / wc.minMs,
              end.medianMs / wc.medianMs);

  // One slide back at a given chapter line, timed alone.
  const auto slideBackAt = [&](long line) {
    Reader r({});
    if (r.window.chapterFile().open(path).failed()) return bench::Timing{};
    r.window.takeSlots();
    r.window.loadFromStart();
    // Stepped there, as the index is filled by slide after slide.
    r.window.landOn(1);
    r.window.stepTowards(line);
    return bench::timeRuns(RUNS, [&] {
      r.window.slideBack();
      r.window.slideForward();
    });
  };
  // Each run slides back and forward again, so that every run starts from the same place; the
  // slide forward costs the same anywhere in the chapter.
  const bench::Timing early = slideBackAt(1'000);
  const bench::Timing deep = slideBackAt(lines * 9 / 10);
  std::printf("\n%-34s %10.3f %10.3f\n", "slide back + forward at line 1,000", early.minMs,
              early.medianMs);
  std::printf("%-34s %10.3f %10.3f\n",
              ("slide back + forward at line " + std::to_string(lines * 9 / 10)).c_str(),
              deep.minMs, deep.medianMs);
  std::printf("%-34s %10.2f %10.2f\n", "ratio deep / early", deep.minMs / early.minMs,
              deep.medianMs / early.medianMs);

  // From the first PgUp handed over to the key after the hundredth.
  std::vector<std::string> pageUps(1, END_KEY);
  for (int i = 0; i < 100; ++i) pageUps.emplace_back(PGUP_KEY);
  std::vector<double> spans;
  for (int run = 0; run < RUNS; ++run) {
    Reader r(pageUps);
    r.viewer.openChapter(path);
    spans.push_back(r.terminal.deliveredMs.at(101) - r.terminal.deliveredMs.at(1));
  }
  std::sort(spans.begin(), spans.end());
  std::printf("\n%-34s %10.1f %10.1f\n", "100 PgUp from the end", spans.front(),
              spans[spans.size() / 2]);
  return 0;
}
