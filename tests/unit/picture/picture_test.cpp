// Pictures drawn by quire itself: decoding every PCX form, fitting to the window, drawing.
#include "picture/picture.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/pictures.h"
#include "support/rows.h"

namespace quire::testing {
namespace {

// Checks the picture code from its input bytes to the escape sequences it sends. Pictures made by
// the support helpers are decoded to RGBA, sampled at a few points and compared with the pattern's
// known colours, while damaged or oversized input has to fail with a reason. Fitting is checked on
// its own as a table of window sizes against cell places. The drawing tests then chain all three
// steps: decode, fit to a room, draw for that same room. Character drawings are read back through
// a libvterm emulator, and the pixel protocols are checked as text.
Rgb pixel(const picture::Image& image, int x, int y) {
  // Four bytes a pixel, rows one after another without padding: in a 64-wide image, pixel (2, 1)
  // starts at 4 * (64 + 2) = 264. The cast comes before the multiplication so that it is done in
  // size_t and not in int.
  const std::size_t at = 4 * (static_cast<std::size_t>(y) * image.width + x);
  return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2]};
}

// The pattern's three places: the left and right halves and the circle's middle.
void expectPattern(const picture::Image& image, Rgb left, Rgb right, Rgb middle) {
  // The points scale with the image, so one check serves every size. For 64x40 they are (8, 5),
  // its mirror (55, 34) and the centre (32, 20).
  EXPECT_EQ(pixel(image, image.width / 8, image.height / 8), left);
  EXPECT_EQ(pixel(image, image.width - 1 - image.width / 8, image.height - 1 - image.height / 8),
            right);
  EXPECT_EQ(pixel(image, image.width / 2, image.height / 2), middle);
}

// One PCX form and the colours its two halves must decode to. They are kept per row because a
// one-bit picture cannot hold both red and blue beside white: its row expects black on both sides.
struct FormRow {
  const char* name;
  PcxForm form;
  Rgb left, right;
};

class PcxForms : public ::testing::TestWithParam<FormRow> {};

TEST_P(PcxForms, DecodeToThePattern) {
  const FormRow& row = GetParam();
  picture::Image image;
  std::string why;
  // The last argument is the shape the picture is meant to be shown in. Here it is 64 / 40 = 1.6,
  // so the pixels are square, unlike the 320x200 picture further down, which passes 4:3.
  ASSERT_TRUE(picture::decodePictureBytes(pcxPattern(row.form, 64, 40, 1.6), image, why)) << why;
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.height, 40);
  expectPattern(image, row.left, row.right, WHITE);
}

INSTANTIATE_TEST_SUITE_P(Picture, PcxForms,
                         ::testing::Values(FormRow{"1-bit", PcxForm::Mono1, BLACK, BLACK},
                                           FormRow{"2-bit CGA", PcxForm::Cga2, RED, BLUE},
                                           FormRow{"4-bit planar EGA", PcxForm::Ega4Planar, RED,
                                                   BLUE},
                                           FormRow{"8-bit palette", PcxForm::Palette8, RED, BLUE},
                                           FormRow{"24-bit", PcxForm::Rgb24, RED, BLUE}),
                         RowName{});

TEST(Picture, OtherFormatsAreReadWhateverTheName) {
  TempDir dir;
  picture::Image image;
  std::string why;
  // BMP bytes under a PCX name decode only if the format is taken from the contents, not from the
  // extension.
  ASSERT_TRUE(picture::decodePicture(dir.write("BMP.PCX", bmpPattern(40, 30)), image, why)) << why;
  EXPECT_EQ(image.width, 40);
  expectPattern(image, RED, BLUE, WHITE);
}

// The bytes are a std::string rather than a C string because PCX data may hold zero bytes, at
// which a C string would end.
struct BadRow {
  const char* name;
  std::string bytes;
};

class BadPictures : public ::testing::TestWithParam<BadRow> {};

TEST_P(BadPictures, AreRefusedQuickly) {
  TempDir dir;
  const std::string path = dir.write("BAD.PCX", GetParam().bytes);
  picture::Image image;
  std::string why;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(picture::decodePicture(path, image, why));
  EXPECT_FALSE(why.empty());
  // A refusal must leave no pixels behind, even when the header was good and only the pixel data
  // ran out.
  EXPECT_TRUE(image.rgba.empty());
  // Refusing must not cost the work the header asks for: 65535 x 65535 pixels at four bytes each
  // would be about 17 GB. The steady clock is used since it never jumps when the system's time is
  // set.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// 16385 x 10 is only 163850 pixels, so that row is refused for its side and not for its area. A
// PCX header is 128 bytes: cutting at 60 ends inside it, cutting at 200 leaves 72 bytes of pixel
// data.
INSTANTIATE_TEST_SUITE_P(
    Picture, BadPictures,
    ::testing::Values(
        BadRow{"empty", ""}, BadRow{"text", "just some words\r\n"},
        BadRow{"a header claiming 65535 x 65535", pcxClaiming(65535, 65535)},
        BadRow{"a header claiming 16385 x 10", pcxClaiming(16385, 10)},
        BadRow{"truncated in its header", pcxPattern(PcxForm::Palette8, 64, 40, 1.6).substr(0, 60)},
        BadRow{"truncated in its pixels", pcxPattern(PcxForm::Rgb24, 64, 40, 1.6).substr(0, 200)}),
    RowName{});

TEST(Picture, AMissingFileOrAFolderIsRefused) {
  TempDir dir;
  picture::Image image;
  std::string why;
  EXPECT_FALSE(picture::decodePicture(dir.file("NONE.PCX"), image, why));
  // A folder is tried apart from a missing file because on POSIX opening one for reading can
  // succeed, and only the read then fails.
  EXPECT_FALSE(picture::decodePicture(dir.path().string(), image, why));
}

// libjpeg decodes a large JPEG at a half, a quarter or an eighth of its size, the least that fits
// in the pixels a picture may take, and a smaller one whole, never doubled.
TEST(Picture, AJpegIsDecodedAtTheLeastReductionThatFits) {
  struct Case {
    const char* name;
    int width, height;
    int decodedWidth, decodedHeight;
  };
  // The bound is 4096 * 2048 = 8388608 pixels. One column more forces a half, and odd sides round
  // up: 4097 becomes 2049. For 8192x8192 a half is still 16777216 pixels, so it takes a quarter,
  // 4194304.
  const Case cases[] = {
      {"640x480, whole", 640, 480, 640, 480},
      {"4096x2048, whole at the bound", 4096, 2048, 4096, 2048},
      {"4097x2048, a half", 4097, 2048, 2049, 1024},
      {"8192x8192, a quarter", 8192, 8192, 2048, 2048},
      {"16384x512, a half for its side", 16385, 512, 8193, 256},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("PIC.PCX");
    // The JPEG: prefix sets the format written, whatever the name's extension says. Each round
    // writes over the same path.
    ASSERT_TRUE(gmPicture(c.width, c.height, "red", "JPEG:" + path));
    picture::Image image;
    std::string why;
    ASSERT_TRUE(picture::decodePicture(path, image, why)) << why;
    EXPECT_EQ(image.width, c.decodedWidth);
    EXPECT_EQ(image.height, c.decodedHeight);
    const Rgb middle = pixel(image, image.width / 2, image.height / 2);
    EXPECT_TRUE(middle.r > 240 && middle.g < 16 && middle.b < 16);  // red, as JPEG keeps it
  }
}

TEST(Picture, AJpegWhoseEighthIsTooLargeIsRefusedAsTooLarge) {
  TempDir dir;
  const std::string path = dir.file("PIC.PCX");
  // A small real JPEG is made and only its stated size is changed, so no huge picture has to be
  // encoded.
  ASSERT_TRUE(gmPicture(64, 64, "red", "JPEG:" + path));
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The frame header after its marker: length, precision, then height and width, big-endian.
  const std::size_t frame = bytes.find("\xff\xc0");
  ASSERT_NE(frame, std::string::npos);
  // Counted from the marker: two bytes of marker, two of length and one of precision put the
  // height at 5 and the width at 7.
  for (const std::size_t at : {frame + 5, frame + 7}) {
    // An eighth of 23176 is 2897, and 2897 * 2897 = 8392609 is just over the 8388608 pixels
    // allowed, while 2896 * 2896 would fit. The side itself is far below the side limit, so the
    // area decides.
    bytes[at] = static_cast<char>(23176 >> 8);
    bytes[at + 1] = static_cast<char>(23176 & 0xff);
  }
  picture::Image image;
  std::string why;
  EXPECT_FALSE(picture::decodePictureBytes(bytes, image, why));
  // The exact reason matters: the pixel data is still that of a 64x64 picture, so a refusal for
  // damaged data would also return false.
  EXPECT_EQ(why, picture::TOO_LARGE);
}

// A picture's size in pixels, the room it is given and the place expected, which reads column,
// row, columns, rows, with columns and rows counted from 1.
struct FitRow {
  const char* name;
  int width, height;
  terminal::PictureRoom room;
  picture::Placement expected;
};

class Fits : public ::testing::TestWithParam<FitRow> {};

TEST_P(Fits, KeepTheShownAspectCentred) {
  const FitRow& row = GetParam();
  const picture::Placement p = picture::fitPicture(row.width, row.height, row.room);
  EXPECT_EQ(p.column, row.expected.column);
  EXPECT_EQ(p.row, row.expected.row);
  EXPECT_EQ(p.columns, row.expected.columns);
  EXPECT_EQ(p.rows, row.expected.rows);
}

// A room with cells of 10x20 pixels unless told otherwise. The protocol and colours keep
// PictureRoom's own defaults, which the character drawing tests below rely on.
terminal::PictureRoom room(int columns, int rows, int cellWidth = 10, int cellHeight = 20) {
  terminal::PictureRoom r;
  r.columns = columns;
  r.rows = rows;
  r.cellWidth = cellWidth;
  r.cellHeight = cellHeight;
  return r;
}

// Sixels within the terminal's largest image.
terminal::PictureRoom sixels(terminal::PictureRoom r, int graphicWidth, int graphicHeight) {
  r.protocol = terminal::PictureProtocol::Sixels;
  r.graphicWidth = graphicWidth;
  r.graphicHeight = graphicHeight;
  return r;
}

// The places follow from pixels. An 80x25 room is 800x500, so 4:3 at full height is 667 wide, or
// 67 columns; of the 13 left over, half rounded down goes before it, giving column 7. The 1000x100
// picture takes 800x80, which is 4 rows from row 11. Under xterm's limit, 1000 / 8 = 125 columns
// and 750 / 16 rounds to 47 rows. Sizes round to the nearest cell but never below one.
INSTANTIATE_TEST_SUITE_P(
    Picture, Fits,
    ::testing::Values(
        // 800x500 pixels of window: a 4:3 picture takes the whole height.
        FitRow{"640x480 on 80x25", 640, 480, room(80, 25), {7, 1, 67, 25}},
        // Shown on a 4:3 screen, so fitted as 4:3, not as 1.6.
        FitRow{"320x200 as 4 by 3", 320, 200, room(80, 25), {7, 1, 67, 25}},
        FitRow{"640x350 as 4 by 3", 640, 350, room(80, 25), {7, 1, 67, 25}},
        FitRow{"640x200 as 4 by 3", 640, 200, room(80, 25), {7, 1, 67, 25}},
        FitRow{"a wide picture takes the width", 1000, 100, room(80, 25), {1, 11, 80, 4}},
        FitRow{"the whole window, not 80x25", 640, 480, room(200, 60), {21, 1, 160, 60}},
        FitRow{
            "a cell size the terminal does not say", 640, 480, room(80, 25, 0, 0), {7, 1, 67, 25}},
        FitRow{"a one-pixel picture", 1, 1, room(80, 25), {16, 1, 50, 25}},
        FitRow{"a very tall picture keeps a column", 1, 10000, room(80, 25), {40, 1, 1, 25}},
        // 4:3 in the cell's own pixels: 8x17 cells need 71 columns for 25 rows, 10x20 ones 67.
        FitRow{"cells of 8x17", 640, 480, room(80, 25, 8, 17), {5, 1, 71, 25}},
        FitRow{"square cells", 640, 480, room(80, 25, 10, 10), {24, 1, 33, 25}},
        // 160x50 cells of 8x16 are 1280x800 pixels, of which xterm draws at most 1000x1000:
        // 125 columns at most, not 133.
        FitRow{"within xterm's 1000x1000",
               640,
               480,
               sixels(room(160, 50, 8, 16), 1000, 1000),
               {18, 2, 125, 47}},
        FitRow{"within a limit the height reaches first",
               640,
               480,
               sixels(room(160, 50), 2000, 600),
               {41, 11, 80, 30}},
        FitRow{"a limit larger than the window",
               640,
               480,
               sixels(room(80, 25), 4096, 4096),
               {7, 1, 67, 25}},
        FitRow{
            "a limit under a cell keeps one", 640, 480, sixels(room(80, 25), 5, 5), {40, 13, 1, 1}},
        FitRow{"the limit is for sixels only",
               640,
               480,
               [] {
                 // The sixel limits stay filled in and only the protocol changes, so this fails if
                 // the limit is applied to Kitty. The room is 1600x1000, and 1333 pixels make 133
                 // columns where the limit would allow 100.
                 terminal::PictureRoom r = sixels(room(160, 50), 1000, 1000);
                 r.protocol = terminal::PictureProtocol::Kitty;
                 return r;
               }(),
               {14, 1, 133, 50}}),
    RowName{});

// A terminal emulator fed the drawing; its cells' colours read back.
class Emulator {
 public:
  // libvterm takes rows before columns, the reverse of the order used here.
  Emulator(int columns, int rows) : vt_(vterm_new(rows, columns), &vterm_free) {
    // Block characters such as U+2588 arrive as several UTF-8 bytes and must land in one cell as
    // one code point.
    vterm_set_utf8(vt_.get(), 1);
    // The screen belongs to the VTerm and goes with it, so it is held as a plain pointer and not
    // freed here.
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
  }
  void feed(std::string_view bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }
  Rgb background(int column, int row) const { return colour(column, row, false); }
  Rgb foreground(int column, int row) const { return colour(column, row, true); }
  std::uint32_t character(int column, int row) const {
    VTermScreenCell cell{};
    // Callers count from 1 and give the column first; libvterm counts from 0 and takes the row
    // first. Cell (40, 13) is read as {12, 39}.
    vterm_screen_get_cell(screen_, {row - 1, column - 1}, &cell);
    return cell.chars[0];
  }

 private:
  Rgb colour(int column, int row, bool fg) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, {row - 1, column - 1}, &cell);
    // A copy is taken because the conversion works in place. The colour may be a palette index or
    // the default, and its rgb fields hold a usable value only once it is converted.
    VTermColor c = fg ? cell.fg : cell.bg;
    vterm_screen_convert_color_to_rgb(screen_, &c);
    return {c.rgb.red, c.rgb.green, c.rgb.blue};
  }
  std::unique_ptr<VTerm, decltype(&vterm_free)> vt_;
  VTermScreen* screen_ = nullptr;
};

// The colour a cell shows most: a full block shows its foreground, a blank its background.
Rgb shown(const Emulator& e, int column, int row) {
  const std::uint32_t c = e.character(column, row);
  if (c == 0x2588) return e.foreground(column, row);
  return e.background(column, row);
}

bool near(Rgb a, Rgb b) {
  // A palette of 8 or 16 colours cannot hit the pattern's colours exactly, so each channel may be
  // off by 64: 255 matches 191 but not 190.
  const auto d = [](int x, int y) { return std::abs(x - y) <= 64; };
  return d(a.r, b.r) && d(a.g, b.g) && d(a.b, b.b);
}

struct ColourRow {
  const char* name;
  terminal::PictureColours colours;
};

class SymbolColours : public ::testing::TestWithParam<ColourRow> {};

TEST_P(SymbolColours, ShowThePatternCellByCell) {
  picture::Image image;
  std::string why;
  ASSERT_TRUE(
      picture::decodePictureBytes(pcxPattern(PcxForm::Palette8, 640, 480, 4.0 / 3), image, why));
  terminal::PictureRoom r = room(80, 25);
  r.colours = GetParam().colours;
  const picture::Placement place = picture::fitPicture(image.width, image.height, r);
  Emulator e(80, 25);
  // The drawing needs the same room the place was fitted to, since the cell size and colours are
  // read from it.
  e.feed(picture::drawPicture(image, place, r));
  const int top = place.row;
  const int left = place.column;
  // The last column drawn, inclusive. The place is {7, 1, 67, 25}, so it is 7 + 67 - 1 = 73, and
  // the samples lie one cell inside the edges, at (8, 2) and (72, 24).
  const int right = place.column + place.columns - 1;
  EXPECT_TRUE(near(shown(e, left + 1, top + 1), RED));
  EXPECT_TRUE(near(shown(e, right - 1, top + place.rows - 2), BLUE));
  EXPECT_TRUE(near(shown(e, 40, 13), WHITE));
  // Nothing is drawn outside the place.
  EXPECT_EQ(e.character(left - 1, 13), 0U);
  // Zero means that the cell was never written; a blank that had been drawn would read as 0x20.
  EXPECT_EQ(e.character(right + 1, 13), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Picture, SymbolColours,
    ::testing::Values(ColourRow{"direct colour", terminal::PictureColours::Direct},
                      ColourRow{"256 colours", terminal::PictureColours::Indexed256},
                      ColourRow{"16 colours", terminal::PictureColours::Indexed16},
                      ColourRow{"8 colours", terminal::PictureColours::Indexed8}),
    RowName{});

// A 320x200 picture of a circle made round for a 4:3 screen is drawn round: as many pixels across
// as down on the terminal.
TEST(Picture, A320x200CircleIsDrawnRound) {
  picture::Image image;
  std::string why;
  ASSERT_TRUE(
      picture::decodePictureBytes(pcxPattern(PcxForm::Palette8, 320, 200, 4.0 / 3), image, why));
  const terminal::PictureRoom r = room(80, 25);
  const picture::Placement place = picture::fitPicture(image.width, image.height, r);
  Emulator e(80, 25);
  e.feed(picture::drawPicture(image, place, r));
  // White cells are counted along the middle row and the middle column, both of which cross the
  // circle's centre. Fitted as 1.6 instead of 4:3, the circle would come out 1.2 times as wide as
  // high.
  int across = 0;
  for (int column = 1; column <= 80; ++column) across += near(shown(e, column, 13), WHITE) ? 1 : 0;
  int down = 0;
  for (int row = 1; row <= 25; ++row) down += near(shown(e, 40, row), WHITE) ? 1 : 0;
  // In pixels of the 10x20 cells: a cell either way.
  EXPECT_NEAR(across * 10, down * 20, 20);
}

// Pixel protocols: the image sent is of the fitted place's size in pixels, and well formed.
TEST(Picture, SixelsAreWellFormedAndOfTheFittedSize) {
  picture::Image image;
  std::string why;
  ASSERT_TRUE(
      picture::decodePictureBytes(pcxPattern(PcxForm::Palette8, 640, 480, 4.0 / 3), image, why));
  terminal::PictureRoom r = room(80, 25);
  r.protocol = terminal::PictureProtocol::Sixels;
  const picture::Placement place = picture::fitPicture(image.width, image.height, r);
  const std::string out = picture::drawPicture(image, place, r);
  const std::string move =
      "\x1b[" + std::to_string(place.row) + ";" + std::to_string(place.column) + "H";
  // The cursor move must come first, since the image is drawn from where the cursor stands. Here
  // it is row 1, column 7.
  ASSERT_TRUE(out.starts_with(move));
  const std::size_t begin = out.find("\x1bP");
  ASSERT_NE(begin, std::string::npos);
  // The letter q ends the introducer's parameters, so the search starts at the introducer and what
  // follows is the picture itself.
  const std::size_t q = out.find('q', begin);
  ASSERT_NE(q, std::string::npos);
  // Sixels come six pixel rows at a time: the height is the place's, rounded down to that.
  const std::string raster =
      "\"1;1;" + std::to_string(place.columns * 10) + ";" + std::to_string(place.rows * 20 / 6 * 6);
  // For 67 columns and 25 rows this is 670 wide and 498 high, as 500 / 6 * 6 in whole numbers
  // drops the last two pixel rows.
  EXPECT_EQ(out.substr(q + 1, raster.size()), raster);
  EXPECT_TRUE(out.ends_with("\x1b\\"));
  // Between the introducer and the end only sixel data: no other escape.
  EXPECT_EQ(out.find('\x1b', q), out.size() - 2);
}

TEST(Picture, KittyAndIterm2ImagesAreWellFormedAndOfTheFittedSize) {
  picture::Image image;
  std::string why;
  ASSERT_TRUE(
      picture::decodePictureBytes(pcxPattern(PcxForm::Rgb24, 640, 480, 4.0 / 3), image, why));
  terminal::PictureRoom r = room(80, 25);
  r.protocol = terminal::PictureProtocol::Kitty;
  const picture::Placement place = picture::fitPicture(image.width, image.height, r);
  const std::string kitty = picture::drawPicture(image, place, r);
  // Size in pixels, then in cells: s=670,v=500,c=67,r=25. The two must agree with the place, or
  // the terminal would scale the image.
  const std::string size =
      "s=" + std::to_string(place.columns * 10) + ",v=" + std::to_string(place.rows * 20) +
      ",c=" + std::to_string(place.columns) + ",r=" + std::to_string(place.rows);
  EXPECT_NE(kitty.find("\x1b_Ga=T"), std::string::npos);
  EXPECT_NE(kitty.find(size), std::string::npos) << kitty.substr(0, 80);
  EXPECT_TRUE(kitty.ends_with("\x1b\\"));

  // The Kitty place is used again: only the protocol changes, and the room has no sixel limit that
  // could alter the fit.
  r.protocol = terminal::PictureProtocol::Iterm2;
  const std::string iterm = picture::drawPicture(image, place, r);
  EXPECT_NE(iterm.find("\x1b]1337;File=inline=1;width=" + std::to_string(place.columns) +
                       ";height=" + std::to_string(place.rows)),
            std::string::npos)
      << iterm.substr(0, 80);
  // This sequence ends with the bell character, where the Kitty one above ends with an escape and
  // a backslash.
  EXPECT_TRUE(iterm.ends_with("\a"));
}

}  // namespace
}  // namespace quire::testing
