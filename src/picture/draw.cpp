// chafa turns the pixels into what the terminal draws: sixels, kitty or iTerm2 images where it has
// them, else block and quadrant symbols in the colours it has.
#include <chafa.h>

#include <memory>
#include <string>

#include "base/shared_library.h"
#include "picture/picture.h"

namespace quire::picture {

namespace {

// chafa's entry points (and glib's one), bound when the first picture is drawn.
struct Chafa {
  base::SharedLibrary library{"libchafa.so.0"};
  // Each type is taken from the header's declaration, so a call with wrong arguments fails to
  // compile. decltype does not evaluate its operand, so naming the functions here makes no
  // link-time need for the library. The pointers are null until bound() has filled them.
  decltype(::chafa_canvas_config_new)* chafa_canvas_config_new = nullptr;
  decltype(::chafa_canvas_config_unref)* chafa_canvas_config_unref = nullptr;
  decltype(::chafa_canvas_config_set_geometry)* chafa_canvas_config_set_geometry = nullptr;
  decltype(::chafa_canvas_config_set_pixel_mode)* chafa_canvas_config_set_pixel_mode = nullptr;
  decltype(::chafa_canvas_config_set_canvas_mode)* chafa_canvas_config_set_canvas_mode = nullptr;
  decltype(::chafa_canvas_config_set_cell_geometry)* chafa_canvas_config_set_cell_geometry =
      nullptr;
  decltype(::chafa_canvas_config_set_symbol_map)* chafa_canvas_config_set_symbol_map = nullptr;
  decltype(::chafa_symbol_map_new)* chafa_symbol_map_new = nullptr;
  decltype(::chafa_symbol_map_unref)* chafa_symbol_map_unref = nullptr;
  decltype(::chafa_symbol_map_add_by_tags)* chafa_symbol_map_add_by_tags = nullptr;
  decltype(::chafa_canvas_new)* chafa_canvas_new = nullptr;
  decltype(::chafa_canvas_unref)* chafa_canvas_unref = nullptr;
  decltype(::chafa_canvas_draw_all_pixels)* chafa_canvas_draw_all_pixels = nullptr;
  decltype(::chafa_canvas_print)* chafa_canvas_print = nullptr;
  decltype(::chafa_term_db_get_default)* chafa_term_db_get_default = nullptr;
  decltype(::chafa_term_db_get_fallback_info)* chafa_term_db_get_fallback_info = nullptr;
  decltype(::chafa_term_info_unref)* chafa_term_info_unref = nullptr;
  decltype(::g_string_free)* g_string_free = nullptr;

  // Pairs each name with the pointer it fills. A function added to the members needs its line here
  // as well, or its pointer stays null and the first call through it crashes.
  [[nodiscard]] bool bound() {
    return library.bind({
        {"chafa_canvas_config_new", chafa_canvas_config_new},
        {"chafa_canvas_config_unref", chafa_canvas_config_unref},
        {"chafa_canvas_config_set_geometry", chafa_canvas_config_set_geometry},
        {"chafa_canvas_config_set_pixel_mode", chafa_canvas_config_set_pixel_mode},
        {"chafa_canvas_config_set_canvas_mode", chafa_canvas_config_set_canvas_mode},
        {"chafa_canvas_config_set_cell_geometry", chafa_canvas_config_set_cell_geometry},
        {"chafa_canvas_config_set_symbol_map", chafa_canvas_config_set_symbol_map},
        {"chafa_symbol_map_new", chafa_symbol_map_new},
        {"chafa_symbol_map_unref", chafa_symbol_map_unref},
        {"chafa_symbol_map_add_by_tags", chafa_symbol_map_add_by_tags},
        {"chafa_canvas_new", chafa_canvas_new},
        {"chafa_canvas_unref", chafa_canvas_unref},
        {"chafa_canvas_draw_all_pixels", chafa_canvas_draw_all_pixels},
        {"chafa_canvas_print", chafa_canvas_print},
        {"chafa_term_db_get_default", chafa_term_db_get_default},
        {"chafa_term_db_get_fallback_info", chafa_term_db_get_fallback_info},
        {"chafa_term_info_unref", chafa_term_info_unref},
        {"g_string_free", g_string_free},
    });
  }
};

// Loaded once, for the process; null when the library cannot be loaded.
const Chafa* chafa() {
  // The initialiser runs once, even with several threads calling. A failure is kept like a
  // success: later calls get the same null without trying to load again.
  static const std::unique_ptr<const Chafa> loaded = []() -> std::unique_ptr<const Chafa> {
    auto c = std::make_unique<Chafa>();
    if (!c->bound()) return nullptr;
    return c;
  }();
  return loaded.get();
}

// This deleter and the ones below carry the table because the release functions are known only at
// run time. The table is the static one in chafa(), so it outlives the objects drawPicture makes.
struct ConfigFree {
  const Chafa* c;
  void operator()(ChafaCanvasConfig* config) const { c->chafa_canvas_config_unref(config); }
};
struct CanvasFree {
  const Chafa* c;
  void operator()(ChafaCanvas* canvas) const { c->chafa_canvas_unref(canvas); }
};
struct SymbolMapFree {
  const Chafa* c;
  void operator()(ChafaSymbolMap* map) const { c->chafa_symbol_map_unref(map); }
};
struct TermInfoFree {
  const Chafa* c;
  void operator()(ChafaTermInfo* info) const { c->chafa_term_info_unref(info); }
};
struct StringFree {
  const Chafa* c;
  // TRUE frees the characters along with the GString, so no view of the text may outlive its
  // owner.
  void operator()(GString* text) const { c->g_string_free(text, TRUE); }
};

ChafaPixelMode pixelMode(terminal::PictureProtocol protocol) {
  switch (protocol) {
    case terminal::PictureProtocol::Sixels:
      return CHAFA_PIXEL_MODE_SIXELS;
    case terminal::PictureProtocol::Kitty:
      return CHAFA_PIXEL_MODE_KITTY;
    case terminal::PictureProtocol::Iterm2:
      return CHAFA_PIXEL_MODE_ITERM2;
    // Leaves the switch for the return below, which also gives a value outside the enumeration a
    // mode that needs no image support.
    case terminal::PictureProtocol::Symbols:
      break;
  }
  return CHAFA_PIXEL_MODE_SYMBOLS;
}

ChafaCanvasMode canvasMode(const terminal::PictureRoom& room) {
  // Pixel images get a palette of their own: a DOS picture's colours come out exact.
  if (room.protocol != terminal::PictureProtocol::Symbols) return CHAFA_CANVAS_MODE_TRUECOLOR;
  // The terminal's colour count matters for symbols alone: a sixel terminal reported as Indexed16
  // has already been given true colour above.
  switch (room.colours) {
    case terminal::PictureColours::Direct:
      return CHAFA_CANVAS_MODE_TRUECOLOR;
    case terminal::PictureColours::Indexed256:
      // The 16 colours below 256 are often the user's own: the fixed cube and greys only.
      return CHAFA_CANVAS_MODE_INDEXED_240;
    case terminal::PictureColours::Indexed16:
      return CHAFA_CANVAS_MODE_INDEXED_16;
    case terminal::PictureColours::Indexed8:
      break;
  }
  return CHAFA_CANVAS_MODE_INDEXED_8;
}

// Row comes before column, both counted from 1: row 3, column 5 appends ESC, then "[3;5H".
void moveTo(std::string& out, int row, int column) {
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

// Returns the text that draws the picture and sends nothing to the terminal itself; an empty
// string means chafa could not be loaded. The work runs from settings to canvas to printed text,
// then adds cursor moves. The owners are declared in that order, so they are released in reverse.
std::string drawPicture(const Image& image, const Placement& place,
                        const terminal::PictureRoom& room) {
  const Chafa* c = chafa();
  if (c == nullptr) return {};
  const bool symbols = room.protocol == terminal::PictureProtocol::Symbols;
  const std::unique_ptr<ChafaCanvasConfig, ConfigFree> config(c->chafa_canvas_config_new(),
                                                              ConfigFree{c});
  c->chafa_canvas_config_set_geometry(config.get(), place.columns, place.rows);
  c->chafa_canvas_config_set_pixel_mode(config.get(), pixelMode(room.protocol));
  c->chafa_canvas_config_set_canvas_mode(config.get(), canvasMode(room));
  // Pixel output is sized in pixels, so the cell size sets its scale: 40 columns of 10-pixel cells
  // make 400 pixels. A size of zero or less counts as unknown and takes the default.
  if (!symbols) {
    c->chafa_canvas_config_set_cell_geometry(
        config.get(), room.cellWidth > 0 ? room.cellWidth : DEFAULT_CELL_WIDTH,
        room.cellHeight > 0 ? room.cellHeight : DEFAULT_CELL_HEIGHT);
  }
  const std::unique_ptr<ChafaSymbolMap, SymbolMapFree> symbolMap(c->chafa_symbol_map_new(),
                                                                 SymbolMapFree{c});
  // Without UTF-8 only ASCII characters may be used, since block characters would come out as
  // stray bytes. The cast is needed because joining two enumerators with | yields an integer in
  // C++.
  c->chafa_symbol_map_add_by_tags(
      symbolMap.get(),
      room.utf8 ? static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE)
                : CHAFA_SYMBOL_TAG_ASCII);
  c->chafa_canvas_config_set_symbol_map(config.get(), symbolMap.get());

  // The canvas takes its own copy of the settings, so every setter has to be called before this; a
  // later change to config would not reach it.
  const std::unique_ptr<ChafaCanvas, CanvasFree> canvas(c->chafa_canvas_new(config.get()),
                                                        CanvasFree{c});
  // The last argument is the bytes from one row to the next, with no padding: 320 pixels take
  // 1280. rgba must therefore hold width * height * 4 bytes, as decodePictureBytes leaves it.
  c->chafa_canvas_draw_all_pixels(canvas.get(), CHAFA_PIXEL_RGBA8_UNASSOCIATED, image.rgba.data(),
                                  image.width, image.height, image.width * 4);
  // The fallback description holds every sequence; which of them is used was chosen above.
  const std::unique_ptr<ChafaTermInfo, TermInfoFree> termInfo(
      c->chafa_term_db_get_fallback_info(c->chafa_term_db_get_default()), TermInfoFree{c});
  const std::unique_ptr<GString, StringFree> printed(
      c->chafa_canvas_print(canvas.get(), termInfo.get()), StringFree{c});
  // Only a view into printed; the text is copied into out before printed goes.
  const std::string_view drawn(printed->str, printed->len);

  std::string out;
  // Twelve bytes a row leave room for the cursor moves: the one to row 24, column 80 takes 8, and
  // four digits in both numbers take exactly 12. It only saves regrowing the string.
  out.reserve(drawn.size() + static_cast<std::size_t>(place.rows) * 12);
  if (!symbols) {
    // An image goes out as one piece: a single move to its top left corner, with its bytes neither
    // searched nor split.
    moveTo(out, place.row, place.column);
    out += drawn;
    return out;
  }
  // Symbol rows come separated by line feeds; each is put at its own place instead.
  int row = place.row;
  std::size_t start = 0;
  // "ab\ncd" placed at row 5 puts "ab" on row 5 and "cd" on row 6. After a final line feed start
  // equals the size, which substr accepts; the empty rest draws nothing and the loop ends.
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
    // Counted for an empty line too, so the rows after it keep their places.
    ++row;
  }
  return out;
}

}  // namespace quire::picture
