/*
 * Polls for an exclusive flock instead of blocking in it, so that the wait can end. Between tries
 * the constructor compares the guarded file's version with the last one seen, and each change
 * restarts the time allowed. The descriptor reaches fd_ only with the lock taken; every other way
 * out leaves a reason in error_.
 */
#include "base/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

namespace quire::base {

namespace {

constexpr std::chrono::milliseconds FIRST_PAUSE{1};
constexpr std::chrono::milliseconds LONGEST_PAUSE{10};
constexpr double MS_PER_S = 1000;

// What tells one version of a file from the next: each holder's replacement is a new file.
struct Version {
  ino_t inode = 0;
  // Told apart by this too, as a freed inode number can be given to the next file.
  std::int64_t changed = 0;  // ns
  bool operator==(const Version&) const = default;
};

Version versionOf(const std::string& path) {
  struct stat st {};
  // A missing file has the zero version, so its appearing or going counts as a change.
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec};
}

}  // namespace

FileLock::FileLock(const std::string& path, std::chrono::milliseconds wait,
                   const std::string& guarded) {
  // O_NONBLOCK keeps a FIFO at this path from hanging the open before the type check refuses it.
  UniqueFd fd(::open(path.c_str(),
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
    error_ = "cannot lock " + path + ": " + std::strerror(errno);
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    error_ = "cannot lock " + path + ": not a regular file";
    return;
  }
  Version seen = versionOf(guarded);
  auto deadline = std::chrono::steady_clock::now() + wait;
  std::chrono::milliseconds pause = FIRST_PAUSE;
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
      fd_ = std::move(fd);
      return;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      error_ = "cannot lock " + path + ": " + std::strerror(errno);
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    // Looked at before the deadline, so a change found just as time runs out still extends it.
    if (const Version version = versionOf(guarded); version != seen) {
      seen = version;
      deadline = now + wait;
    }
    if (now >= deadline) {
      char waited[32];
      // 1500 ms reads "1.5 s", 2000 ms "2 s".
      std::snprintf(waited, sizeof waited, "%g s", static_cast<double>(wait.count()) / MS_PER_S);
      error_ = path + " is held by another program that has changed nothing for " + waited;
      return;
    }
    // Cut short at the deadline, which leaves one last try there; the full pauses run 1, 2, 4, 8,
    // then 10 ms.
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, LONGEST_PAUSE);
  }
}

}  // namespace quire::base
