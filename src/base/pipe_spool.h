#pragma once
// Standard input that is not a terminal, kept in an anonymous temporary file: the viewer reads a
// chapter again from any place, which a pipe cannot do. The kernel removes the file however quire
// ends, since it never has a name. The pipe is read only as far as a reader of the file asks.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/growing_file.h"

namespace quire::base {

// $TMPDIR when it is set, else /tmp.
[[nodiscard]] std::string temporaryDirectory();

class PipeSpool final : public GrowingFile {
 public:
  // What one step brings at most: large reads keep a fast pipe cheap.
  static constexpr std::size_t CHUNK_BYTES = std::size_t{1} << 20;

  PipeSpool() = default;
  // Closing the file frees what it holds, which takes long for a large one (a third of a second
  // for 5 GB): the owner ends it after the terminal is given back.
  ~PipeSpool() override;
  PipeSpool(const PipeSpool&) = delete;
  PipeSpool& operator=(const PipeSpool&) = delete;

  // Makes the file in the folder, for what `source` brings. 0, or the errno value that says why
  // it could not be made.
  int create(const std::string& directory, int source);

  [[nodiscard]] bool isThisFile(int fd) const override;
  Growth bringTo(std::uint64_t upTo, int waitMs) override;
  Growth readOn(int waitMs) override;
  [[nodiscard]] bool ended() const override { return ended_; }
  [[nodiscard]] int source() const override { return ended_ ? -1 : source_; }
  [[nodiscard]] bool held() const override { return lineRun_ >= LONG_LINE; }
  // About how many lines are held, up to LINES_COUNTED at least: the larger of the line feeds and
  // the carriage returns. Enough to tell whether a page has come; a long pipe is not counted on.
  static constexpr std::uint64_t LINES_COUNTED = 1024;
  [[nodiscard]] std::uint64_t lines() const { return std::max(lineFeeds_, carriageReturns_); }

  enum class Failure : std::uint8_t { None, Read, Write };
  // What ended the source early, if anything, and the errno value that says why.
  [[nodiscard]] Failure failure() const { return failure_; }
  [[nodiscard]] int error() const { return error_; }
  // The bytes held.
  [[nodiscard]] std::uint64_t size() const { return size_; }

  // The first bytes held, at most `most` of them.
  [[nodiscard]] std::string held(std::size_t most) const;

  // A name that opens the file afresh, from its start.
  [[nodiscard]] std::string path() const;

 private:
  // Waits up to waitMs for the source, then copies what it holds, up to `most` bytes.
  Growth take(std::size_t most, int waitMs);
  Growth fail(Failure failure);

  int fd_ = -1;
  int source_ = -1;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  std::uint64_t size_ = 0;
  std::uint64_t lineRun_ = 0;  // bytes at the end after the last line end
  std::uint64_t lineFeeds_ = 0;
  std::uint64_t carriageReturns_ = 0;
  bool ended_ = false;
  Failure failure_ = Failure::None;
  int error_ = 0;
  std::unique_ptr<char[]> buffer_;  // NOLINT: a fixed block, taken at the first step
};

}  // namespace quire::base
