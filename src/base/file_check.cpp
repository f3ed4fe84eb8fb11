#include "base/file_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quire::base {

Unreadable whyUnreadable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int error = errno;
    return {std::strerror(error), error == ENOENT};
  }
  if (S_ISDIR(st.st_mode)) return {std::strerror(EISDIR)};
  if (!S_ISREG(st.st_mode)) return {"not a regular file"};
  // Opened, not asked about: a test of permission answers for the real user, and a file system
  // may refuse what it allowed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {std::strerror(errno)};
  ::close(fd);
  return {};
}

Unreadable whyNotOpened(const std::string& path) {
  Unreadable unreadable = whyUnreadable(path);
  if (unreadable.why.empty()) unreadable.why = std::strerror(EIO);
  return unreadable;
}

std::string folderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  return folder == "." ? std::string() : folder;
}

}  // namespace quire::base
