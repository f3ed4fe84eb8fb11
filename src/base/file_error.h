#pragma once
// Why a file could not be opened, or read to its end: the one result of the reading engine's file
// work. It holds the system's error number (or one of the two ends that have none) and says why
// in words, for a line such as "cannot read NAME: why". The default is no error.
#include <cerrno>
#include <string>
#include <system_error>

namespace quire::base {

class [[nodiscard]] FileError {
 public:
  constexpr FileError() = default;
  // As errno left it.
  static constexpr FileError ofErrno(int error) { return FileError(error); }
  // There, but neither a regular file nor a directory (a FIFO or a device): never read.
  static constexpr FileError notRegular() { return FileError(NOT_REGULAR); }
  // A break stopped the reading, on a thread whose break check returns (see BreakCheck).
  static constexpr FileError stopped() { return FileError(STOPPED); }

  [[nodiscard]] constexpr bool failed() const { return code_ != 0; }
  [[nodiscard]] constexpr bool missing() const { return code_ == ENOENT; }
  // The error number, as errno had it; 0 for none and for the two ends that have none.
  [[nodiscard]] constexpr int number() const { return code_ > 0 ? code_ : 0; }
  constexpr bool operator==(const FileError&) const = default;

  // The system's words for an error number (thread-safe, unlike strerror); "" for none.
  [[nodiscard]] std::string why() const {
    switch (code_) {
      case 0:
        return {};
      case NOT_REGULAR:
        return "not a regular file";
      case STOPPED:
        return "stopped by a break";
      default:
        return std::generic_category().message(code_);
    }
  }

 private:
  static constexpr int NOT_REGULAR = -1;
  static constexpr int STOPPED = -2;
  explicit constexpr FileError(int code) : code_(code) {}
  int code_ = 0;
};

}  // namespace quire::base
