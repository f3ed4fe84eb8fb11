#include "base/pipe_spool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quire::base {

namespace {

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Freeing a large deleted file takes the kernel long (tenths of a second for 2 GB), and a process
// that ends waits for it before its shell may go on: a process of its own holds the last reference
// instead, and lets go once this one has ended.
void closeAside(int fd) {
  std::array<int, 2> ours{};
  if (::pipe2(ours.data(), O_CLOEXEC) != 0) {
    ::close(fd);
    return;
  }
  if (::fork() == 0) {
    // Only calls that are safe after a fork: another thread may have held a lock.
    (void)::setsid();  // out of the terminal's job, whose signals are not for it
    if (::dup2(fd, 0) < 0 || ::dup2(ours[0], 1) < 0) ::_exit(0);
    // Nothing else is kept open, the pipe quire read above all: its writer must see the end.
    if (::close_range(2, ~0U, 0) != 0) {
      for (int i = 2; i < 1024; ++i) ::close(i);
    }
    char byte = 0;
    while (::read(1, &byte, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  // The writing end stays open until this process ends, which the other then reads as the end.
  ::close(ours[0]);
  ::close(fd);
}

}  // namespace

std::string temporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");  // NOLINT(concurrency-mt-unsafe): read once at start
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

PipeSpool::~PipeSpool() {
  if (fd_ < 0) return;
  constexpr std::uint64_t FREED_ASIDE = std::uint64_t{64} << 20;  // takes a few milliseconds
  if (size_ >= FREED_ASIDE) {
    closeAside(fd_);
  } else {
    ::close(fd_);
  }
}

int PipeSpool::create(const std::string& directory, int source) {
  if (fd_ >= 0) ::close(fd_);  // a spool made again starts afresh
  size_ = lineRun_ = lineFeeds_ = carriageReturns_ = 0;
  ended_ = false;
  failure_ = Failure::None;
  error_ = 0;
  source_ = source;
  fd_ = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    // Some file systems have no unnamed files: a name that is gone again at once does as well.
    std::string name = directory + "/quire-XXXXXX";
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) return errno;
    ::unlink(name.c_str());
  }
  struct stat st {};
  if (::fstat(fd_, &st) == 0) {
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
  return 0;
}

bool PipeSpool::isThisFile(int fd) const {
  struct stat st {};
  return fd_ >= 0 && ::fstat(fd, &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
}

GrowingFile::Growth PipeSpool::bringTo(std::uint64_t upTo, int waitMs) {
  if (ended_) return Growth::Ended;
  // A line that never ends would otherwise be read for as long as the source writes.
  if (held() || upTo <= size_) return Growth::Held;
  return take(static_cast<std::size_t>(std::min<std::uint64_t>(upTo - size_, CHUNK_BYTES)), waitMs);
}

GrowingFile::Growth PipeSpool::readOn(int waitMs) {
  if (ended_) return Growth::Ended;
  return take(CHUNK_BYTES, waitMs);
}

GrowingFile::Growth PipeSpool::fail(Failure failure) {
  failure_ = failure;
  error_ = errno;
  ended_ = true;
  return Growth::Ended;
}

GrowingFile::Growth PipeSpool::take(std::size_t most, int waitMs) {
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(CHUNK_BYTES);
  std::size_t taken = 0;
  bool sourceEnded = false;
  int wait = waitMs;
  while (taken < most) {
    pollfd ready{source_, POLLIN, 0};
    const int n = ::poll(&ready, 1, wait);
    if (n < 0 && errno != EINTR) return fail(Failure::Read);
    if (n <= 0) break;
    const ssize_t got = ::read(source_, buffer_.get() + taken, most - taken);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) break;
      return fail(Failure::Read);
    }
    if (got == 0) {
      sourceEnded = true;
      break;
    }
    taken += static_cast<std::size_t>(got);
    wait = 0;  // what is already there joins this step; the next wait is the caller's
  }
  const std::string_view data(buffer_.get(), taken);
  if (!writeAll(fd_, data)) return fail(Failure::Write);
  size_ += taken;
  if (lines() < LINES_COUNTED) {
    lineFeeds_ += static_cast<std::uint64_t>(std::ranges::count(data, '\n'));
    carriageReturns_ += static_cast<std::uint64_t>(std::ranges::count(data, '\r'));
  }
  const auto* lf = static_cast<const char*>(::memrchr(data.data(), '\n', taken));
  const auto* cr = static_cast<const char*>(::memrchr(data.data(), '\r', taken));
  const char* lastEnd = lf == nullptr ? cr : cr == nullptr ? lf : std::max(lf, cr);
  if (lastEnd != nullptr) {
    lineRun_ = static_cast<std::uint64_t>(data.data() + taken - lastEnd - 1);
  } else {
    lineRun_ += taken;
  }
  if (sourceEnded) {
    ended_ = true;
    return taken > 0 ? Growth::Grew : Growth::Ended;
  }
  return taken > 0 ? Growth::Grew : Growth::Waiting;
}

std::string PipeSpool::held(std::size_t most) const {
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(most, size_)), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd_, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

std::string PipeSpool::path() const {
  return "/proc/self/fd/" + std::to_string(fd_);
}

}  // namespace quire::base
