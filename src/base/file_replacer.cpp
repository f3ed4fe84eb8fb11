#include "base/file_replacer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "base/pipe_spool.h"

namespace quire::base {

namespace {

namespace fs = std::filesystem;

// Names tried for the temporary file before giving up on the folder.
constexpr int NAME_ATTEMPTS = 100;
// As the kernel's own limit on links followed in one lookup.
constexpr int MAX_LINK_HOPS = 40;
constexpr std::string_view TEMPORARY_END = ".quire-tmp";
constexpr std::size_t RANDOM_DIGITS = 8;
constexpr std::string_view ACL_ACCESS = "system.posix_acl_access";
constexpr std::size_t COPY_CHUNK = std::size_t{1} << 16;
constexpr int OPEN_FLAGS = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// ".NAME.XXXXXXXX.quire-tmp"
std::string temporaryName(std::string_view name) {
  std::random_device random;
  std::array<char, RANDOM_DIGITS + 1> digits{};
  std::snprintf(digits.data(), digits.size(), "%08x", static_cast<unsigned>(random()));
  return "." + std::string(name) + "." + digits.data() + std::string(TEMPORARY_END);
}

bool isTemporaryName(std::string_view entry, std::string_view name) {
  const std::size_t prefix = 1 + name.size() + 1;
  if (entry.size() != prefix + RANDOM_DIGITS + TEMPORARY_END.size()) return false;
  if (entry[0] != '.' || entry.substr(1, name.size()) != name || entry[prefix - 1] != '.') {
    return false;
  }
  if (!entry.ends_with(TEMPORARY_END)) return false;
  for (const char c : entry.substr(prefix, RANDOM_DIGITS)) {
    if ((c < '0' || c > '9') && (c < 'a' || c > 'f')) return false;
  }
  return true;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether name in the folder is, right now, the file open as fd.
bool names(int folder, const std::string& name, int fd) {
  struct stat there {};
  struct stat open {};
  return ::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(fd, &open) == 0 && sameFile(there, open);
}

// Past every symbolic link, dangling ones included, to the name of the file they lead to.
std::string pastLinks(std::string path) {
  for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::array<char, PATH_MAX> link{};
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) return path;
    fs::path next(std::string(link.data(), static_cast<std::size_t>(length)));
    // Joined, not normalised: "..", after a linked folder, is for the kernel to resolve.
    if (next.is_relative()) next = fs::path(path).parent_path() / next;
    path = next.string();
  }
  return path;
}

// Whether a file made in the folder without a name can be given one: through /proc, or, for root,
// straight from its descriptor.
bool unnamedFilesLinkable() {
  return ::access("/proc/self/fd", X_OK) == 0 || ::geteuid() == 0;
}

int linkUnnamed(int fd, int folder, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return -1;
  return ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH);
}

struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

// ---- HeldFile ----------------------------------------------------------------------------------

HeldFile::HeldFile(std::string_view target) {
  hold(target, false);
  struct stat st {};
  if (folder_.valid() && !name_.empty() &&
      ::fstatat(folder_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    note(st);
  }
  removeLeftovers();
}

HeldFile::HeldFile(std::string_view target, int opened) {
  hold(target, true);
  struct stat st {};
  if (::fstat(opened, &st) == 0) note(st);
  removeLeftovers();
}

void HeldFile::hold(std::string_view target, bool followLinks) {
  given_ = target;
  target_ = followLinks ? pastLinks(given_) : given_;
  const fs::path path(target_);
  name_ = path.filename().string();
  if (name_ == "." || name_ == "..") name_.clear();
  folderName_ = path.has_parent_path() ? path.parent_path().string() : std::string(".");
  folder_.reset(::open(folderName_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A folder that may be passed but not listed still takes names.
  if (!folder_.valid() && errno == EACCES) {
    folder_.reset(::open(folderName_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  folderError_ = folder_.valid() ? 0 : errno;
}

void HeldFile::note(const struct stat& st) {
  status_ = st;
  existing_.exists = true;
  existing_.regular = S_ISREG(st.st_mode);
  existing_.directory = S_ISDIR(st.st_mode);
  existing_.link = S_ISLNK(st.st_mode);
  existing_.device = st.st_dev;
  existing_.inode = st.st_ino;
}

void HeldFile::removeLeftovers() const {
  if (!folder_.valid() || name_.empty()) return;
  const int listing = ::openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  const std::unique_ptr<DIR, CloseDir> dir(::fdopendir(listing));
  if (!dir) {
    ::close(listing);
    return;
  }
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (isTemporaryName(entry->d_name, name_)) found.emplace_back(entry->d_name);
  }
  for (const std::string& leftover : found) {
    // Unlocked, no writer has it: the one that made it was killed.
    const UniqueFd fd(::openat(folder_.get(), leftover.c_str(), O_RDONLY | OPEN_FLAGS));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (names(folder_.get(), leftover, fd.get())) ::unlinkat(folder_.get(), leftover.c_str(), 0);
  }
}

HeldFile::Now HeldFile::now() const {
  struct stat st {};
  if (!folder_.valid() || name_.empty() ||
      ::fstatat(folder_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return existing_.exists ? Now::Gone : Now::Same;
  }
  if (!existing_.exists) return Now::Replaced;
  if (st.st_dev != existing_.device || st.st_ino != existing_.inode) return Now::Replaced;
  // A link it was reached through that leads elsewhere now no longer names it either.
  if (given_ != target_ && (::stat(given_.c_str(), &st) != 0 || st.st_dev != existing_.device ||
                            st.st_ino != existing_.inode)) {
    return Now::Replaced;
  }
  return Now::Same;
}

bool HeldFile::rewritable() const {
  if (!existing_.regular || now() != Now::Same) return false;
  struct stat file {};
  struct stat dir {};
  if (::fstatat(folder_.get(), name_.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0 ||
      ::fstat(folder_.get(), &dir) != 0) {
    return false;
  }
  // The modes first: access(2) grants root everything.
  if ((file.st_mode & S_IWUSR) == 0 || (dir.st_mode & S_IWUSR) == 0) return false;
  return ::faccessat(folder_.get(), name_.c_str(), W_OK, AT_EACCESS) == 0;
}

int HeldFile::read(std::string& text, std::size_t limit) const {
  text.clear();
  if (!folder_.valid()) return folderError_;
  if (name_.empty()) return ENOENT;
  const UniqueFd fd(::openat(folder_.get(), name_.c_str(), O_RDONLY | OPEN_FLAGS));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return errno;
  if (!existing_.exists || !sameFile(st, status_)) return EAGAIN;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  if (static_cast<std::uintmax_t>(st.st_size) > limit) return EFBIG;
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t have = 0;
  for (;;) {
    // One byte past the limit tells a file grown past it since.
    if (have == bytes.size()) bytes.resize(std::min(limit + 1, have + COPY_CHUNK));
    if (have == bytes.size()) return EFBIG;
    const ssize_t got = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  if (have > limit) return EFBIG;
  bytes.resize(have);
  text = std::move(bytes);
  return 0;
}

// ---- FileReplacer ------------------------------------------------------------------------------

FileReplacer::FileReplacer(const HeldFile& file, Temporary kind) : file_(file), kind_(kind) {}

FileReplacer::~FileReplacer() {
  removeTemporary();
  hold_.reset();  // only now may a held signal end the process
}

bool FileReplacer::fail(std::string what, int err) {
  error_ = std::move(what);
  if (err != 0) error_ += std::string(": ") + std::strerror(err);
  return false;
}

void FileReplacer::removeTemporary() {
  if (!named_.empty()) ::unlinkat(file_.folder(), named_.c_str(), 0);
  named_.clear();
  out_.reset();
}

bool FileReplacer::begin() {
  hold_.emplace();
  if (!file_.folderOpen()) {
    return fail("cannot create a file in " + file_.folderName(), file_.folderError());
  }
  if (file_.name().empty()) return fail(file_.target() + ": not a file name", 0);
  if (file_.existing().link) {
    return fail(file_.target() + " is a symbolic link; not written through it", 0);
  }
  return createTemporary();
}

bool FileReplacer::createTemporary() {
  const bool existing = file_.existing().exists;
  if (kind_ == Temporary::Unnamed && unnamedFilesLinkable()) {
    // Private until it has taken the old file's mode; a new file's mode is the umask's.
    out_.reset(
        ::openat(file_.folder(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, existing ? 0600 : 0666));
    if (out_.valid()) {
      unnamed_ = true;
      // Locked before it is ever named, so that no other run takes it for a leftover.
      (void)::flock(out_.get(), LOCK_EX | LOCK_NB);
      return true;
    }
  }
  if (createInFolder()) return true;
  const int err = errno;
  if (existing && file_.existing().regular && createSpool() && openForInPlace()) {
    inPlace_ = true;
    return true;
  }
  out_.reset();
  return fail("cannot create a file in " + file_.folderName(), err);
}

bool FileReplacer::createInFolder() {
  const mode_t mode = file_.existing().exists ? 0600 : 0666;
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    const std::string name = temporaryName(file_.name());
    UniqueFd fd(
        ::openat(file_.folder(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | OPEN_FLAGS, mode));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return false;
    }
    // Another run that took it for a leftover in the moment before the lock has it, or had it.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !names(file_.folder(), name, fd.get())) {
      continue;
    }
    named_ = name;
    out_ = std::move(fd);
    return true;
  }
  errno = EEXIST;
  return false;
}

bool FileReplacer::createSpool() {
  const std::string directory = temporaryDirectory();
  out_.reset(::open(directory.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600));
  if (!out_.valid()) {
    std::string name = directory + "/quire-XXXXXX";
    out_.reset(::mkostemp(name.data(), O_CLOEXEC));
    if (!out_.valid()) return false;
    ::unlink(name.c_str());
  }
  spooled_ = true;
  return true;
}

bool FileReplacer::copyMetadata() {
  const struct stat& old = file_.status();
  const int out = out_.get();
  bool kept = ::fchown(out, old.st_uid, old.st_gid) == 0;
  // The attributes come from the old file itself, checked to be the one held.
  const UniqueFd source(::openat(file_.folder(), file_.name().c_str(), O_RDONLY | OPEN_FLAGS));
  struct stat st {};
  const bool readable = source.valid() && ::fstat(source.get(), &st) == 0 && sameFile(st, old);
  bool aclCopied = false;
  bool hadAcl = false;
  lost_.clear();
  if (readable) {
    const ssize_t size = ::flistxattr(source.get(), nullptr, 0);
    std::vector<char> list(size > 0 ? static_cast<std::size_t>(size) : 0);
    const ssize_t got = size > 0 ? ::flistxattr(source.get(), list.data(), list.size()) : size;
    if (got < 0 && errno != ENOTSUP) kept = false;
    std::vector<char> value;
    for (std::size_t at = 0; got > 0 && at < static_cast<std::size_t>(got);) {
      const std::string name(list.data() + at);
      at += name.size() + 1;
      const bool acl = name == ACL_ACCESS;
      hadAcl = hadAcl || acl;
      const ssize_t length = ::fgetxattr(source.get(), name.c_str(), nullptr, 0);
      value.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
      const ssize_t read =
          length >= 0 ? ::fgetxattr(source.get(), name.c_str(), value.data(), value.size()) : -1;
      const bool copied = read >= 0 && ::fsetxattr(out, name.c_str(), value.data(),
                                                   static_cast<std::size_t>(read), 0) == 0;
      if (!copied) lost_.push_back(name);
      kept = kept && copied;
      aclCopied = aclCopied || (acl && copied);
    }
  } else {
    kept = false;
  }
  // Without an ACL of its own the old file had none; one the folder's default gave goes.
  if (!hadAcl && ::fremovexattr(out, ACL_ACCESS.data()) != 0 && errno != ENODATA &&
      errno != ENOTSUP) {
    kept = false;
  }
  // With an ACL the group bits are its mask: without that ACL they would grant the whole group.
  mode_t mode = old.st_mode & 07777;
  if (hadAcl && !aclCopied) mode &= ~static_cast<mode_t>(S_IRWXG);
  // After the owner, which would clear the set-id bits.
  if (::fchmod(out, mode) != 0) kept = false;
  return kept;
}

bool FileReplacer::openForInPlace() {
  UniqueFd fd(::openat(file_.folder(), file_.name().c_str(), O_WRONLY | OPEN_FLAGS));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      !sameFile(st, file_.status())) {
    return false;
  }
  inPlaceFd_ = std::move(fd);
  return true;
}

bool FileReplacer::write(std::span<const std::uint8_t> data) {
  if (hold_ && hold_->pending()) return fail("cannot write " + file_.target(), EINTR);
  while (!data.empty()) {
    const ssize_t put = ::write(out_.get(), data.data(), data.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return fail("cannot write " + file_.target(), put < 0 ? errno : EIO);
    data = data.subspan(static_cast<std::size_t>(put));
  }
  return true;
}

bool FileReplacer::write(std::string_view text) {
  return write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool FileReplacer::commit() {
  if (hold_ && hold_->pending()) return fail("cannot write " + file_.target(), EINTR);
  const HeldFile::Existing& there = file_.existing();
  if (there.exists && !inPlace_) {
    // Only after the last write, which drops the file capabilities (security.capability) a file
    // was given. A file with other names, or whose owner, mode or attributes the new one could not
    // take, is written in place; where that cannot be, a rename still keeps whatever it could.
    const bool kept = copyMetadata();
    if (file_.status().st_nlink > 1 || !kept) inPlace_ = there.regular && openForInPlace();
  }
  if (inPlace_) lost_.clear();
  if (::fsync(out_.get()) != 0) return fail("cannot write " + file_.target(), errno);
  if (file_.now() != HeldFile::Now::Same) {
    changed_ = true;
    return fail(file_.target() + " was changed by another program meanwhile; not written", 0);
  }
  if (!(inPlace_ ? writeInPlace() : renameOver())) return false;
  removeTemporary();
  // The rename itself is on disk only once the folder is (a folder that cannot be read has no
  // descriptor that fsync takes).
  (void)::fsync(file_.folder());
  return true;
}

bool FileReplacer::renameOver() {
  const int folder = file_.folder();
  for (int attempt = 0; unnamed_ && named_.empty(); ++attempt) {
    std::string name = temporaryName(file_.name());
    if (linkUnnamed(out_.get(), folder, name) == 0) {
      named_ = std::move(name);
    } else if (errno != EEXIST || attempt == NAME_ATTEMPTS) {
      return fail("cannot create a file in " + file_.folderName(), errno);
    }
  }
  if (::renameat(folder, named_.c_str(), folder, file_.name().c_str()) != 0) {
    const int err = errno;
    // A folder that lets no one rename over the file (sticky, or the file a mount point).
    if (file_.existing().regular && openForInPlace()) {
      inPlace_ = true;
      lost_.clear();
      return writeInPlace();
    }
    return fail("cannot replace " + file_.target(), err);
  }
  named_.clear();
  return true;
}

bool FileReplacer::writeInPlace() {
  const int from = out_.get();
  const int to = inPlaceFd_.get();
  struct stat st {};
  if (::fstat(from, &st) != 0) return fail("cannot write " + file_.target(), errno);
  const off_t size = st.st_size;
  // Every block the new text needs, taken before a byte of the old is overwritten.
  if (size > 0 && ::fallocate(to, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS) {
    return fail("cannot write " + file_.target(), errno);
  }
  std::vector<std::uint8_t> buffer(COPY_CHUNK);
  for (off_t at = 0; at < size;) {
    const ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return fail("cannot write " + file_.target(), got < 0 ? errno : EIO);
    for (ssize_t done = 0; done < got;) {
      const ssize_t put =
          ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done), at + done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return fail("cannot write " + file_.target(), put < 0 ? errno : EIO);
      done += put;
    }
    at += got;
  }
  if (::ftruncate(to, size) != 0 || ::fsync(to) != 0 || !inPlaceFd_.close()) {
    return fail("cannot write " + file_.target(), errno);
  }
  return true;
}

std::string attributeList(const std::vector<std::string>& names) {
  std::string list = names.size() == 1 ? "its attribute " : "its attributes ";
  for (std::size_t i = 0; i < names.size(); ++i) list += (i == 0 ? "" : ", ") + names[i];
  return list;
}

}  // namespace quire::base
