#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace quire::platform {

namespace {
constexpr std::uint8_t CTRL_Z = 26;
constexpr std::uint64_t NO_LIMIT = std::numeric_limits<std::uint64_t>::max();
// The buffer starts on a page boundary: the kernel's copy into a buffer 16 bytes past one (where
// the allocator puts a large block) measured five times slower on AMD processors.
constexpr std::size_t PAGE = 4096;
// Room after the buffer for the decoder's blocks that reach past a line at its end.
constexpr std::size_t TAIL = 64;
static_assert(TAIL >= Utf8Decoder::SLACK);
constexpr std::size_t STORAGE_SIZE = PAGE + TextFile::BUFFER_SIZE + TAIL;
}  // namespace

void TextFile::Unmap::operator()(std::uint8_t* pages) const {
  ::munmap(pages, STORAGE_SIZE);
}

TextFile::TextFile() = default;

TextFile::~TextFile() {
  close();
}

bool TextFile::open(std::string_view path) {
  close();
  if (!storage_) {
    // Zeroed, since blocks are scanned whole, and by the kernel's fresh pages rather than by a
    // fill: a page costs memory only once a read has put text in it, so a short chapter takes a
    // few kilobytes of the megabyte.
    void* pages =
        ::mmap(nullptr, STORAGE_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    storage_.reset(static_cast<std::uint8_t*>(pages));
    // A page before the buffer, never written, which the scan reads as the bytes before the
    // first block.
    buffer_ = storage_.get() + PAGE;
  }
  const std::string name(path);
  // Non-blocking so that a FIFO or a device cannot hold the open; refused right after anyway.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error_ = errno == ENOENT ? IO_NOT_FOUND : IO_NOT_READABLE;
    return false;
  }
  struct stat st {};
  const int flags = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::fcntl(fd, F_GETFL) : -1;
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    ::close(fd);
    error_ = IO_NOT_READABLE;
    return false;
  }
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  fd_ = fd;
  error_ = IO_OK;  // a fresh file starts without an old one's error
  begin_ = end_ = 0;
  forgetStops();
  bufferOffset_ = 0;
  textLimit_ = NO_LIMIT;
  textEnded_ = fileEnded_ = false;
  detectEncoding();
  return true;
}

void TextFile::detectEncoding() {
  encoding_ = TextEncoding::Cp437;
  utf8_ = false;
  if (!fill()) return;
  // A short read is not yet the end: enough of the start must be seen to decide.
  while (end_ < DETECT_BYTES && !fileEnded_) {
    ssize_t got = 0;
    for (;;) {
      got = ::read(fd_, buffer_ + end_, BUFFER_SIZE - end_);
      if (got >= 0 || errno != EINTR) break;
      if (breaks_ != nullptr) breaks_->checkBreak();
    }
    if (got <= 0) {
      if (got < 0) error_ = IO_READ_FAILED;
      fileEnded_ = true;
      break;
    }
    end_ += static_cast<std::size_t>(got);
  }
  encoding_ = platform::detectEncoding({buffer_, end_}, fileEnded_);
  utf8_ = encoding_ != TextEncoding::Cp437;
  if (encoding_ == TextEncoding::Utf8WithBom) begin_ = BOM_SIZE;
}

void TextFile::close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  begin_ = end_ = 0;
  forgetStops();
}

void TextFile::rewind() {
  seek(0);
}

bool TextFile::fill() {
  // Before anything changes, so that a break leaves the reader as it was.
  if (breaks_ != nullptr) breaks_->checkBreak();
  bufferOffset_ += end_;
  begin_ = end_ = 0;
  forgetStops();
  if (textEnded_ || fileEnded_) return false;
  ssize_t got = 0;
  for (;;) {
    got = ::read(fd_, buffer_, BUFFER_SIZE);
    if (got >= 0 || errno != EINTR) break;
    // A read that waits (a file of /proc, say) is cut by the break signals, which do not restart.
    if (breaks_ != nullptr) breaks_->checkBreak();
  }
  if (got <= 0) {
    // A failed read ends the text too, so that a loop on eof() stops even once the error is
    // fetched.
    if (got < 0) error_ = IO_READ_FAILED;
    fileEnded_ = true;
    return false;
  }
  std::size_t n = static_cast<std::size_t>(got);
  if (textLimit_ - bufferOffset_ < n) {  // a Ctrl-Z seen before, e.g. ahead of a rewind
    n = static_cast<std::size_t>(textLimit_ - bufferOffset_);
    textEnded_ = true;
  }
  // A Ctrl-Z is looked for by the same scan that finds the line ends (findCr and atEnd).
  if (textEnded_) textLimit_ = bufferOffset_ + n;
  end_ = n;
  // The byte-order mark is no text: every read from the start passes over it.
  if (bufferOffset_ == 0 && encoding_ == TextEncoding::Utf8WithBom) begin_ = std::min(BOM_SIZE, n);
  return n > 0;
}

bool TextFile::atEnd() {
  if (fd_ < 0) {
    if (error_ == IO_OK) error_ = IO_NOT_OPEN;
    return true;
  }
  if (error_ != IO_OK) return true;
  if (begin_ == end_ && !fill()) return true;
  if (buffer_[begin_] != CTRL_Z) return false;
  cutAtCtrlZ(begin_);  // a line that starts with one
  return true;
}

namespace {
// The baseline x86-64 has no popcount instruction, and the library's routine is a call per block.
constexpr std::size_t bitCount(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ULL;
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<std::size_t>((x * 0x0101010101010101ULL) >> 56);
}
static_assert(bitCount(0) == 0 && bitCount(~0ULL) == 64 && bitCount(0x8000000000000001ULL) == 2);
}  // namespace

void TextFile::scanStops() {
  constexpr std::size_t BLOCK = 64;
  const std::size_t from = scannedTo_;
  const std::size_t to = std::min(from + SCAN_STRETCH, (end_ + BLOCK - 1) & ~(BLOCK - 1));
  std::size_t n = 0;
  for (std::size_t block = from; block < to; block += BLOCK) {
    std::uint64_t bits = detail::stopBits(buffer_ + block);
    const std::size_t count = bitCount(bits);
    std::uint32_t* out = stops_.data() + n;
    const auto base = static_cast<std::uint32_t>(block);
    // Most blocks hold a line end or two: four places are written whatever the count, without a
    // branch; the top bit keeps the count of trailing zeros defined once the bits run out.
    constexpr std::uint64_t TOP = std::uint64_t{1} << 63;
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
      out[i] = base + static_cast<std::uint32_t>(__builtin_ctzll(bits | TOP));
      bits &= bits - 1;
    }
    for (std::size_t i = 4; i < count; ++i) {
      out[i] = base + static_cast<std::uint32_t>(__builtin_ctzll(bits));
      bits &= bits - 1;
    }
    n += count;
  }
  stopCount_ = n;
  stopNext_ = 0;
  scannedTo_ = to;
}

std::size_t TextFile::findLineEndSlowly() {
  for (;;) {
    while (stopNext_ < stopCount_) {
      const std::size_t at = stops_[stopNext_];
      if (at < begin_) {  // a stop already passed
        ++stopNext_;
        continue;
      }
      if (at >= end_) return end_;  // stale bytes past the text
      if (buffer_[at] == CTRL_Z) return cutAtCtrlZ(at);
      ++stopNext_;
      return at;
    }
    if (scannedTo_ >= end_) return end_;
    scanStops();
    if (stopCount_ == 0 && scannedTo_ < end_) skipLongLine();
  }
}

void TextFile::skipLongLine() {
  // Scanning for stops goes on from the first block that holds a line end or a Ctrl-Z, or not at
  // all in this buffer.
  constexpr std::size_t BLOCK = 64;
  std::size_t block = scannedTo_;
  while (block < end_ && !detail::holdsEndByte(buffer_ + block)) block += BLOCK;
  scannedTo_ = std::min(block, end_);
}

std::size_t TextFile::readLine(std::span<std::uint8_t> out) {
  lineEnd_ = 0;
  if (atEnd()) return 0;
  std::size_t stored = 0;
  decoder_.reset();
  bool decoding = utf8_;  // until out is full: the rest of the line is only passed over
  for (;;) {
    const std::uint8_t* start = buffer_ + begin_;
    const std::size_t endAt = findLineEnd();
    const bool found = endAt < end_;
    const std::size_t length = endAt - begin_;
    if (decoding) {
      // A sequence cut by the end of the buffer is carried into the next chunk.
      const Utf8Decoder::Step step = decoder_.decode({start, length}, out.subspan(stored));
      stored += step.written;
      if (step.read < length) {
        decoding = false;
        decoder_.reset();
      }
    } else if (!utf8_) {
      const std::size_t taken = std::min(length, out.size() - stored);
      if (taken > 0) std::memcpy(out.data() + stored, start, taken);
      stored += taken;
    }
    begin_ += length;
    if (found) {
      if (decoding) stored += decoder_.finish(out.subspan(stored));
      passLineEnd(endAt, buffer_[endAt]);  // a CR's line feed may open the next chunk
      return stored;
    }
    if (!fill()) {
      if (decoding) stored += decoder_.finish(out.subspan(stored));
      return stored;
    }
  }
}

void TextFile::skipLine() {
  (void)readLine({});
}

void TextFile::seek(std::uint64_t offset) {
  if (fd_ < 0) {
    if (error_ == IO_OK) error_ = IO_NOT_OPEN;
    return;
  }
  // Always read afresh, even when the buffer holds the place: the file may have changed since.
  offset = std::min(offset, textLimit_);
  begin_ = end_ = 0;
  forgetStops();
  bufferOffset_ = offset;
  textEnded_ = offset == textLimit_;
  fileEnded_ = false;
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    error_ = IO_READ_FAILED;
    fileEnded_ = true;
  }
}

int TextFile::ioResult() {
  const int result = error_;
  error_ = IO_OK;
  return result;
}

}  // namespace quire::platform
