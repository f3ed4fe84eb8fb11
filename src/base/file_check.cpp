#include "base/file_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace quire::base {

FileError whyUnreadable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FileError::ofErrno(errno);
  if (S_ISDIR(st.st_mode)) return FileError::ofErrno(EISDIR);
  if (!S_ISREG(st.st_mode)) return FileError::notRegular();
  // Opened, not asked about: a test of permission answers for the real user, and a file system
  // may refuse what it allowed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return FileError::ofErrno(errno);
  ::close(fd);
  return {};
}

FileError whyNotOpened(const std::string& path, FileError failure) {
  if (const FileError now = whyUnreadable(path); now.failed()) return now;
  return failure.failed() ? failure : FileError::ofErrno(EIO);
}

std::string folderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  return folder == "." ? std::string() : folder;
}

}  // namespace quire::base
