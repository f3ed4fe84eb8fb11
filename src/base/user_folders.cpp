#include "base/user_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/unique_fd.h"

namespace quire::base {

namespace {

namespace fs = std::filesystem;

// The half-made copy, removed unless it was renamed into place.
class PartialCopy {
 public:
  explicit PartialCopy(std::string path) : path_(std::move(path)) {}
  ~PartialCopy() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  PartialCopy(const PartialCopy&) = delete;
  PartialCopy& operator=(const PartialCopy&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }
  void kept() { path_.clear(); }

 private:
  std::string path_;
};

// A folder's flock, held until destroyed; not held when the folder cannot be opened or locked.
class FolderLock {
 public:
  FolderLock(const std::string& folder, int operation)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    while (fd_.valid() && ::flock(fd_.get(), operation) != 0) {
      if (errno != EINTR) fd_.reset();
    }
  }
  [[nodiscard]] bool held() const { return fd_.valid(); }

 private:
  UniqueFd fd_;
};

// The parent folder of a path, "." for a bare name.
std::string parentOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path().string() : ".";
}

// The name mkdtemp gives a half copy: "." NAME "." and six letters or digits.
bool halfCopyName(std::string_view entry, std::string_view name) {
  constexpr std::size_t RANDOM = 6;
  const std::string prefix = "." + std::string(name) + ".";
  if (entry.size() != prefix.size() + RANDOM || !entry.starts_with(prefix)) return false;
  return std::all_of(entry.end() - RANDOM, entry.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

std::string failed(std::string_view what, const std::string& path, int error) {
  return std::string(what) + " " + path + ": " + std::strerror(error);
}

}  // namespace

std::string baseFolder(std::string_view value, std::string_view home, std::string_view fallback) {
  if (value.starts_with('/')) return std::string(value);
  if (!home.starts_with('/')) return {};
  std::string folder(home);
  if (folder.back() != '/') folder += '/';
  return folder + std::string(fallback);
}

int createFolders(const std::string& path) {
  std::size_t end = 0;
  while (end != std::string::npos) {
    end = path.find('/', end + 1);
    const std::string part = path.substr(0, end);
    if (part.empty() || part.back() == '/') continue;
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::string copyFolder(const std::string& source, const std::string& target) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) return failed("cannot read", source, errno);
  if (!S_ISDIR(st.st_mode)) return failed("cannot read", source, ENOTDIR);
  const fs::path to(target);
  const std::string parent = parentOf(to);
  if (const int error = createFolders(parent); error != 0) {
    return failed("cannot make", parent, error);
  }
  // Where it cannot be taken, no removal can take it alone either: the copy goes on without.
  const FolderLock copying(parent, LOCK_SH);
  std::string pattern = (fs::path(parent) / ("." + to.filename().string() + ".XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return failed("cannot make a folder in", parent, errno);
  PartialCopy partial(pattern);

  std::error_code ec;
  fs::copy(source, partial.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks,
           ec);
  if (ec) return failed("cannot copy", source, ec.value());
  // The copy is the user's own to change, whatever the installed files allow.
  fs::permissions(partial.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  for (fs::recursive_directory_iterator it(partial.path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_symlink()) continue;
    fs::permissions(it->path(), it->is_directory() ? fs::perms::owner_all : fs::perms::owner_write,
                    fs::perm_options::add, ec);
  }
  if (ec) return failed("cannot copy", source, ec.value());
  // Everything on disk before the name says the copy is complete.
  if (const UniqueFd copy(::open(partial.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      !copy.valid() || ::syncfs(copy.get()) != 0) {
    return failed("cannot copy to", parent, errno);
  }
  if (::rename(partial.path().c_str(), target.c_str()) != 0) {
    const int error = errno;
    // Another run finished first: its copy is as good as ours.
    if ((error == EEXIST || error == ENOTEMPTY) && fs::is_directory(target, ec)) return {};
    return failed("cannot make", target, error);
  }
  partial.kept();
  if (const UniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      folder.valid()) {
    (void)::fsync(folder.get());
  }
  return {};
}

void removeHalfCopies(const std::string& target) {
  const fs::path to(target);
  const std::string parent = parentOf(to);
  const FolderLock alone(parent, LOCK_EX | LOCK_NB);
  if (!alone.held()) return;
  const std::string name = to.filename().string();
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    // remove_all takes a link itself, never what it points to; a link here is not a half copy.
    std::error_code ignored;
    if (halfCopyName(it->path().filename().native(), name) &&
        fs::symlink_status(it->path(), ignored).type() == fs::file_type::directory) {
      fs::remove_all(it->path(), ignored);
    }
  }
}

PrivateFolder::PrivateFolder(std::string_view parent, std::string_view prefix) {
  std::string pattern = std::string(parent) + "/" + std::string(prefix) + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    error_ = errno;
    return;
  }
  path_ = std::move(pattern);
}

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace quire::base
