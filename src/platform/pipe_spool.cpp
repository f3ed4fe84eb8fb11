/*
 * Copies a stream that can be read only once into an unnamed temporary file. create must succeed
 * before fill is called; the caller then repeats fill until it returns something other than More.
 * Each fill gathers bytes in one reused buffer and appends them to the file, and path lets a
 * reader open the result independently.
 */
#include "platform/pipe_spool.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quire::platform {

namespace {

// write may take only part of the data, so the rest is offered again until none is left.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string temporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");  // NOLINT(concurrency-mt-unsafe): read once at start
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

PipeSpool::~PipeSpool() {
  if (fd_ >= 0) ::close(fd_);
}

int PipeSpool::create(const std::string& directory) {
  fd_ = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ >= 0) return 0;
  // Some file systems have no unnamed files: a name that is gone again at once does as well.
  std::string name = directory + "/quire-XXXXXX";
  // mkostemp writes the chosen name over the X's, which the unlink needs.
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) return errno;
  ::unlink(name.c_str());
  return 0;
}

PipeSpool::Step PipeSpool::fill(int source, int timeoutMs) {
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(CHUNK_BYTES);
  std::size_t taken = 0;
  bool ended = false;
  int wait = timeoutMs;
  while (taken < CHUNK_BYTES) {
    pollfd ready{source, POLLIN, 0};
    const int n = ::poll(&ready, 1, wait);
    if (n < 0 && errno != EINTR) {
      error_ = errno;
      return Step::ReadFailed;
    }
    // A timeout or a signal ends the gathering, not the call: bytes already taken are still
    // written below.
    if (n <= 0) break;
    const ssize_t got = ::read(source, buffer_.get() + taken, CHUNK_BYTES - taken);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) break;
      error_ = errno;
      return Step::ReadFailed;
    }
    if (got == 0) {
      ended = true;
      break;
    }
    taken += static_cast<std::size_t>(got);
    wait = 0;  // what is already there joins this chunk; the next wait is the caller's
  }
  // Runs before Done is returned, so the last bytes are in the file by then.
  if (!writeAll(fd_, std::string_view(buffer_.get(), taken))) {
    error_ = errno;
    return Step::WriteFailed;
  }
  return ended ? Step::Done : Step::More;
}

std::string PipeSpool::path() const {
  // Opening this name gives a separate file offset, so reading does not move the place where fill
  // writes.
  return "/proc/self/fd/" + std::to_string(fd_);
}

}  // namespace quire::platform
