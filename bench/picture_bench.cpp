// A 640x480 8-bit picture chapter shown on an 80x25 terminal, from the key that opens it to the
// last byte of the drawing written (to /dev/null), in symbols and in sixels; decoding alone is the
// baseline beside it.
//
//   bench_picture_bench DIR [RUNS]    (the picture is made once into DIR with gm, if there)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "launcher/launcher.h"
#include "picture/picture.h"
#include "programs/posix_process_runner.h"
#include "support/pictures.h"
#include "toolkit/toolkit.h"

namespace {

using namespace quire;
namespace fs = std::filesystem;

// Hands the drawing to /dev/null as a terminal's write would, notes when its last byte went, and
// answers the wait after it with a key.
class PictureTerminal final : public bench::QuietTerminal {
 public:
  explicit PictureTerminal(terminal::PictureRoom room)
      : room_(room), sink_(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {}
  ~PictureTerminal() override { ::close(sink_); }
  PictureTerminal(const PictureTerminal&) = delete;
  PictureTerminal& operator=(const PictureTerminal&) = delete;

  std::size_t read(std::span<std::uint8_t> buffer, int timeoutMs) override {
    if (timeoutMs == 0 || buffer.empty()) return 0;
    buffer[0] = 'x';
    return 1;
  }
  [[nodiscard]] terminal::PictureRoom pictureRoom() override { return room_; }
  void showPicture(std::string_view drawing, const terminal::PictureDrawer& /*redraw*/) override {
    bytes = drawing.size();
    while (!drawing.empty()) {
      const ssize_t n = ::write(sink_, drawing.data(), drawing.size());
      if (n <= 0) break;
      drawing.remove_prefix(static_cast<std::size_t>(n));
    }
    lastByte = std::chrono::steady_clock::now();
  }

  std::chrono::steady_clock::time_point lastByte;
  std::size_t bytes = 0;

 private:
  terminal::PictureRoom room_;
  int sink_;
};

std::string makePicture(const fs::path& dir) {
  const fs::path path = dir / "PLASMA.PCX";
  if (fs::exists(path)) return path.string();
  fs::create_directories(dir);
  // A picture of many colours, as a scanned photograph would be; the test pattern where gm is not.
  bench::runQuietly({"gm", "convert", "-size", "640x480", "plasma:fractal", "-colors", "256",
                     "PCX:" + (dir / "PLASMA.part").string()});
  if (!fs::exists(dir / "PLASMA.part")) {
    std::ofstream out(dir / "PLASMA.part", std::ios::binary);
    out << testing::pcxPattern(testing::PcxForm::Palette8, 640, 480, 4.0 / 3);
  }
  fs::rename(dir / "PLASMA.part", path);
  return path.string();
}

double keyToLastByte(const std::string& path, terminal::PictureRoom room, int runs) {
  PictureTerminal terminal(room);
  bench::SteadyClock clock;
  bench::SilentTone tone;
  programs::PosixProcessRunner runner;
  toolkit::Toolkit kit({terminal, clock, tone});
  kit.initToolkit();
  kit.sound.soundOn = false;
  const book::BookConfig book;
  launcher::Launcher launcher(kit, runner, book);
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto key = std::chrono::steady_clock::now();
    launcher.launchIfExternal(path, true);
    ms.push_back(std::chrono::duration<double, std::milli>(terminal.lastByte - key).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
  const std::string path = makePicture(argv[1]);

  const bench::Timing decode = bench::timeRuns(runs, [&path] {
    picture::Image image;
    std::string why;
    if (!picture::decodePicture(path, image, why))
      std::fprintf(stderr, "decode: %s\n", why.c_str());
  });
  std::printf("decoding alone (baseline)      median %7.2f ms\n", decode.medianMs);

  terminal::PictureRoom symbols16;
  symbols16.colours = terminal::PictureColours::Indexed16;
  terminal::PictureRoom symbolsDirect;
  symbolsDirect.colours = terminal::PictureColours::Direct;
  terminal::PictureRoom sixels;
  sixels.protocol = terminal::PictureProtocol::Sixels;
  sixels.cellWidth = 10;
  sixels.cellHeight = 20;
  const std::pair<const char*, terminal::PictureRoom> rooms[] = {
      {"symbols, 16 colours", symbols16},
      {"symbols, direct colour", symbolsDirect},
      {"sixels, 10x20 cells", sixels},
  };
  for (const auto& [name, room] : rooms) {
    const double ms = keyToLastByte(path, room, runs);
    std::printf("key to last byte, %-22s median %7.2f ms  (%.1fx decoding; goal < 50 ms)\n", name,
                ms, ms / decode.medianMs);
  }
  return 0;
}
