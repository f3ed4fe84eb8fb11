// UTF-8 text as code page 437 cells: which files are UTF-8, what each character becomes, and the
// reader giving cells whatever the file's encoding.
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/rows.h"
#include "text/text_file.h"

namespace quire::text {
namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

const std::string BOM = "\xEF\xBB\xBF";
// Box drawing and accents as a DOS editor writes them: a corner, lines, an e acute.
const std::string CP437_BOX = "\xDA\xC4\xC4\xBF caf\x82";

struct DetectCase {
  const char* name;
  std::string start;
  bool whole;
  text::TextEncoding encoding;
};

std::vector<DetectCase> detectCases() {
  const std::string ascii(text::DETECT_BYTES - 1, 'a');
  return {
      {"ASCII only is code page 437", "plain text\r\n", true, text::TextEncoding::Cp437},
      {"empty file", "", true, text::TextEncoding::Cp437},
      {"byte order mark", BOM + "plain", true, text::TextEncoding::Utf8WithBom},
      {"byte order mark before bytes that are no UTF-8", BOM + "\xFF", true,
       text::TextEncoding::Utf8WithBom},
      {"two-byte sequence", "caf\xC3\xA9", true, text::TextEncoding::Utf8},
      {"three-byte box drawing", "\xE2\x94\x80\xE2\x94\x90", true, text::TextEncoding::Utf8},
      {"four-byte sequence", "\xF0\x9F\x98\x80", true, text::TextEncoding::Utf8},
      {"code page 437 box and accent", CP437_BOX, true, text::TextEncoding::Cp437},
      {"valid pairs then one that is not", "\xC4\xBF ok \xC4\xC4", true, text::TextEncoding::Cp437},
      {"overlong form", "\xC0\x80", true, text::TextEncoding::Cp437},
      {"overlong three-byte form", "\xE0\x80\x80", true, text::TextEncoding::Cp437},
      {"surrogate", "\xED\xA0\x80", true, text::TextEncoding::Cp437},
      {"past U+10FFFF", "\xF4\x90\x80\x80", true, text::TextEncoding::Cp437},
      {"lone continuation byte", "a\x80", true, text::TextEncoding::Cp437},
      {"sequence cut by the end of the file", "caf\xC3\xA9 \xE2\x94", true,
       text::TextEncoding::Cp437},
      {"sequence cut by the end of what is looked at", "caf\xC3\xA9 \xE2\x94", false,
       text::TextEncoding::Utf8},
      {"only the first 64 KiB count", "\xC3\xA9" + ascii + "\xFF", true, text::TextEncoding::Utf8},
      {"a multi-byte sequence past 64 KiB is not seen", ascii + "a\xC3\xA9", true,
       text::TextEncoding::Cp437},
      {"a sequence cut at 64 KiB of a longer file", "\xC3\xA9" + ascii.substr(2) + "\xE2\x94\x80",
       true, text::TextEncoding::Utf8},
      {"nothing after a Ctrl-Z counts", "caf\xC3\xA9\x1a\xFF", true, text::TextEncoding::Utf8},
      {"a sequence after a Ctrl-Z is not seen", "cafe\x1a\xC3\xA9", true,
       text::TextEncoding::Cp437},
      {"a sequence cut by a Ctrl-Z", "\xC3\xA9\xC3\x1a\xA9", false, text::TextEncoding::Cp437},
  };
}

struct Detect : ::testing::TestWithParam<DetectCase> {};

TEST_P(Detect, DecidesTheEncoding) {
  const DetectCase& c = GetParam();
  EXPECT_EQ(text::detectEncoding(bytes(c.start), c.whole), c.encoding);
}

INSTANTIATE_TEST_SUITE_P(Rows, Detect, ::testing::ValuesIn(detectCases()), testing::RowName());

struct DecodeCase {
  const char* name;
  std::string utf8;
  std::string cells;
  std::uint64_t standIns;
};

std::vector<DecodeCase> decodeCases() {
  return {
      {"accents", "caf\xC3\xA9 \xC2\xBD", "caf\x82 \xAB", 0},
      {"box drawing and shades", "\xE2\x94\x80\xE2\x96\x91", "\xC4\xB0", 0},
      {"Greek", "\xCF\x80 \xCE\xA3", "\xE3 \xE4", 0},
      {"a look-alike shows as its glyph", "\xCE\xB2", "\xE1", 0},
      {"typographic quotes and dashes", "\xE2\x80\x9CIt\xE2\x80\x99s\xE2\x80\x9D \xE2\x80\x94",
       "\"It's\" -", 0},
      {"control codes stay as they are", "\t\x01\x7f", "\t\x01\x7f", 0},
      {"no glyph", "\xE2\x82\xAC", "\xFE", 1},
      {"the black square itself is no stand-in", "\xE2\x96\xA0", "\xFE", 0},
      {"four-byte character is one stand-in", "a\xF0\x9F\x98\x80z", "a\xFEz", 1},
      {"byte that is no UTF-8", "a\xFFz", "a\xFEz", 1},
      {"sequence broken off", "a\xE2\x94z", "a\xFEz", 1},
      {"sequence cut by the line end", "ab\xE2\x94", "ab\xFE", 1},
      {"box line broken off", "\xE2\x94\x80\xE2\x94\x80\xE2\x94z\xC3\xA9", "\xC4\xC4\xFEz\x82", 1},
      {"four-byte character among others", "\xC3\xA9\xF0\x9F\x98\x80\xC3\xA9", "\x82\xFE\x82", 1},
      {"long ASCII run", std::string(40, 'x') + "\xC3\xA9", std::string(40, 'x') + "\x82", 0},
  };
}

// A chunk decoded at once, in place as the reader decodes it: its cells, its stand-ins, and the
// byte offset of every cell and of the end.
struct Chunk {
  std::string cells;
  std::uint64_t standIns = 0;
  std::vector<std::size_t> offsets;
  std::size_t read = 0;
  bool operator==(const Chunk&) const = default;
};
Chunk decodeWhole(std::string_view text, bool final, text::ChunkDecoder how) {
  std::vector<std::uint8_t> buffer(text.begin(), text.end());
  const std::size_t words = text.size() / 64 + 2;
  std::vector<std::uint64_t> bits(3 * words, ~std::uint64_t{0});  // stale, as a reused buffer is
  std::vector<std::uint32_t> counts(words, 12345);
  text::CellOrigins origins;
  origins.tails = bits.data();
  origins.special = bits.data() + words;
  origins.stops = bits.data() + 2 * words;
  origins.counts = counts.data();
  const text::ChunkStep step =
      decodeChunk(buffer.data(), buffer.size(), final, buffer.data(), origins, how);
  Chunk chunk;
  chunk.cells.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(step.written));
  origins.forEachSpecial(0, step.written, [&](std::size_t i) {
    if (buffer[i] == base::NO_GLYPH) {
      ++chunk.standIns;
    } else {
      ASSERT_TRUE(step.lookalikes);
      chunk.cells[i] = static_cast<char>(buffer[i] - text::LOOKALIKE_SHIFT);
    }
  });
  for (std::size_t i = 0; i <= step.written; ++i) chunk.offsets.push_back(origins.bytesBefore(i));
  // Where the lines end, when the decoding found it: as a scan of the cells would find it.
  for (std::size_t w = 0; step.stops && w < (step.written + 63) / 64; ++w) {
    std::uint64_t scan = 0;
    for (std::size_t i = w * 64; i < std::min(step.written, w * 64 + 64); ++i) {
      const std::uint8_t c = buffer[i];
      const bool stop = c == 13 || c == 26 || (c == 10 && (i == 0 || buffer[i - 1] != 13));
      scan |= std::uint64_t{stop} << (i % 64);
    }
    EXPECT_EQ(origins.stops[w], scan) << "line ends of cells " << w * 64;
  }
  chunk.read = step.read;
  // And back: the cells that start before each byte.
  for (std::size_t i = 0; i < step.written; ++i) {
    for (std::size_t b = chunk.offsets[i]; b < chunk.offsets[i + 1]; ++b) {
      EXPECT_EQ(origins.cellsBefore(b), b == chunk.offsets[i] ? i : i + 1) << "byte " << b;
    }
  }
  return chunk;
}

// Chunks decoded each way; the wide way only where it runs, else the portable one would be
// compared with itself.
struct Utf8Chunks : ::testing::TestWithParam<text::ChunkDecoder> {
  void SetUp() override {
    if (GetParam() == text::ChunkDecoder::Wide && !text::wideDecoderWorks()) {
      GTEST_SKIP()
          << "the wide decoder cannot run here: no AVX-512 VBMI2 (or QUIRE_WIDE_DECODER=OFF)";
    }
  }
};
std::string decoderName(const ::testing::TestParamInfo<text::ChunkDecoder>& row) {
  return row.param == text::ChunkDecoder::Wide ? "Wide" : "Portable";
}
INSTANTIATE_TEST_SUITE_P(Decoders, Utf8Chunks,
                         ::testing::Values(text::ChunkDecoder::Portable, text::ChunkDecoder::Wide),
                         decoderName);

struct Decode : ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, TurnsCharactersIntoCells) {
  const DecodeCase& c = GetParam();
  text::Utf8Decoder decoder;
  std::array<std::uint8_t, 64> out{};
  const std::size_t n = text::decodeUtf8Line(decoder, bytes(c.utf8), out);
  EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), c.cells);
  EXPECT_EQ(decoder.standIns(), c.standIns);
  // In pieces of one byte, as a line crossing the reader's buffer arrives.
  text::Utf8Decoder pieces;
  std::string cells;
  for (const char ch : c.utf8) {
    const std::uint8_t b = static_cast<std::uint8_t>(ch);
    std::array<std::uint8_t, 4> o{};
    text::Utf8Decoder::Step step{};
    std::size_t read = 0;
    do {
      step = pieces.decode(std::span(&b, 1).subspan(read), o);
      cells.append(o.begin(), o.begin() + static_cast<std::ptrdiff_t>(step.written));
      read += step.read;
    } while (read < 1);
  }
  std::array<std::uint8_t, 1> last{};
  cells.append(last.begin(), last.begin() + static_cast<std::ptrdiff_t>(pieces.finish(last)));
  EXPECT_EQ(cells, c.cells) << "in pieces";
}

INSTANTIATE_TEST_SUITE_P(Rows, Decode, ::testing::ValuesIn(decodeCases()), testing::RowName());

TEST_P(Utf8Chunks, EveryRowDecodesAsAChunk) {
  // After a run of ASCII long enough for the wide steps to take it.
  const std::string ascii(130, 'a');
  for (const DecodeCase& c : decodeCases()) {
    const Chunk chunk = decodeWhole(ascii + c.utf8, true, GetParam());
    EXPECT_EQ(chunk.cells, ascii + c.cells) << c.name;
    EXPECT_EQ(chunk.standIns, c.standIns) << c.name;
  }
}

TEST(Utf8Cells, EveryCellWrittenAsUtf8ReadsBackAsItself) {
  for (unsigned cell = 0; cell < 256; ++cell) {
    std::array<char, 3> utf8{};
    const std::size_t n = text::encodeCell(static_cast<std::uint8_t>(cell), utf8);
    text::Utf8Decoder decoder;
    std::array<std::uint8_t, 4> out{};
    ASSERT_EQ(text::decodeUtf8Line(decoder, bytes({utf8.data(), n}), out), 1U) << cell;
    EXPECT_EQ(out[0], cell);
  }
}

TEST(Utf8Cells, DecodingStopsWhenTheCellsAreFull) {
  text::Utf8Decoder decoder;
  std::array<std::uint8_t, 3> out{};
  EXPECT_EQ(text::decodeUtf8Line(decoder, bytes("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"), out), 3U);
  EXPECT_EQ(std::string(out.begin(), out.end()), "\x82\x82\x82");
  EXPECT_EQ(decoder.standIns(), 0U);
}

struct Utf8File : ::testing::Test {
  testing::TempDir dir;
  TextFile file;

  void open(std::string_view contents) {
    ASSERT_FALSE(file.open(dir.write("chapter.txt", contents)).failed());
    ASSERT_FALSE(file.error().failed());
  }
  std::string line(std::size_t width = 255) {
    std::vector<std::uint8_t> out(width);
    return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(file.readLine(out))};
  }
  std::string fixedLine() {
    std::array<std::uint8_t, 80> out{};
    return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(
                                           file.readLine(std::span<std::uint8_t, 80>(out)))};
  }
};

TEST_F(Utf8File, LinesComeAsCellsAndTheCutCountsCharacters) {
  std::string accents;
  for (int i = 0; i < 100; ++i) accents += "\xC3\xA9";
  open("caf\xC3\xA9\r\n" + accents + "\nnext\r\n");
  EXPECT_EQ(file.encoding(), text::TextEncoding::Utf8);
  EXPECT_EQ(fixedLine(), "caf\x82");
  EXPECT_EQ(fixedLine(), std::string(80, '\x82'));  // 80 of the 100 characters, not 40
  EXPECT_EQ(fixedLine(), "next");
  file.rewind();
  EXPECT_EQ(line(), "caf\x82");
  EXPECT_EQ(line(), std::string(100, '\x82'));
}

TEST_F(Utf8File, AnAccentAnywhereInAFixedLineIsDecoded) {
  // An ASCII line is copied as it is: wherever its first character above ASCII falls, the line
  // reads as a line that is looked at character by character.
  std::string text = "\xC3\xA9\n";
  const std::vector<std::size_t> places = {0, 15, 16, 63, 64, 65, 78, 79, 80, 81, 120};
  for (const std::size_t at : places) {
    text.append(at, 'x').append("\xC3\xA9").append(10, 'y').append("\r\n");
  }
  text += std::string(90, 'z') + "\n";
  open(text);
  EXPECT_EQ(fixedLine(), "\x82");
  for (const std::size_t at : places) {
    std::string cells(at, 'x');
    cells.append("\x82").append(10, 'y');
    EXPECT_EQ(fixedLine(), cells.substr(0, 80)) << at;
    EXPECT_EQ(file.lastLineEnd(), "\r\n") << at;
  }
  EXPECT_EQ(fixedLine(), std::string(80, 'z'));
  EXPECT_EQ(file.standIns(), 0U);
}

TEST_F(Utf8File, ByteOrderMarkIsNeverShown) {
  open(BOM + "first\r\nsecond\r\n");
  EXPECT_EQ(file.encoding(), text::TextEncoding::Utf8WithBom);
  const std::uint64_t firstAt = file.tell();
  EXPECT_EQ(firstAt, BOM.size());
  EXPECT_EQ(fixedLine(), "first");
  const std::uint64_t secondAt = file.tell();
  file.rewind();
  EXPECT_EQ(line(), "first");
  file.seek(secondAt);
  EXPECT_EQ(line(), "second");
  file.seek(0);
  EXPECT_EQ(fixedLine(), "first");
  file.seek(firstAt);
  EXPECT_EQ(line(), "first");
  file.rewind();
  EXPECT_EQ(file.tell(), firstAt);
}

TEST_F(Utf8File, GlyphsOfLineEndsAndCtrlZEndNoLine) {
  // The inverse circle, the eighth note and the arrow are the glyphs of LF, CR and Ctrl-Z.
  const std::string text = "\xE2\x97\x99 \xE2\x99\xAA \xE2\x86\x92\r\nnext\n";
  open(text + text);
  const std::string cells = "\x0A \x0D \x1A";
  EXPECT_EQ(fixedLine(), cells);
  EXPECT_EQ(line(), "next");
  const std::uint64_t third = file.tell();
  EXPECT_EQ(line(2), cells.substr(0, 2));
  EXPECT_EQ(line(), "next");
  EXPECT_TRUE(file.eof());
  EXPECT_EQ(file.standIns(), 0U);
  file.seek(third);
  EXPECT_EQ(line(), cells);
  // A reader opened again, on bytes, has nothing of the decoded chunk left.
  open(text);
  file.readAsBytes();
  EXPECT_EQ(line(), text.substr(0, text.size() - 7));
}

TEST_F(Utf8File, SequenceCutByTheBufferIsCarriedOver) {
  // One character's two bytes on either side of the end of the first fill.
  const std::size_t fill = TextFile::BUFFER_SIZE;
  open("\xC3\xA9" + std::string(fill - 3, 'a') + "\xC3\xA9z\r\nnext");
  EXPECT_EQ(line(fill), "\x82" + std::string(fill - 3, 'a') + "\x82z");
  EXPECT_EQ(line(), "next");
  EXPECT_EQ(file.standIns(), 0U);
}

TEST_F(Utf8File, StandInsAreCounted) {
  open(BOM + "\xE2\x82\xAC 5\r\n\xC3\xA9\xFF\r\n");  // no UTF-8 without the mark
  EXPECT_EQ(line(), "\xFE 5");
  EXPECT_EQ(file.standIns(), 1U);
  EXPECT_EQ(line(), "\x82\xFE");
  EXPECT_EQ(file.standIns(), 2U);
}

TEST_F(Utf8File, CodePage437FileReadsAsItsBytes) {
  open(CP437_BOX + "\r\n");
  EXPECT_EQ(file.encoding(), text::TextEncoding::Cp437);
  EXPECT_EQ(fixedLine(), CP437_BOX);
}

TEST_F(Utf8File, BytesOnceAskedFor) {
  open("XjjX\r\n\xC3\xA9\r\n");
  EXPECT_EQ(line(), "XjjX");
  file.readAsBytes();
  EXPECT_EQ(line(), "\xC3\xA9");
}

// A line's cells as the plain decoder gives them fed a byte at a time, stopping once width cells
// are out, as the reader does; and the stand-ins that met.
struct ModelLine {
  std::string cells;
  std::uint64_t standIns = 0;
};
ModelLine modelLine(std::string_view line, std::size_t width) {
  text::Utf8Decoder decoder;
  std::vector<std::uint8_t> out(width);
  std::size_t stored = 0;
  bool full = false;
  for (std::size_t i = 0; i < line.size() && !full; ++i) {
    const auto b = static_cast<std::uint8_t>(line[i]);
    std::size_t read = 0;
    while (read < 1 && !full) {
      const text::Utf8Decoder::Step step =
          decoder.decode(std::span(&b, 1).subspan(read), std::span(out).subspan(stored));
      stored += step.written;
      read += step.read;
      full = stored == width && read < 1;
    }
  }
  if (!full) stored += decoder.finish(std::span(out).subspan(stored));
  return {std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(stored)),
          decoder.standIns()};
}

// Lines of 0 to 300 characters: ASCII words, accents, box runs, characters of two, three and four
// bytes anywhere in their ranges, and bytes that are no UTF-8 (lone continuations, cut and
// overlong sequences, surrogates), ended by CR LF, LF or CR. Long enough to cross the buffer.
std::vector<std::string> randomLines(std::uint32_t seed, std::size_t bytes) {
  std::mt19937 random(seed);
  const auto pick = [&random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(random);
  };
  const auto cont = [&pick] { return static_cast<char>(0x80 + pick(64)); };
  const std::vector<std::string> broken = {"\x80",         "\xBF",         "\xFF",
                                           "\xC0\x80",     "\xC1",         "\xE2\x94",
                                           "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                           "\xF0\x9F\x98", "\xC3"};
  std::vector<std::string> lines;
  std::size_t total = 0;
  while (total < bytes) {
    std::string line;
    const int chars = pick(301);
    const int accents = pick(4) == 0 ? 0 : 1 + pick(200);  // in 1000, and some lines none
    for (int k = 0; k < chars; ++k) {
      const int r = pick(1000);
      if (r >= accents) {
        line += static_cast<char>(r % 7 == 0 ? ' ' : 'a' + r % 26);
      } else if (r % 6 == 0) {
        line += broken[static_cast<std::size_t>(pick(static_cast<int>(broken.size())))];
      } else if (r % 6 == 1) {
        for (int n = pick(12); n >= 0; --n) line += std::string("\xE2\x94") + cont();
      } else if (r % 6 == 2) {
        line += static_cast<char>(0xC2 + pick(30));
        line += cont();
      } else if (r % 6 == 3) {
        const int lead = 0xE1 + pick(15);
        line += static_cast<char>(lead);
        line += lead == 0xED ? static_cast<char>(0x80 + pick(32)) : cont();
        line += cont();
      } else if (r % 6 == 4) {
        line += static_cast<char>(0xF1 + pick(3));
        line += cont();
        line += cont();
        line += cont();
      } else {
        line += "\xC3\xA9";
      }
    }
    total += line.size() + 2;
    lines.push_back(std::move(line));
  }
  return lines;
}

// The same lines as one text, each ended by CR LF.
std::string randomJoined(std::uint32_t seed, std::size_t bytes) {
  std::string text;
  for (const std::string& line : randomLines(seed, bytes)) text += line + "\r\n";
  return text;
}

TEST_F(Utf8File, EveryLineReadsAsThePlainDecoderHasIt) {
  const std::vector<std::string> ends = {"\r\n", "\n", "\r"};
  const std::vector<std::string> lines = randomLines(20261224, 3 * TextFile::BUFFER_SIZE);
  std::string text = BOM;
  std::mt19937 random(7);
  for (const std::string& line : lines) {
    std::size_t end = random() % ends.size();
    // A lone CR, then an empty line ended by a LF, would be one CR LF.
    if (line.empty() && text.back() == '\r' && end == 1) end = 0;
    text += line + ends[end];
  }
  open(text);
  // Through the line window's fixed reader, then the one of any width; every start is sought
  // back to afterwards.
  for (const std::size_t width : {std::size_t{80}, std::size_t{301}}) {
    file.rewind();
    std::uint64_t standIns = file.standIns();
    std::uint64_t modelStandIns = 0;
    std::vector<std::uint64_t> starts;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      starts.push_back(file.tell());
      const ModelLine model = modelLine(lines[i], width);
      // The cut cells are passed over, and their stand-ins are met all the same.
      modelStandIns += modelLine(lines[i], lines[i].size()).standIns;
      ASSERT_EQ(width == 80 ? fixedLine() : line(width), model.cells) << "line " << i;
    }
    EXPECT_TRUE(file.eof());
    EXPECT_EQ(file.standIns() - standIns, modelStandIns) << width;
    for (std::size_t i = 0; i < lines.size(); i += 97) {
      file.seek(starts[i]);
      ASSERT_EQ(file.tell(), starts[i]);
      ASSERT_EQ(line(width), modelLine(lines[i], width).cells) << "sought to line " << i;
    }
  }
}

TEST_P(Utf8Chunks, ThreeCharactersAnywhereInAChunkAreDecodedAtOnce) {
  // A chunk is decoded 64 bytes a step: characters at every three places across a step's end,
  // two accents and an accent, a box line's character or a byte that is no UTF-8, as the plain
  // decoder has them.
  const std::vector<std::string> thirds = {"\xC3\xB1", "\xE2\x94\x80", "\xFF"};
  for (std::size_t first = 0; first < 70; ++first) {
    for (std::size_t second = first + 2; second < 90; ++second) {
      for (std::size_t third = second + 2; third < 100; ++third) {
        const std::string text = std::string(first, 'x') + "\xC3\xA9" +
                                 std::string(second - first - 2, 'y') + "\xC3\xB6" +
                                 std::string(third - second - 2, 'z') +
                                 thirds[(first + second + third) % thirds.size()] + "tail";
        const ModelLine model = modelLine(text, text.size());
        const Chunk chunk = decodeWhole(text, true, GetParam());
        ASSERT_EQ(chunk.cells, model.cells) << first << " " << second << " " << third;
        ASSERT_EQ(chunk.standIns, model.standIns) << first << " " << second << " " << third;
        ASSERT_EQ(chunk.read, text.size());
      }
    }
  }
}

// Accented prose with box lines, what the wide steps take, and now and then what they leave to
// the careful way: a character without a glyph, the black square itself, a Greek letter.
std::string proseWithBoxes(std::uint32_t seed, std::size_t bytes) {
  std::mt19937 random(seed);
  const auto pick = [&random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(random);
  };
  std::string text;
  while (text.size() < bytes) {
    const int chars = pick(121);
    const bool box = pick(20) == 0;
    for (int k = 0; k < chars; ++k) {
      const int r = pick(1000);
      if (box) {
        text += std::string("\xE2") + static_cast<char>(0x94 + pick(4)) +
                static_cast<char>(0x80 + pick(64));
      } else if (r < 40) {
        text +=
            std::string(1, static_cast<char>(0xC2 + pick(2))) + static_cast<char>(0x80 + pick(64));
      } else if (r == 40) {
        text += pick(3) == 0 ? "\xE2\x96\xA0" : pick(2) == 0 ? "\xC2\xA4" : "\xCF\x80";
      } else {
        text += static_cast<char>(r < 180 ? ' ' : 'a' + r % 26);
      }
    }
    text += "\r\n";
  }
  return text;
}

TEST_P(Utf8Chunks, ChunksDecodeAlikeEitherWayAndEachCellKnowsItsBytes) {
  const std::vector<std::string> texts = {proseWithBoxes(1, 200000),
                                          randomJoined(20261224, 200000)};
  for (const std::string& text : texts) {
    const Chunk chunk = decodeWhole(text, true, GetParam());
    if (GetParam() == text::ChunkDecoder::Wide) {
      ASSERT_EQ(chunk, decodeWhole(text, true, text::ChunkDecoder::Portable));
    }
    ASSERT_EQ(chunk.offsets.back(), text.size());
    // Each cell's own bytes are one character, or one stand-in, on their own.
    for (std::size_t i = 0; i < chunk.cells.size(); ++i) {
      const std::size_t from = chunk.offsets[i];
      const std::size_t to = chunk.offsets[i + 1];
      ASSERT_LT(from, to) << i;
      const ModelLine alone = modelLine(std::string_view(text).substr(from, to - from), 4);
      ASSERT_EQ(alone.cells, chunk.cells.substr(i, 1)) << "cell " << i;
    }
  }
}

TEST_P(Utf8Chunks, SequenceCutByTheChunksEndIsLeftUnlessTheTextEnds) {
  // Each cut at every place of a step, the wide way's last whole step among them.
  for (const std::string cut : {"\xC3", "\xE2\x94", "\xF0\x9F\x98"}) {
    for (std::size_t before = 120; before <= 200; ++before) {
      SCOPED_TRACE(::testing::Message() << cut.size() << " bytes cut after " << before);
      const std::string text = std::string(before, 'a') + cut;
      const Chunk left = decodeWhole(text, false, GetParam());
      EXPECT_EQ(left.cells, std::string(before, 'a'));
      EXPECT_EQ(left.read, before);
      const Chunk last = decodeWhole(text, true, GetParam());
      EXPECT_EQ(last.cells, std::string(before, 'a') + "\xFE");
      EXPECT_EQ(last.standIns, 1U);
      EXPECT_EQ(last.read, text.size());
    }
  }
}

TEST(DemoBookEncoding, EveryFileOfTheDemoReadsAsCodePage437) {
  const std::filesystem::path demo = std::filesystem::path(QUIRE_SOURCE_DIR) / "examples" / "demo";
  TextFile file;
  for (const auto& entry : std::filesystem::directory_iterator(demo)) {
    SCOPED_TRACE(entry.path().filename().string());
    ASSERT_FALSE(file.open(entry.path().string()).failed());
    EXPECT_EQ(file.encoding(), text::TextEncoding::Cp437);
  }
}

}  // namespace
}  // namespace quire::text
