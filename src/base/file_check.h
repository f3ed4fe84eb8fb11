#pragma once
// A file named from outside, looked at before it is read: why it cannot be, told the same way by
// the reader and by the book checker.
#include <string>

#include "base/file_error.h"

namespace quire::base {

// The system's reason (as a failed open gives it), "Is a directory", or "not a regular file" for a
// FIFO, a device or a socket, which is never opened; no error when the file can be read.
[[nodiscard]] FileError whyUnreadable(const std::string& path);
// The same for a file that would not be read a moment ago: when nothing is found against it now,
// the failure it gave then, or else a read error.
[[nodiscard]] FileError whyNotOpened(const std::string& path, FileError failure = {});

// The folder a file is in, as a chapter's name is looked for after the book's own: "" for the
// current one.
[[nodiscard]] std::string folderOf(const std::string& path);

}  // namespace quire::base
