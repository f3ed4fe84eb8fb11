#pragma once
// A compressed chapter, FILE or standard input, read as what it holds: decompressed on a worker
// into a spool, which is read as standard input's is (only as far as the viewer reads, End
// reading on, Esc stopping), so that a bomb costs what a pipe that never ends costs.
#include <string>
#include <string_view>

#include "base/decompressor.h"
#include "base/pipe_spool.h"
#include "base/unique_fd.h"
#include "toolkit/console.h"

namespace quire::viewer {

// Waits, the keys with it, until a page of the spool has come, or a moment after its first
// byte, or it has ended. With `untilMagicKnown`, not while what has come could still be the
// start of a compressor's magic. False when Esc or Q left meanwhile.
[[nodiscard]] bool waitForFirstPage(toolkit::Console& console, base::PipeSpool& spool,
                                    bool untilMagicKnown);

// Why a compressed text could not be read, or read to its end, for a line on standard error
// ("damaged gzip data: truncated gzip input"), and as the unreadable box says it.
[[nodiscard]] std::string damagedLine(base::Compression compression, std::string_view failure);
[[nodiscard]] std::string damagedReason(base::Compression compression, std::string_view failure);
// The box's reason where the stream could not even start (the library missing, say).
[[nodiscard]] std::string notStartedReason(std::string_view why);

class CompressedInput {
 public:
  explicit CompressedInput(std::string library) : decompressor_(std::move(library)) {}

  // Starts reading the file open as `input`, from its start, into the spool. "" or why not.
  std::string start(base::UniqueFd input, base::Compression compression);
  [[nodiscard]] base::PipeSpool& spool() { return spool_; }
  [[nodiscard]] base::Compression compression() const { return compression_; }
  // Once the spool has ended: "" for a whole stream, else libarchive's words.
  [[nodiscard]] std::string failure() const { return decompressor_.failure(); }

 private:
  base::Compression compression_ = base::Compression::None;
  base::PipeSpool spool_;
  base::Decompressor decompressor_;  // after the spool, whose source it is: stopped first
};

}  // namespace quire::viewer
