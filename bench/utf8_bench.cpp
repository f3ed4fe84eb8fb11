// UTF-8 chapters: how rarely a code page 437 text would be taken for UTF-8, and a UTF-8 chapter
// read to its end through the line window against the same text in code page 437.
//
//   bench_utf8_bench DIR [LINES] [RUNS]    (the chapters are generated once into DIR)
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "text/utf8.h"
#include "toolkit/toolkit.h"
#include "viewer/line_window.h"

namespace {

using namespace quire;
namespace fs = std::filesystem;

bool passes(const std::vector<std::uint8_t>& text) {
  return text::detectEncoding(text, true) != text::TextEncoding::Cp437;
}

// Accented letters and the line-drawing characters of code page 437.
std::vector<std::uint8_t> accentsAndLines() {
  std::vector<std::uint8_t> set;
  for (unsigned b = 0x80; b <= 0x9A; ++b) set.push_back(static_cast<std::uint8_t>(b));
  for (unsigned b = 0xA0; b <= 0xA5; ++b) set.push_back(static_cast<std::uint8_t>(b));
  for (unsigned b = 0xB0; b <= 0xDF; ++b) set.push_back(static_cast<std::uint8_t>(b));
  return set;
}

// Every run of n characters of the set between ASCII words, as it would sit in a line.
void runsOf(int n, const std::vector<std::uint8_t>& set) {
  long total = 0;
  long passed = 0;
  std::vector<std::size_t> at(static_cast<std::size_t>(n), 0);
  for (;;) {
    std::vector<std::uint8_t> text = {'a', ' '};
    for (const std::size_t i : at) text.push_back(set[i]);
    text.push_back(' ');
    ++total;
    passed += passes(text) ? 1 : 0;
    std::size_t k = 0;
    while (k < at.size() && ++at[k] == set.size()) at[k++] = 0;
    if (k == at.size()) break;
  }
  std::printf("  runs of %d: %ld of %ld pass as UTF-8 (%.2f%%)\n", n, passed, total,
              100.0 * static_cast<double>(passed) / static_cast<double>(total));
}

void detection(const fs::path& demo) {
  std::printf("code page 437 text taken for UTF-8:\n");
  long files = 0;
  long passed = 0;
  for (const auto& entry : fs::directory_iterator(demo)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> text((std::istreambuf_iterator<char>(in)), {});
    ++files;
    if (passes(text)) {
      ++passed;
      std::printf("  passes: %s\n", entry.path().filename().c_str());
    }
  }
  std::printf("  demo book: %ld of %ld files pass as UTF-8\n", passed, files);
  const std::vector<std::uint8_t> set = accentsAndLines();
  std::printf("  (%zu characters: accented letters and line drawing)\n", set.size());
  for (int n = 1; n <= 4; ++n) runsOf(n, set);
}

// A text of words with an accented letter now and then and a box's top every so often, written
// as code page 437 and as UTF-8: accents are `accentRate` in 1000 of the characters, and one line
// in `boxEvery` is a box's top.
struct Mix {
  const char* name;
  int accentRate;
  long boxEvery;
};
constexpr std::array<Mix, 2> MIXES = {{{"prose", 10, 200}, {"dense", 40, 20}}};

std::pair<std::string, std::string> generate(const fs::path& dir, long lines, const Mix& mix) {
  const std::string base =
      (dir / ("utf8-" + std::string(mix.name) + "-" + std::to_string(lines))).string();
  std::pair<std::string, std::string> paths = {base + "-cp437.txt", base + "-utf8.txt"};
  if (fs::exists(paths.first) && fs::exists(paths.second)) return paths;
  std::mt19937 random(20261224);
  std::uniform_int_distribution<int> length(0, 120);
  std::uniform_int_distribution<int> pick(0, 999);
  const std::array<std::uint8_t, 8> accents = {0x82, 0x8A, 0x85, 0x87, 0x81, 0x94, 0xA4, 0xE1};
  std::ofstream cp437(paths.first + ".part", std::ios::binary);
  std::ofstream utf8(paths.second + ".part", std::ios::binary);
  std::string a;
  std::string u;
  for (long i = 0; i < lines; ++i) {
    const int n = length(random);
    for (int k = 0; k < n; ++k) {
      const int r = pick(random);
      std::uint8_t c = 0;
      if (i % mix.boxEvery == 0) {
        c = k == 0 ? 0xDA : k == n - 1 ? 0xBF : 0xC4;  // a box's top
      } else {
        c = r < mix.accentRate ? accents[static_cast<std::size_t>(r % 8)]
            : r < 180          ? std::uint8_t{' '}
                               : static_cast<std::uint8_t>('a' + r % 26);
      }
      a += static_cast<char>(c);
      std::array<char, 3> bytes{};
      u.append(bytes.data(), text::encodeCell(c, bytes));
    }
    a += "\r\n";
    u += "\r\n";
    if (a.size() > (1 << 20)) {
      cp437.write(a.data(), static_cast<std::streamsize>(a.size()));
      utf8.write(u.data(), static_cast<std::streamsize>(u.size()));
      a.clear();
      u.clear();
    }
  }
  cp437.write(a.data(), static_cast<std::streamsize>(a.size()));
  utf8.write(u.data(), static_cast<std::streamsize>(u.size()));
  cp437.close();
  utf8.close();
  fs::rename(paths.first + ".part", paths.first);
  fs::rename(paths.second + ".part", paths.second);
  return paths;
}

// A headless window reading a chapter to its end, every line into a slot.
struct Loader {
  Loader() : terminal({}), kit({terminal, clock, tone, true}), window(kit, resumePending) {
    kit.initToolkit();
  }
  // Every line into a slot, as slides forward read them (and global search and printing).
  long load(const std::string& path) {
    open(path);
    long slides = 0;
    while (window.hasLaterLines()) {
      window.landOn(viewer::LINE_WINDOW_SLOTS);  // the page's bottom where a step slides
      window.slideForward();
      ++slides;
    }
    return finish(slides);
  }
  // As the End key goes there: lines passed over, only the last window read into slots.
  long end(const std::string& path) {
    open(path);
    window.slideToEnd();
    return finish(1);
  }
  void open(const std::string& path) {
    if (window.chapterFile().open(path).failed()) {
      std::fprintf(stderr, "cannot open %s\n", path.c_str());
      std::exit(1);
    }
    window.takeSlots();
    window.loadFromStart();
  }
  long finish(long slides) {
    window.chapterFile().close();
    window.giveBackSlots();
    const long offset = slides == 0 ? 0 : window.linesConsumed() - viewer::LINE_WINDOW_SLOTS;
    return offset + window.lastSlot();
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
    std::fprintf(stderr, "usage: %s DIR [LINES] [RUNS]\n", argv[0]);
    return 1;
  }
  const fs::path dir = argv[1];
  const long lines = argc > 2 ? std::max(1L, std::atol(argv[2])) : 10'000'000L;
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  detection(fs::path(QUIRE_SOURCE_DIR) / "examples" / "demo");

  fs::create_directories(dir);
  Loader loader;
  bool met = true;
  std::printf("\nread to the end through the line window, every line, and by a first End key:\n");
  for (const Mix& mix : MIXES) {
    const auto [cp437, utf8] = generate(dir, lines, mix);
    const long cpLines = loader.load(cp437);  // untimed, so that both start in the page cache
    const long utfLines = loader.load(utf8);
    const auto [a, b] = bench::timeRunsInTurn(
        runs, [&] { (void)loader.load(cp437); }, [&] { (void)loader.load(utf8); });
    const double ratio = b.medianMs / a.medianMs;
    // A first End each time: a window of its own, which has kept no count of the chapter.
    const auto firstEnd = [](const std::string& path) {
      (void)std::make_unique<Loader>()->end(path);
    };
    const auto [ea, eb] = bench::timeRunsInTurn(
        runs, [&] { firstEnd(cp437); }, [&] { firstEnd(utf8); });
    const double endRatio = eb.medianMs / ea.medianMs;
    met = met && ratio <= 1.5 && endRatio <= 1.5;
    std::printf("  %s: %d accents in 1000 characters, a box line in %ld (%ld and %ld lines)\n",
                mix.name, mix.accentRate, mix.boxEvery, cpLines, utfLines);
    std::printf("    code page 437 %7.1f MB  min %8.1f ms  median %8.1f ms\n",
                static_cast<double>(fs::file_size(cp437)) / 1e6, a.minMs, a.medianMs);
    std::printf("    UTF-8         %7.1f MB  min %8.1f ms  median %8.1f ms  ratio %.2f\n",
                static_cast<double>(fs::file_size(utf8)) / 1e6, b.minMs, b.medianMs, ratio);
    std::printf("    End key: code page 437 median %8.1f ms, UTF-8 median %8.1f ms  ratio %.2f\n",
                ea.medianMs, eb.medianMs, endRatio);
    std::fflush(stdout);
  }
  std::printf("target: UTF-8 within 1.5x of code page 437 (median): %s\n", met ? "met" : "MISSED");
  return 0;
}
