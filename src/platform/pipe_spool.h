#pragma once
// Standard input that is not a terminal, kept in an anonymous temporary file: the viewer reads a
// chapter again from any place, which a pipe cannot do. The kernel removes the file however quire
// ends, since it never has a name.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quire::platform {

// $TMPDIR when it is set, else /tmp.
[[nodiscard]] std::string temporaryDirectory();

class PipeSpool {
 public:
  // What one fill brings at most: large reads keep a fast pipe cheap.
  static constexpr std::size_t CHUNK_BYTES = std::size_t{1} << 20;

  PipeSpool() = default;
  ~PipeSpool();
  PipeSpool(const PipeSpool&) = delete;
  PipeSpool& operator=(const PipeSpool&) = delete;

  // Makes the file in the folder. 0, or the errno value that says why it could not be made.
  int create(const std::string& directory);

  enum class Step : std::uint8_t { More, Done, ReadFailed, WriteFailed };
  // Waits up to timeoutMs for the source to bring something, then copies what it holds, up to
  // CHUNK_BYTES; More also on a timeout or a signal, so that the caller can look for a break.
  // Done at the end of the source. On a failure error() says why.
  Step fill(int source, int timeoutMs);
  [[nodiscard]] int error() const { return error_; }

  // A name that opens the file afresh, from its start.
  [[nodiscard]] std::string path() const;

 private:
  int fd_ = -1;
  int error_ = 0;
  std::unique_ptr<char[]> buffer_;  // NOLINT: a fixed block, taken at the first fill
};

}  // namespace quire::platform
