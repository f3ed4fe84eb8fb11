#include <algorithm>
#include <array>
#include <utility>

#include "picture/picture.h"

namespace quire::picture {

namespace {

// The PC's graphics modes of fewer lines than a 4:3 screen of square pixels would have.
constexpr std::array<std::pair<int, int>, 4> TALL_PIXEL_MODES = {
    {{320, 200}, {640, 200}, {640, 350}, {640, 400}}};

std::pair<int, int> cellSize(const terminal::PictureRoom& room) {
  if (room.cellWidth > 0 && room.cellHeight > 0) return {room.cellWidth, room.cellHeight};
  return {DEFAULT_CELL_WIDTH, DEFAULT_CELL_HEIGHT};
}

// The nearest whole number to a size, which is never negative. Rounded here rather than by
// std::lround, which alone would make quire load the maths library at every start; for sizes
// of a few hundred cells adding a half rounds exactly as lround does.
int nearest(double size) {
  return static_cast<int>(size + 0.5);  // NOLINT(bugprone-incorrect-roundings): see above
}

}  // namespace

double shownAspect(int width, int height) {
  if (std::find(TALL_PIXEL_MODES.begin(), TALL_PIXEL_MODES.end(), std::pair{width, height}) !=
      TALL_PIXEL_MODES.end()) {
    return 4.0 / 3.0;
  }
  return static_cast<double>(std::max(width, 1)) / std::max(height, 1);
}

Placement fitPicture(int width, int height, const terminal::PictureRoom& room) {
  const auto [cellWidth, cellHeight] = cellSize(room);
  const int windowColumns = std::max(room.columns, 1);
  const int windowRows = std::max(room.rows, 1);
  int columns = windowColumns;
  int rows = windowRows;
  // A sixel image beyond the terminal's limit is not drawn at all: the place stays within it.
  if (room.protocol == terminal::PictureProtocol::Sixels && room.graphicWidth > 0 &&
      room.graphicHeight > 0) {
    columns = std::clamp(room.graphicWidth / cellWidth, 1, windowColumns);
    rows = std::clamp(room.graphicHeight / cellHeight, 1, windowRows);
  }
  const double aspect = shownAspect(width, height);
  const double windowWidth = static_cast<double>(columns) * cellWidth;
  const double windowHeight = static_cast<double>(rows) * cellHeight;
  Placement place;
  if (windowWidth / windowHeight > aspect) {
    place.rows = rows;
    place.columns = nearest(windowHeight * aspect / cellWidth);
  } else {
    place.columns = columns;
    place.rows = nearest(windowWidth / aspect / cellHeight);
  }
  place.columns = std::clamp(place.columns, 1, columns);
  place.rows = std::clamp(place.rows, 1, rows);
  place.column = (windowColumns - place.columns) / 2 + 1;
  place.row = (windowRows - place.rows) / 2 + 1;
  return place;
}

}  // namespace quire::picture
