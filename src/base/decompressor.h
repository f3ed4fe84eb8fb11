#pragma once
// A compressed file or pipe read as what it holds. libarchive's filters (liblzma for xz, under a
// memory limit) decompress it on a worker into a pipe, which is then read as standard input is (see
// PipeSpool): only as far as a reader asks, the pipe's own buffer holding the worker back
// meanwhile. The libraries are loaded for the first compressed text; quire runs without them.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/unique_fd.h"

namespace quire::base {

enum class Compression : std::uint8_t { None, Gzip, Bzip2, Xz, Zstd, Lz4 };

// The compressor whose magic the text starts with; None for any other start, a short one too.
[[nodiscard]] Compression compressionOf(std::string_view start);
// The start is shorter than a magic it begins: the bytes after it decide.
[[nodiscard]] bool startsAMagic(std::string_view start);
// The compressor's name: "gzip", "bzip2", "xz", "zstd", "lz4"; "" for None.
[[nodiscard]] std::string_view compressionName(Compression compression);
// The most bytes that compressionOf looks at.
inline constexpr std::size_t MAGIC_BYTES = 6;

// The reason given when libarchive cannot be loaded.
inline constexpr std::string_view NO_DECOMPRESSION_LIBRARY =
    "the decompression library (libarchive) cannot be loaded";
// The reason given when xz data is met and liblzma cannot be loaded.
inline constexpr std::string_view NO_XZ_LIBRARY = "the xz library (liblzma) cannot be loaded";
// The most memory one xz decoder may take: what `xz -9`'s 64 MiB dictionary needs, 65 MiB. A
// stream written to need more is refused as damaged, with XZ_TOO_MUCH_MEMORY.
inline constexpr std::uint64_t XZ_MEMORY_LIMIT = std::uint64_t{65} << 20;
inline constexpr std::string_view XZ_TOO_MUCH_MEMORY =
    "it needs more memory than quire allows (65 MiB)";

class Decompressor {
 public:
  static constexpr std::string_view LIBRARY = "libarchive.so.13";
  static constexpr std::string_view XZ_LIBRARY = "liblzma.so.5";

  // `library` and `xzLibrary` name the shared libraries to load, for a test of one that is missing.
  explicit Decompressor(std::string library = std::string(LIBRARY),
                        std::string xzLibrary = std::string(XZ_LIBRARY));
  // Stops the worker wherever it waits, and waits for it.
  ~Decompressor();
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  // Starts reading `input`, whose first bytes `first` have already been taken from it, and which
  // starts with the magic of `compression`: what it holds comes out of output(), which ends where
  // the stream ends or breaks. "" once started, else why it could not be (a library missing,
  // no pipe or thread to be had). A text that starts with bzip2's magic, which is letters, and is
  // no bzip2 comes out as it is. One stream compressed inside another is read through both.
  std::string start(UniqueFd input, std::string first, Compression compression);
  // The descriptor the decompressed bytes come out of; -1 before a start.
  [[nodiscard]] int output() const { return output_.get(); }
  // Once output() has ended: "" when the stream was whole, else the library's words for what
  // broke it, every control byte made visible.
  [[nodiscard]] std::string failure() const;

 private:
  struct Library;
  struct XzLibrary;
  class Stage;
  class InputStage;
  class ArchiveStage;
  class XzStage;
  class StartStage;
  // The worker: the whole stream, from the first bytes to its end, a break or a stop.
  void work();
  // liblzma, loaded when first wanted; null when it cannot be.
  [[nodiscard]] const XzLibrary* xzLibrary();
  // What the read callback gives libarchive: the first bytes, then what the input brings.
  std::int64_t readInput(const void** buffer);
  // Waits for the descriptor to be ready for `events`, or for the stop: false on the stop.
  [[nodiscard]] bool waitFor(int fd, short events) const;
  bool writeAll(const char* data, std::size_t size);
  void fail(const std::string& why);

  std::string libraryName_;
  std::string xzLibraryName_;
  std::unique_ptr<Library> library_;
  std::unique_ptr<XzLibrary> xzLibrary_;
  std::unique_ptr<char[]> inputBuffer_;  // NOLINT: a fixed block for the read callback
  bool firstGiven_ = false;
  Compression compression_ = Compression::None;
  bool stopped_ = false;  // the worker's own: a wait ended by the stop
  UniqueFd input_;
  std::string first_;
  UniqueFd output_;    // the reader's end
  UniqueFd writeEnd_;  // the worker's end, closed when it is done
  UniqueFd stop_;      // an eventfd: set, every wait of the worker ends
  mutable std::mutex mutex_;
  std::string failure_;  // under mutex_
  std::jthread worker_;  // last: joined before the rest goes
};

}  // namespace quire::base
