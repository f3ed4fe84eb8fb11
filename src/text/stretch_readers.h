#pragma once
// A fixed set of readers of one file, for scanning its text with every core in stretches: the
// page cache is read far faster by many threads than by one. The memory is fixed whatever the
// book: at most MAX_READERS readers, taken on first use and kept, each reading (and so keeping
// resident) 32 KiB of its buffer at a time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/break_check.h"
#include "text/text_file.h"

namespace quire::text {

class StretchReaders {
 public:
  static constexpr std::size_t MAX_READERS = 16;           // whatever the machine
  static constexpr std::uint64_t MIN_STRETCH = 1U << 20U;  // smaller texts are not split further
  // What one reader of many reads at a time, and so keeps resident of its buffer: on every core
  // as fast as a megabyte, and sixteen readers keep half a megabyte instead of 16.
  static constexpr std::size_t READER_CHUNK = std::size_t{32} << 10U;

  // count 0: one reader a core, at most MAX_READERS. minStretch smaller than MIN_STRETCH is for
  // tests, so that a few bytes are split as a large file would be.
  explicit StretchReaders(std::size_t count = 0, std::uint64_t minStretch = MIN_STRETCH);
  ~StretchReaders();
  StretchReaders(const StretchReaders&) = delete;
  StretchReaders& operator=(const StretchReaders&) = delete;

  [[nodiscard]] std::size_t count() const { return count_; }
  // Whether scan() would split the text of `file` from byte `from` into more than one stretch.
  [[nodiscard]] bool splits(const TextFile& file, std::uint64_t from) const;

  // The scan of stretch i: reads lines from `reader` while reader.tell() < end && !reader.eof();
  // the last line may reach past end (the next stretch starts at the first line start at or after
  // end).
  using Scan = std::function<void(std::size_t i, TextFile& reader, std::uint64_t end)>;
  // How the readers read: as the file does, or its bytes, for a scan that wants only line ends
  // and byte offsets (the same in every encoding), which then decodes nothing.
  enum class Reading : std::uint8_t { AsTheFile, Bytes };

  // Splits the text of `file` from byte `from` (a line start, e.g. a tell()) to its end into at
  // most count() stretches of at least minStretch bytes, in file order, and runs scan(i, reader,
  // end) for each at once. Each reader is open on the very file `file` has open, reads it as
  // `file` does (UTF-8 decoded, or bytes) unless `reading` says bytes, and is placed at its
  // stretch's first line. Where `file` itself is the one reader, it reads as it does. Returns,
  // once every scan has returned, how many stretches' results count: a Ctrl-Z ends the text, so
  // the first stretch whose reader is at eof() once its scan returned holds the text's end, and
  // the results of every later one are to be ignored. `file` keeps its place.
  //
  // The threads start with the asynchronous signals blocked, so that a break still reaches the
  // main thread; their readers give up at the next chunk once breaks->breakPending(), and then
  // breaks->checkBreak() is called here, after all have returned. Should it return (a break check
  // that does not end the program), scan() returns 0: no results count.
  // Stretch 0 is scanned on the calling thread. A scan asks no break check itself; an exception
  // from one is thrown again here, once all have returned.
  std::size_t scan(TextFile& file, std::uint64_t from, const Scan& scan,
                   const base::BreakCheck* breaks, Reading reading = Reading::AsTheFile);

 private:
  std::size_t count_;
  std::uint64_t minStretch_;
  std::array<std::unique_ptr<TextFile>, MAX_READERS> readers_;
};

}  // namespace quire::text
