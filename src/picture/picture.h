#pragma once
// Pictures that quire shows itself: decoded by GraphicsMagick into RGBA pixels, fitted to the
// terminal's window and drawn by chafa into the bytes the terminal is sent.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/picture_room.h"

namespace quire::picture {

// A picture is decoded into at most this many pixels, a 4K screen's worth (3840x2160 is
// 8.3 million): GraphicsMagick keeps 8 to 10 bytes a pixel, its readers up to 8 more while they
// read, and quire 4, so that showing the largest takes well under 256 MB in all. A larger JPEG is
// decoded at a half, a quarter or an eighth of its size, as far as it takes; any other is
// refused before its pixels are read, so that a hostile header makes quire take nothing.
inline constexpr int MAX_SIDE = 16384;
inline constexpr std::int64_t MAX_PIXELS = std::int64_t{1} << 23;
// GraphicsMagick's memory for one picture's pixels (and libjpeg's for a progressive JPEG).
inline constexpr std::int64_t MAGICK_MEMORY_BYTES = std::int64_t{192} << 20;
// No picture file within those bounds is larger; a bigger one is not read into memory at all.
inline constexpr std::uintmax_t MAX_FILE_BYTES = std::uintmax_t{64} << 20;
// The reason given for a picture refused for its size, and for nothing else.
inline constexpr std::string_view TOO_LARGE = "the picture is too large";
// The reason given when the decoding library cannot be loaded.
inline constexpr std::string_view NO_DECODER =
    "the picture library (GraphicsMagick) cannot be loaded";

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // row by row, 4 bytes a pixel, no padding
};

// Reads a PCX (any of its DOS forms), BMP, GIF, PNG or JPEG file, whatever its name says.
// Returns false and says why when the file cannot be read or decoded or is too large, or the
// decoding library cannot be loaded (it is loaded by the first call).
[[nodiscard]] bool decodePicture(const std::string& path, Image& image, std::string& why);
// The same from bytes in memory.
[[nodiscard]] bool decodePictureBytes(std::string_view bytes, Image& image, std::string& why);

// Where in the window the picture goes, in cells (1-based).
struct Placement {
  int column = 1;
  int row = 1;
  int columns = 1;
  int rows = 1;
};

// The width over the height that the picture was meant to be seen at: DOS modes whose pixels
// were not square filled a 4:3 screen.
[[nodiscard]] double shownAspect(int width, int height);

// The largest place of the picture's shown aspect that the window holds, centred: of that aspect
// in the cell's pixels (1:2 where the terminal does not say), and for sixels within the
// terminal's largest image.
[[nodiscard]] Placement fitPicture(int width, int height, const terminal::PictureRoom& room);

// The bytes that draw the picture at its place: cursor moves of our own around what chafa
// writes for the pixels. Empty when chafa cannot be loaded.
[[nodiscard]] std::string drawPicture(const Image& image, const Placement& place,
                                      const terminal::PictureRoom& room);

// A cell's size in pixels where the terminal does not say (a common 10x20 font).
inline constexpr int DEFAULT_CELL_WIDTH = 10;
inline constexpr int DEFAULT_CELL_HEIGHT = 20;

}  // namespace quire::picture
