/*
 * Puts new contents in the place of a target file by writing them beside it and renaming. The
 * constructor follows a symbolic link and records what stat says of the target, and begin() gives
 * the temporary file that owner and mode. The calls go in the order begin(), write() as often as
 * needed, commit(). While temporary_ holds a name, the destructor has a file to remove.
 */
#include "platform/file_replacer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace quire::platform {

namespace {

namespace fs = std::filesystem;

// Names tried for the temporary file before giving up on the folder.
constexpr int NAME_ATTEMPTS = 100;

}  // namespace

FileReplacer::FileReplacer(std::string_view target) : target_(target) {
  struct stat link {};
  if (::lstat(target_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    std::error_code ec;
    if (fs::path resolved = fs::canonical(target_, ec); !ec) target_ = resolved.string();
  }
  if (::stat(target_.c_str(), &status_) == 0) {
    existing_.exists = true;
    existing_.regular = S_ISREG(status_.st_mode);
    existing_.directory = S_ISDIR(status_.st_mode);
    existing_.device = status_.st_dev;
    existing_.inode = status_.st_ino;
  }
}

FileReplacer::~FileReplacer() {
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool FileReplacer::writable() const {
  // Without O_CREAT or O_TRUNC the probe leaves the contents alone, and a missing target counts as
  // not writable.
  UniqueFd probe(::open(target_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY));
  return probe.valid() && probe.close();
}

std::string FileReplacer::folder() const {
  const fs::path target(target_);
  return target.has_parent_path() ? target.parent_path().string() : std::string(".");
}

bool FileReplacer::fail(std::string what, int err) {
  error_ = std::move(what);
  if (err != 0) error_ += std::string(": ") + std::strerror(err);
  return false;
}

bool FileReplacer::begin() {
  const std::string directory = folder();
  const std::string hidden = "." + fs::path(target_).filename().string();
  std::random_device random;
  for (int attempt = 0; attempt < NAME_ATTEMPTS && !out_.valid(); ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
    const std::string candidate = (fs::path(directory) / (hidden + suffix + ".tmp")).string();
    // O_EXCL refuses a name that exists, even as a symbolic link, so no other file is opened here.
    // Only EEXIST leads to another random name.
    out_.reset(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (out_.valid()) {
      temporary_ = candidate;
    } else if (errno != EEXIST) {
      return fail("cannot create a file in " + directory, errno);
    }
  }
  if (!out_.valid()) return fail("cannot create a file in " + directory, 0);
  if (existing_.exists) {
    // Only root may give a file away; anyone else keeps what chown allows, so a refusal is no
    // failure.
    if (::fchown(out_.get(), status_.st_uid, status_.st_gid) != 0) errno = 0;
    // Comes after fchown, which may clear the set-user-ID and set-group-ID bits. The mask keeps
    // those and drops the file type.
    if (::fchmod(out_.get(), status_.st_mode & 07777) != 0) return fail(temporary_, errno);
  }
  return true;
}

bool FileReplacer::write(std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    const ssize_t put = ::write(out_.get(), data.data(), data.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return fail("cannot write " + target_, put < 0 ? errno : EIO);
    // A write may take only a part: of 10000 bytes with 4096 taken, the last 5904 go round again.
    data = data.subspan(static_cast<std::size_t>(put));
  }
  return true;
}

bool FileReplacer::write(std::string_view text) {
  return write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool FileReplacer::commit() {
  // The contents must be on disk before the rename, or a crash could leave the target's name on an
  // empty or partial file.
  if (::fsync(out_.get()) != 0 || !out_.close()) return fail("cannot write " + target_, errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    return fail("cannot replace " + target_, errno);
  }
  temporary_.clear();
  // The rename itself is on disk only once the folder is.
  if (const UniqueFd dir(::open(folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      dir.valid()) {
    (void)::fsync(dir.get());
  }
  return true;
}

}  // namespace quire::platform
