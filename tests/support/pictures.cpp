/*
 * Builds picture files as byte strings, and one function, patternAt, decides the colour of each
 * pixel. pcxPattern and bmpPattern ask it pixel by pixel and pack the answers into their own
 * layouts, writing multi-byte numbers low byte first through put16 and append32. Pictures of a
 * single colour come from a child gm process instead, which writes the target file itself.
 * writeBomb chooses between the two routes and reports failure as false.
 */
#include "support/pictures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <fstream>
#include <vector>

extern char** environ;

namespace quire::testing {

namespace {

// Overwrites two bytes in place, so the string must already reach at + 2. The low byte goes first:
// 319 becomes 0x3f, 0x01.
void put16(std::string& out, std::size_t at, int value) {
  out[at] = static_cast<char>(value & 0xff);
  out[at + 1] = static_cast<char>((value >> 8) & 0xff);
}

void append32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// PCX run-length coding of one plane's line: a run is 0xC0 | count then the byte; a lone byte
// below 0xC0 stands for itself.
void encodeLine(std::string& out, const std::vector<std::uint8_t>& line) {
  std::size_t i = 0;
  while (i < line.size()) {
    // A count has only the six bits under 0xC0, so a run stops at 63: seventy zeros become FF 00
    // C7 00.
    std::size_t run = 1;
    while (i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
    // A lone byte of 0xC0 or more would be read as a count, so it is written as a run of one: C5
    // becomes C1 C5.
    if (run > 1 || line[i] >= 0xC0) out += static_cast<char>(0xC0 | run);
    out += static_cast<char>(line[i]);
    i += run;
  }
}

// The palette index of the pattern's colours in the indexed forms.
std::uint8_t indexOf(Rgb c) {
  // These numbers must match the order of the colours array in pcxPattern, which writes the
  // palette they point into.
  if (c == RED) return 1;
  if (c == BLUE) return 2;
  if (c == WHITE) return 3;
  return 0;
}

}  // namespace

Rgb patternAt(int x, int y, int width, int height, double aspect) {
  // In the units of the shown picture: its height is 1.
  const double pixelWidth = aspect / width;
  const double pixelHeight = 1.0 / height;
  // Measured from the pixel's centre, hence the 0.5. For 320x200 at 4:3 a pixel is 1/240 wide and
  // 1/200 high, so the circle reaches 80 pixels sideways but about 67 up and down.
  const double dx = (x + 0.5 - width / 2.0) * pixelWidth;
  const double dy = (y + 0.5 - height / 2.0) * pixelHeight;
  if (std::sqrt(dx * dx + dy * dy) <= 1.0 / 3.0) return WHITE;
  // The division is whole, so in an odd width the middle column is blue: of 5 columns, 0 and 1 are
  // red.
  return x < width / 2 ? RED : BLUE;
}

std::string pcxPattern(PcxForm form, int width, int height, double aspect) {
  int bits = 8;
  int planes = 1;
  switch (form) {
    case PcxForm::Mono1:
      bits = 1;
      break;
    case PcxForm::Cga2:
      bits = 2;
      break;
    case PcxForm::Ega4Planar:
      bits = 1;
      planes = 4;
      break;
    case PcxForm::Palette8:
      break;
    case PcxForm::Rgb24:
      planes = 3;
      break;
  }
  // The length of one plane's line, not of all planes together: 17 pixels of one bit need 4 bytes,
  // 16 need 2.
  const int bytesPerLine = ((width * bits + 15) / 16) * 2;  // even, as the format wants
  std::string out(128, '\0');
  out[0] = 0x0a;
  out[1] = 5;
  out[2] = 1;
  out[3] = static_cast<char>(bits);
  // The header holds the last column and row, counted from 0, rather than the size; the first ones
  // stay zero from the fill.
  put16(out, 8, width - 1);
  put16(out, 10, height - 1);
  put16(out, 12, 72);
  put16(out, 14, 72);
  // The 16-colour header palette: black, red, blue, white first.
  const std::array<Rgb, 4> colours = {BLACK, RED, BLUE, WHITE};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    out[16 + 3 * i] = static_cast<char>(colours[i].r);
    out[17 + 3 * i] = static_cast<char>(colours[i].g);
    out[18 + 3 * i] = static_cast<char>(colours[i].b);
  }
  out[65] = static_cast<char>(planes);
  put16(out, 66, bytesPerLine);
  put16(out, 68, 1);

  std::vector<std::uint8_t> line(static_cast<std::size_t>(bytesPerLine));
  for (int y = 0; y < height; ++y) {
    // All planes of one row come before the next row, and each is encoded by itself, so no run
    // crosses from one plane or line into another.
    for (int plane = 0; plane < planes; ++plane) {
      // Pixels are ORed into this reused buffer, so old bits must go first; this also keeps the
      // padding zero.
      std::fill(line.begin(), line.end(), 0);
      for (int x = 0; x < width; ++x) {
        const Rgb c = patternAt(x, y, width, height, aspect);
        unsigned value = 0;
        if (form == PcxForm::Rgb24) {
          value = plane == 0 ? c.r : plane == 1 ? c.g : c.b;
        } else if (form == PcxForm::Mono1) {
          value = c == WHITE ? 1 : 0;
        } else {
          value = indexOf(c);
          // Each plane carries one bit of the index, lowest first: blue (2) sets plane 1 only,
          // white (3) sets planes 0 and 1.
          if (form == PcxForm::Ega4Planar) value = (value >> plane) & 1;
        }
        // The leftmost pixel takes the highest bits. With two bits a pixel, x = 1 starts at bit 2
        // of byte 0 and is shifted left by 4; with eight the shift is 0.
        const int bit = x * bits;
        line[static_cast<std::size_t>(bit / 8)] |=
            static_cast<std::uint8_t>(value << (8 - bits - bit % 8));
      }
      encodeLine(out, line);
    }
  }
  if (form == PcxForm::Palette8) {
    // The 256-colour palette follows the picture data, announced by this marker byte; entries past
    // the first four stay black.
    out += '\x0c';
    std::string palette(768, '\0');
    for (std::size_t i = 0; i < colours.size(); ++i) {
      palette[3 * i] = static_cast<char>(colours[i].r);
      palette[3 * i + 1] = static_cast<char>(colours[i].g);
      palette[3 * i + 2] = static_cast<char>(colours[i].b);
    }
    out += palette;
  }
  return out;
}

// The size goes into the header alone: the result is 192 bytes whatever is claimed. The body bytes
// are below 0xC0, so each stands for one byte of picture.
std::string pcxClaiming(int width, int height) {
  std::string out(128, '\0');
  out[0] = 0x0a;
  out[1] = 5;
  out[2] = 1;
  // One bit a pixel, so that the line length the header also gives stays in its 16 bits.
  out[3] = 1;
  put16(out, 8, width - 1);
  put16(out, 10, height - 1);
  out[65] = 1;
  put16(out, 66, ((width + 15) / 16) * 2);
  put16(out, 68, 1);
  out += std::string(64, '\x11');
  return out;
}

std::string bmpPattern(int width, int height) {
  // Rows are padded to a multiple of four bytes: 3 pixels take 9 bytes and are stored in 12.
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  const auto imageBytes = static_cast<std::uint32_t>(rowBytes * height);
  std::string out = "BM";
  // The pixels start after 54 bytes: a 14-byte file header and a 40-byte information header.
  append32(out, 54 + imageBytes);
  append32(out, 0);
  append32(out, 54);
  append32(out, 40);
  append32(out, static_cast<std::uint32_t>(width));
  append32(out, static_cast<std::uint32_t>(height));
  out += '\x01';
  out += '\0';
  out += '\x18';
  out += '\0';
  // Zero compression means plain pixels, for which the image size may be left zero too.
  for (int i = 0; i < 6; ++i) append32(out, 0);
  for (int y = height - 1; y >= 0; --y) {  // bottom-up
    std::string row;
    for (int x = 0; x < width; ++x) {
      const Rgb c = patternAt(x, y, width, height, static_cast<double>(width) / height);
      row += static_cast<char>(c.b);
      row += static_cast<char>(c.g);
      row += static_cast<char>(c.r);
    }
    row.resize(static_cast<std::size_t>(rowBytes), '\0');
    out += row;
  }
  return out;
}

bool gmPicture(int width, int height, const std::string& colour, const std::string& target) {
  std::vector<std::string> argv = {
      "gm",           "convert", "-size", std::to_string(width) + "x" + std::to_string(height),
      "xc:" + colour, target};
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers lead into argv's own strings, so argv must stay unchanged until the spawn. No
  // shell is involved, so a colour such as "#fe0000" needs no quoting.
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, "gm", &quiet, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  int status = 0;
  // The child is waited for only if it started, and only a normal exit with status 0 counts, so a
  // missing gm gives false.
  return failed == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

bool writeBomb(Bomb bomb, const std::string& path) {
  switch (bomb) {
    case Bomb::Gif:
      return gmPicture(BOMB_SIDE, BOMB_SIDE, "white", "GIF:" + path);
    case Bomb::Png:
      return gmPicture(BOMB_SIDE, BOMB_SIDE, "white", "PNG8:" + path);
    case Bomb::Jpeg:
      return gmPicture(BOMB_SIDE, BOMB_SIDE, "#fe0000", "JPEG:" + path);
    case Bomb::Pcx:
      break;
  }
  // The PCX needs no gm; a file that cannot be opened leaves the stream failed, and the result
  // false.
  std::ofstream out(path, std::ios::binary);
  out << pcxPattern(PcxForm::Palette8, BOMB_SIDE, BOMB_SIDE, 1.0);
  return static_cast<bool>(out);
}

}  // namespace quire::testing
