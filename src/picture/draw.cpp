// chafa turns the pixels into what the terminal draws: sixels, kitty or iTerm2 images where it has
// them, else block and quadrant symbols in the colours it has.
#include <chafa.h>

#include <memory>
#include <string>

#include "picture/picture.h"

namespace quire::picture {

namespace {

struct ConfigFree {
  void operator()(ChafaCanvasConfig* config) const { chafa_canvas_config_unref(config); }
};
struct CanvasFree {
  void operator()(ChafaCanvas* canvas) const { chafa_canvas_unref(canvas); }
};
struct SymbolMapFree {
  void operator()(ChafaSymbolMap* map) const { chafa_symbol_map_unref(map); }
};
struct TermInfoFree {
  void operator()(ChafaTermInfo* info) const { chafa_term_info_unref(info); }
};
struct StringFree {
  void operator()(GString* text) const { g_string_free(text, TRUE); }
};

ChafaPixelMode pixelMode(platform::PictureProtocol protocol) {
  switch (protocol) {
    case platform::PictureProtocol::Sixels:
      return CHAFA_PIXEL_MODE_SIXELS;
    case platform::PictureProtocol::Kitty:
      return CHAFA_PIXEL_MODE_KITTY;
    case platform::PictureProtocol::Iterm2:
      return CHAFA_PIXEL_MODE_ITERM2;
    case platform::PictureProtocol::Symbols:
      break;
  }
  return CHAFA_PIXEL_MODE_SYMBOLS;
}

ChafaCanvasMode canvasMode(const platform::PictureRoom& room) {
  // Pixel images get a palette of their own: a DOS picture's colours come out exact.
  if (room.protocol != platform::PictureProtocol::Symbols) return CHAFA_CANVAS_MODE_TRUECOLOR;
  switch (room.colours) {
    case platform::PictureColours::Direct:
      return CHAFA_CANVAS_MODE_TRUECOLOR;
    case platform::PictureColours::Indexed256:
      // The 16 colours below 256 are often the user's own: the fixed cube and greys only.
      return CHAFA_CANVAS_MODE_INDEXED_240;
    case platform::PictureColours::Indexed16:
      return CHAFA_CANVAS_MODE_INDEXED_16;
    case platform::PictureColours::Indexed8:
      break;
  }
  return CHAFA_CANVAS_MODE_INDEXED_8;
}

void moveTo(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

std::string drawPicture(const Image& image, const Placement& place,
                        const platform::PictureRoom& room) {
  const bool symbols = room.protocol == platform::PictureProtocol::Symbols;
  const std::unique_ptr<ChafaCanvasConfig, ConfigFree> config(chafa_canvas_config_new());
  chafa_canvas_config_set_geometry(config.get(), place.columns, place.rows);
  chafa_canvas_config_set_pixel_mode(config.get(), pixelMode(room.protocol));
  chafa_canvas_config_set_canvas_mode(config.get(), canvasMode(room));
  if (!symbols) {
    chafa_canvas_config_set_cell_geometry(
        config.get(), room.cellWidth > 0 ? room.cellWidth : DEFAULT_CELL_WIDTH,
        room.cellHeight > 0 ? room.cellHeight : DEFAULT_CELL_HEIGHT);
  }
  const std::unique_ptr<ChafaSymbolMap, SymbolMapFree> symbolMap(chafa_symbol_map_new());
  chafa_symbol_map_add_by_tags(
      symbolMap.get(),
      room.utf8 ? static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE)
                : CHAFA_SYMBOL_TAG_ASCII);
  chafa_canvas_config_set_symbol_map(config.get(), symbolMap.get());

  const std::unique_ptr<ChafaCanvas, CanvasFree> canvas(chafa_canvas_new(config.get()));
  chafa_canvas_draw_all_pixels(canvas.get(), CHAFA_PIXEL_RGBA8_UNASSOCIATED, image.rgba.data(),
                               image.width, image.height, image.width * 4);
  // The fallback description holds every sequence; which of them is used was chosen above.
  const std::unique_ptr<ChafaTermInfo, TermInfoFree> termInfo(
      chafa_term_db_get_fallback_info(chafa_term_db_get_default()));
  const std::unique_ptr<GString, StringFree> printed(
      chafa_canvas_print(canvas.get(), termInfo.get()));
  const std::string_view drawn(printed->str, printed->len);

  std::string out;
  out.reserve(drawn.size() + static_cast<std::size_t>(place.rows) * 12);
  if (!symbols) {
    moveTo(out, place.row, place.column);
    out += drawn;
    return out;
  }
  // Symbol rows come separated by line feeds; each is put at its own place instead.
  int row = place.row;
  std::size_t start = 0;
  while (start <= drawn.size()) {
    const std::size_t end = drawn.find('\n', start);
    const std::string_view line =
        drawn.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty()) {
      moveTo(out, row, place.column);
      out += line;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
    ++row;
  }
  return out;
}

}  // namespace quire::picture
