#pragma once
// Picture fixtures written by the tests: the test pattern (left half red, right half blue, a white
// circle in the middle) in each PCX form DOS programs wrote, and as a BMP.
#include <cstdint>
#include <string>

namespace quire::testing {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb RED{255, 0, 0};
inline constexpr Rgb BLUE{0, 0, 255};
inline constexpr Rgb WHITE{255, 255, 255};
inline constexpr Rgb BLACK{0, 0, 0};

// The pattern's colour at a pixel of a picture of that size, meant to be seen at `aspect`
// (width over height): the circle is round there, of a third of the height in radius.
[[nodiscard]] Rgb patternAt(int x, int y, int width, int height, double aspect);

// The forms: bits a pixel in each plane, and planes.
enum class PcxForm { Mono1, Cga2, Ega4Planar, Palette8, Rgb24 };

// A run-length coded PCX of the pattern. Mono1 draws black for blue and red and white for white.
[[nodiscard]] std::string pcxPattern(PcxForm form, int width, int height, double aspect);

// The header of a PCX that claims a width and height, with a few bytes of picture after it.
[[nodiscard]] std::string pcxClaiming(int width, int height);

// A 24-bit BMP of the pattern.
[[nodiscard]] std::string bmpPattern(int width, int height);

// A picture of one colour (a gm name, e.g. "red") made by the gm tool, in the form its target
// names ("JPEG:path"); false when it could not be made.
[[nodiscard]] bool gmPicture(int width, int height, const std::string& colour,
                             const std::string& target);

// The pictures that take most memory for the fewest bytes, as a hostile book would hold them:
// 8192x8192 pixels, of one colour but in the PCX (the pattern, 8-bit: 2 MB). The others are made
// by the gm tool: a GIF of 45 KB, a PNG of 65 KB, and a JPEG of 394 KB, red so that it keeps its
// three channels.
enum class Bomb { Gif, Png, Jpeg, Pcx };
inline constexpr int BOMB_SIDE = 8192;
// Writes one to path; false when it could not be made.
[[nodiscard]] bool writeBomb(Bomb bomb, const std::string& path);

}  // namespace quire::testing
