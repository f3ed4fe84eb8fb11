#include "base/decompressor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "support/compressed.h"
#include "support/files.h"

namespace quire::base {
namespace {

using testing::compressed;
using testing::Compressor;
using testing::compressorName;

TEST(DecompressorTest, TheMagicTable) {
  struct Case {
    const char* name;
    std::string_view start;
    Compression compression;
    bool partial;  // the bytes after it decide
  };
  const Case cases[] = {
      {"gzip", std::string_view("\x1f\x8b\x08\x00", 4), Compression::Gzip, false},
      {"gzip's magic alone", std::string_view("\x1f\x8b", 2), Compression::Gzip, false},
      {"bzip2", "BZh91AY&SY", Compression::Bzip2, false},
      {"xz",
       std::string_view("\xfd"
                        "7zXZ\x00\x00",
                        7),
       Compression::Xz, false},
      {"zstd", std::string_view("\x28\xb5\x2f\xfd\x00", 5), Compression::Zstd, false},
      {"lz4", std::string_view("\x04\x22\x4d\x18\x64", 5), Compression::Lz4, false},
      {"empty", "", Compression::None, true},
      {"one byte of gzip's", "\x1f", Compression::None, true},
      {"xz's first five",
       "\xfd"
       "7zXZ",
       Compression::None, true},
      {"xz's first five, then another",
       "\xfd"
       "7zXZ!",
       Compression::None, false},
      {"BZ alone", "BZ", Compression::None, true},
      {"bzip2's letters in another case", "bzh9", Compression::None, false},
      {"plain text", "Chapter 1\r\n", Compression::None, false},
      {"a UTF-8 byte-order mark", "\xef\xbb\xbf", Compression::None, false},
      {"gzip's magic later on", std::string_view("a\x1f\x8b", 3), Compression::None, false},
      {"lz4's legacy frame", std::string_view("\x02\x21\x4c\x18", 4), Compression::None, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compressionOf(c.start), c.compression);
    EXPECT_EQ(startsAMagic(c.start), c.partial);
  }
  EXPECT_EQ(compressionName(Compression::Zstd), "zstd");
  EXPECT_EQ(compressionName(Compression::None), "");
}

// All that comes out of the decompressor's pipe, to its end.
std::string drained(const Decompressor& d) {
  std::string out;
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t n = ::read(d.output(), buffer.data(), buffer.size());
    if (n <= 0) return out;
    out.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

UniqueFd openFile(const std::string& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

std::string manyLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + " of the text\n";
  return text;
}

TEST(DecompressorTest, EveryCompressorGivesBackWhatItWasGiven) {
  const testing::TempDir dir;
  for (const std::string& plain :
       {manyLines(20000) + "caf\xc3\xa9\r\nno line end", std::string()}) {
    for (const Compressor c : testing::COMPRESSORS) {
      SCOPED_TRACE(compressorName(c));
      // libarchive's own lz4 writer fails on an empty text.
      if (plain.empty() && c == Compressor::Lz4) continue;
      const std::string packed = compressed(c, plain);
      EXPECT_EQ(compressionName(compressionOf(packed)), compressorName(c));
      // From a file, and with its first bytes already taken (as standard input's are).
      for (const std::size_t taken : {std::size_t{0}, std::size_t{3}, packed.size()}) {
        SCOPED_TRACE(taken);
        UniqueFd in = openFile(dir.write("f", packed));
        ASSERT_EQ(::lseek(in.get(), static_cast<off_t>(taken), SEEK_SET),
                  static_cast<off_t>(taken));
        Decompressor d;
        ASSERT_EQ(d.start(std::move(in), packed.substr(0, taken), compressionOf(packed)), "");
        EXPECT_TRUE(drained(d) == plain);
        EXPECT_EQ(d.failure(), "");
      }
    }
  }
}

// Where a changed byte is sure to be seen: libarchive checks no gzip CRC, nor a zstd checksum
// that the writer left out (as its own writer does), so those are damaged where they decode.
std::size_t checkedByte(Compressor c, std::size_t size) {
  switch (c) {
    case Compressor::Gzip:
      return 10;  // the first block's type
    case Compressor::Zstd:
    case Compressor::Lz4:
      return 4;  // the frame's descriptor
    case Compressor::Bzip2:
    case Compressor::Xz:
      break;
  }
  return size / 2;  // a block, under its check
}

TEST(DecompressorTest, ADamagedStreamEndsWithLibarchivesReason) {
  const testing::TempDir dir;
  const std::string plain = manyLines(50000);
  for (const Compressor c : testing::COMPRESSORS) {
    SCOPED_TRACE(compressorName(c));
    const std::string packed = compressed(c, plain);
    struct Case {
      const char* name;
      std::string bytes;
      bool startComes;  // what comes before the damage is the text's start
    };
    std::string changed = packed;
    changed[checkedByte(c, packed.size())] ^= '\xff';
    const Case cases[] = {
        {"truncated", packed.substr(0, packed.size() / 2), true},
        {"a byte changed", changed, false},
        {"its magic alone", packed.substr(0, compressionOf(packed) == Compression::Xz ? 6 : 4),
         true},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      // bzip2's magic alone is letters, read as they are (below).
      if (c == Compressor::Bzip2 && k.bytes.size() == 4) continue;
      Decompressor d;
      ASSERT_EQ(d.start(openFile(dir.write("f", k.bytes)), "", compressionOf(packed)), "");
      const std::string out = drained(d);
      EXPECT_NE(d.failure(), "");
      EXPECT_LT(out.size(), plain.size());
      if (k.startComes) {
        EXPECT_TRUE(plain.starts_with(out)) << out.size() << " bytes came";
      }
      for (const char ch : d.failure()) {
        EXPECT_GE(static_cast<unsigned char>(ch), ' ') << d.failure();
      }
    }
  }
}

// A decoder holds the dictionary the writer chose: past what `xz -9` uses, the stream is refused
// before any of it is reserved, in whichever stream or layer it is asked for.
TEST(DecompressorTest, AnXzThatNeedsMoreMemoryThanTheBoundIsRefused) {
  const testing::TempDir dir;
  const std::string first = manyLines(2000);
  const std::string second = "the second stream\n";
  constexpr std::uint32_t MIB = 1U << 20;
  const std::string ordinary = testing::xzWithDictionary(first, 64 * MIB);
  const std::string tooLarge = testing::xzWithDictionary(second, 96 * MIB);
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;  // what comes out before the end or the refusal
    bool refused;
  };
  const Case cases[] = {
      {"a 64 MiB dictionary, as xz -9 writes", ordinary, first, false},
      {"two streams one after the other", ordinary + testing::xzWithDictionary(second, MIB),
       first + second, false},
      {"a 96 MiB dictionary", tooLarge, "", true},
      {"128 MiB, the largest an encoder here is asked for",
       testing::xzWithDictionary(second, 128 * MIB), "", true},
      {"the second stream asks for more", ordinary + tooLarge, first, true},
      {"inside gzip", compressed(Compressor::Gzip, tooLarge), "", true},
      {"inside gzip, an ordinary one", compressed(Compressor::Gzip, ordinary), first, false},
      {"gzip inside an ordinary one",
       testing::xzWithDictionary(compressed(Compressor::Gzip, first), 64 * MIB), first, false},
      {"xz inside an ordinary one", testing::xzWithDictionary(tooLarge, MIB), "", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Decompressor d;
    ASSERT_EQ(d.start(openFile(dir.write("f", k.bytes)), "", compressionOf(k.bytes)), "");
    EXPECT_TRUE(drained(d) == k.text);
    EXPECT_EQ(d.failure(), k.refused ? XZ_TOO_MUCH_MEMORY : "");
  }
}

TEST(DecompressorTest, WithoutLiblzmaAnXzDoesNotStart) {
  const testing::TempDir dir;
  Decompressor d(std::string(Decompressor::LIBRARY), "liblzma-that-is-not-there.so.5");
  EXPECT_EQ(
      d.start(openFile(dir.write("f", compressed(Compressor::Xz, "text"))), "", Compression::Xz),
      NO_XZ_LIBRARY);
}

// "BZh" is letters: a text may start with them, and is then read as it is.
TEST(DecompressorTest, ATextThatStartsWithBzip2sMagicIsReadAsItIs) {
  const testing::TempDir dir;
  const std::string text = "BZh, said the bee.\nAnd flew on.\n";
  Decompressor d;
  ASSERT_EQ(d.start(openFile(dir.write("f", text)), "", Compression::Bzip2), "");
  EXPECT_EQ(drained(d), text);
  EXPECT_EQ(d.failure(), "");
}

TEST(DecompressorTest, WithoutTheLibraryNothingStarts) {
  const testing::TempDir dir;
  Decompressor d("libarchive-that-is-not-there.so.13");
  EXPECT_EQ(d.start(openFile(dir.write("f", compressed(Compressor::Gzip, "text"))), "",
                    Compression::Gzip),
            NO_DECOMPRESSION_LIBRARY);
  EXPECT_EQ(d.output(), -1);
}

// A bomb: far more out than in. The worker writes only as far as the pipe holds while nobody
// reads, and a stop ends it at once, even while its input never comes.
TEST(DecompressorTest, TheWorkerWaitsForItsReaderAndStopsWhenTold) {
  const testing::TempDir dir;
  const std::string bomb = compressed(Compressor::Gzip, std::string(std::size_t{64} << 20, 'a'));
  ASSERT_LT(bomb.size(), std::size_t{1} << 20);
  const auto started = std::chrono::steady_clock::now();
  {
    Decompressor d;
    ASSERT_EQ(d.start(openFile(dir.write("bomb", bomb)), "", Compression::Gzip), "");
    ::usleep(100 * 1000);
    int held = 0;
    ASSERT_EQ(::ioctl(d.output(), FIONREAD, &held), 0);
    EXPECT_LE(held, 1 << 20);
  }
  {
    std::array<int, 2> ends{};
    ASSERT_EQ(::pipe(ends.data()), 0);
    const UniqueFd writer(ends[1]);
    Decompressor d;
    ASSERT_EQ(d.start(UniqueFd(ends[0]), std::string("\x1f\x8b", 2), Compression::Gzip), "");
    ::usleep(20 * 1000);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

}  // namespace
}  // namespace quire::base
