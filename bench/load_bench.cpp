// Loading a chapter to its end through the line window against `wc -l` on the same file: a chapter
// of a million short lines, and one 50 MB line without a line end.
//
//   bench_load_bench DIR [RUNS]    (the files are generated once into DIR)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "toolkit/toolkit.h"
#include "viewer/line_window.h"

namespace {

using namespace quire;
namespace fs = std::filesystem;

// Written under a temporary name and renamed, so that an interrupted run never leaves a short file
// that a later run would take as done.
template <typename Fill>
std::string generate(const fs::path& dir, const std::string& name, Fill fill) {
  const std::string path = (dir / name).string();
  if (fs::exists(path)) return path;
  {
    std::ofstream out(path + ".part", std::ios::binary | std::ios::trunc);
    fill(out);
  }
  fs::rename(path + ".part", path);
  return path;
}

std::string manyLines(const fs::path& dir) {
  return generate(dir, "lines-1000000.txt", [](std::ofstream& out) {
    std::mt19937 random(1987);
    std::uniform_int_distribution<int> length(0, 120);
    std::uniform_int_distribution<int> letter(0, 31);  // a few blanks among the letters
    std::string chunk;
    for (int i = 0; i < 1'000'000; ++i) {
      for (int n = length(random); n > 0; --n) {
        const int c = letter(random);
        chunk += c < 26 ? static_cast<char>('a' + c) : ' ';
      }
      chunk += "\r\n";
      if (chunk.size() > (1 << 20)) {
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        chunk.clear();
      }
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  });
}

std::string oneLongLine(const fs::path& dir) {
  return generate(dir, "one-line-50mb.txt", [](std::ofstream& out) {
    std::string block;
    for (int i = 0; i < (1 << 20); ++i) block += static_cast<char>('a' + i % 26);
    for (int i = 0; i < 50; ++i)
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
  });
}

// A headless window, loading a chapter to its end as the End key would.
struct Loader {
  Loader() : terminal({}), kit({terminal, clock, tone, true}), window(kit, resumePending) {
    kit.initToolkit();
  }

  long load(const std::string& path) {
    if (!window.chapterFile.open(path)) {
      std::fprintf(stderr, "cannot open %s\n", path.c_str());
      std::exit(1);
    }
    window.lineSlots = std::make_unique<viewer::LineSlots>();
    window.loadFromStart();
    long slides = 0;
    while (window.hasLaterLines) {
      window.currentSlot = viewer::SLIDE_FORWARD_AFTER + 1;
      window.slideForward();
      ++slides;
    }
    window.chapterFile.close();
    window.lineSlots.reset();
    // The lines of the chapter, as a check that all of it was read.
    const long offset = slides == 0 ? 0 : window.linesConsumed - viewer::LINE_WINDOW_SLOTS;
    return offset + window.lastSlot;
  }

  bench::ScriptTerminal terminal;
  bench::SteadyClock clock;
  bench::SilentTone tone;
  toolkit::Toolkit kit;
  bool resumePending = false;
  viewer::LineWindow window;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [RUNS]\n", argv[0]);
    return 1;
  }
  const fs::path dir = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  fs::create_directories(dir);
  const std::vector<std::string> files = {manyLines(dir), oneLongLine(dir)};

  Loader loader;
  std::printf("%-20s %10s %12s %10s %12s %8s %8s\n", "file", "MB", "wc -l min", "median",
              "quire min", "median", "ratio");
  std::fflush(stdout);  // before any fork, or the children would write it again
  bool met = true;
  for (const std::string& path : files) {
    // Once untimed, so that both start with the file in the page cache.
    bench::runQuietly({"wc", "-l", path});
    const long lines = loader.load(path);
    const bench::Timing wc = bench::timeRuns(runs, [&] { bench::runQuietly({"wc", "-l", path}); });
    const bench::Timing quire = bench::timeRuns(runs, [&] { (void)loader.load(path); });
    const double ratio = quire.medianMs / wc.medianMs;
    met = met && ratio <= 2.0;
    std::printf("%-20s %10.1f %12.1f %10.1f %12.1f %8.1f %8.2f   (%ld lines)\n",
                fs::path(path).filename().c_str(), static_cast<double>(fs::file_size(path)) / 1e6,
                wc.minMs, wc.medianMs, quire.minMs, quire.medianMs, ratio, lines);
    std::fflush(stdout);
  }
  std::printf("target: quire within 2x of wc -l (median): %s\n", met ? "met" : "MISSED");
  return 0;
}
