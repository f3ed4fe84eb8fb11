#pragma once
// A file named from outside, looked at before it is read: why it cannot be, told the same way by
// the reader and by the book checker.
#include <string>

namespace quire::base {

struct Unreadable {
  // The system's reason (as a failed open gives it), "Is a directory", or "not a regular file"
  // for a FIFO, a device or a socket, which is never opened; empty when the file can be read.
  std::string why;
  bool missing = false;  // there is no such file
};
[[nodiscard]] Unreadable whyUnreadable(const std::string& path);
// The same for a file that would not be read a moment ago: a read error when nothing is found
// against it now.
[[nodiscard]] Unreadable whyNotOpened(const std::string& path);

// The folder a file is in, as a chapter's name is looked for after the book's own: "" for the
// current one.
[[nodiscard]] std::string folderOf(const std::string& path);

}  // namespace quire::base
