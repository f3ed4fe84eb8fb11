/*
 * Works out where a user's folders lie, makes them, fills one from an installed folder and holds
 * temporary ones. A folder is copied under a temporary name beside its target and renamed into
 * place only when complete, so the target name never shows a half-made copy. Errors travel as
 * errno values or as a message, where 0 or an empty string means success. Destructors remove the
 * temporary folders on every return path.
 */
#include "platform/user_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/unique_fd.h"

namespace quire::platform {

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

std::string failed(std::string_view what, const std::string& path, int error) {
  return std::string(what) + " " + path + ": " + std::strerror(error);
}

}  // namespace

// A relative value counts as unset, and without an absolute home the result is empty. With no
// value, home "/home/u" and fallback ".local/share" give "/home/u/.local/share".
std::string baseFolder(std::string_view value, std::string_view home, std::string_view fallback) {
  if (value.starts_with('/')) return std::string(value);
  if (!home.starts_with('/')) return {};
  std::string folder(home);
  if (folder.back() != '/') folder += '/';
  return folder + std::string(fallback);
}

// Makes each prefix in turn: "/a/b" tries "/a", then "/a/b". Prefixes ending in a slash, from
// doubled or trailing separators, are skipped.
int createFolders(const std::string& path) {
  std::size_t end = 0;
  while (end != std::string::npos) {
    end = path.find('/', end + 1);
    const std::string part = path.substr(0, end);
    if (part.empty() || part.back() == '/') continue;
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  // EEXIST above may have meant a plain file, so the end result is checked here.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::string copyFolder(const std::string& source, const std::string& target) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) return failed("cannot read", source, errno);
  if (!S_ISDIR(st.st_mode)) return failed("cannot read", source, ENOTDIR);
  const fs::path to(target);
  const std::string parent = to.has_parent_path() ? to.parent_path().string() : ".";
  if (const int error = createFolders(parent); error != 0) {
    return failed("cannot make", parent, error);
  }
  // The temporary folder shares the target's parent because rename cannot cross file systems.
  std::string pattern = (fs::path(parent) / ("." + to.filename().string() + ".XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return failed("cannot make a folder in", parent, errno);
  PartialCopy partial(pattern);

  std::error_code ec;
  fs::copy(source, partial.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks,
           ec);
  if (ec) return failed("cannot copy", source, ec.value());
  // The copy is the user's own to change, whatever the installed files allow.
  fs::permissions(partial.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  // A folder gains its owner rights before the iterator steps into it. Links are skipped, since
  // changing permissions would follow them out of the copy.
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
    // Saved first, because the calls below may change errno.
    const int error = errno;
    // Another run finished first: its copy is as good as ours.
    if ((error == EEXIST || error == ENOTEMPTY) && fs::is_directory(target, ec)) return {};
    return failed("cannot make", target, error);
  }
  // The temporary name is gone after the rename, so the destructor has nothing left to remove.
  partial.kept();
  // Flushes the parent's entry for the new name; a failure here does not undo the finished copy.
  if (const UniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      folder.valid()) {
    (void)::fsync(folder.get());
  }
  return {};
}

PrivateFolder::PrivateFolder(std::string_view parent, std::string_view prefix) {
  std::string pattern = std::string(parent) + "/" + std::string(prefix) + "XXXXXX";
  // On failure path_ stays empty, which tells the destructor to remove nothing.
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

}  // namespace quire::platform
