#pragma once
// quire's one buffered reader for text files (chapters and books). Lines end at a carriage return,
// a line feed right after it belongs to the line end, and a Ctrl-Z or the end of the file ends the
// text. The buffer is taken once, at the first open, and its size never changes.
#include <algorithm>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quire::platform {

class TextFile {
 public:
  static constexpr std::size_t BUFFER_SIZE = std::size_t{1} << 20;

  // Error codes as fetched by ioResult(); 0 is none.
  static constexpr int IO_OK = 0;
  static constexpr int IO_NOT_FOUND = 2;
  static constexpr int IO_NOT_READABLE = 5;  // a directory, device or FIFO, or no permission
  static constexpr int IO_NOT_OPEN = 103;
  static constexpr int IO_READ_FAILED = 100;

  TextFile();
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opens a regular file for reading; never blocks on a FIFO or device. On failure the file stays
  // closed and the error is pending.
  bool open(std::string_view path);
  void close();
  [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
  // Back to the start of the file (the same file, even when its name now names another).
  void rewind();

  // True at the end of the text: the end of the file, a Ctrl-Z, or after a read error. While an
  // error is pending it is true as well, so that no reading loop can go on.
  [[nodiscard]] bool eof() { return (begin_ < end_ && error_ == IO_OK) ? false : atEnd(); }

  // Reads the next line: its first out.size() characters go to out, the rest and the line end are
  // consumed. Returns the number of characters stored; at the end of the text, 0.
  std::size_t readLine(std::span<std::uint8_t> out);
  // The same into a fixed-size place, which may be written beyond what is returned: a line that
  // lies whole in the buffer is copied in one move of N bytes, without a call per line.
  template <std::size_t N>
  std::size_t readLine(std::span<std::uint8_t, N> out);
  // Consumes the next line and its line end.
  void skipLine();

  // Byte offset of the next character to be read; seek() goes back to an offset that tell() gave.
  [[nodiscard]] std::uint64_t tell() const;
  void seek(std::uint64_t offset);

  // The pending error, which fetching clears.
  int ioResult();

 private:
  // Reads the next chunk after the buffer's; false when no byte of text came.
  bool fill();
  // The text has ended or an error is pending, or the file is not open (which makes one pending).
  bool atEnd();
  // The first carriage return at or after begin_ in the buffer, or end_.
  std::size_t findCr();

  int fd_ = -1;
  int error_ = IO_OK;
  std::unique_ptr<std::uint8_t[]> storage_;
  std::uint8_t* buffer_ = nullptr;  // BUFFER_SIZE bytes in storage_, from a page boundary
  std::size_t begin_ = 0;           // next byte in the buffer
  std::size_t end_ = 0;             // bytes of text in the buffer
  std::uint64_t bufferOffset_ = 0;  // file offset of buffer_[0]
  std::uint64_t textLimit_ = 0;     // file offset of the first Ctrl-Z seen, or the largest offset
  bool textEnded_ = false;          // end_ stops at that Ctrl-Z: nothing after it counts
  bool fileEnded_ = false;          // the physical end was met, or a read failed
  // Carriage returns of one 64-byte block of the buffer, a bit each, so that short lines cost no
  // call each; NO_BLOCK after the buffer changes.
  static constexpr std::size_t NO_BLOCK = ~std::size_t{0};
  std::size_t crBlock_ = NO_BLOCK;
  std::uint64_t crBits_ = 0;
};

namespace detail {
// Bit i set where block[i] is a carriage return; the block is 64 bytes from a 64-byte boundary.
inline std::uint64_t crBits(const std::uint8_t* block) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(static_cast<char>(13));
  std::uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i chunk = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    const auto found = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, cr)));
    bits |= static_cast<std::uint64_t>(found) << (16 * i);
  }
  return bits;
#else
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) bits |= static_cast<std::uint64_t>(block[i] == 13) << i;
  return bits;
#endif
}

}  // namespace detail

inline std::size_t TextFile::findCr() {
  constexpr std::size_t BLOCK = 64;
  std::size_t block = begin_ & ~(BLOCK - 1);
  if (block != crBlock_) {
    crBlock_ = block;
    crBits_ = detail::crBits(buffer_ + block);  // bytes past end_ are stale and never taken below
  }
  std::uint64_t bits = crBits_ & (~std::uint64_t{0} << (begin_ - block));
  for (int more = 0; bits == 0 && more < 4; ++more) {
    block += BLOCK;
    if (block >= end_) return end_;
    crBlock_ = block;
    crBits_ = bits = detail::crBits(buffer_ + block);
  }
  if (bits == 0) {
    // A long line: the library's scan is faster over long stretches.
    block += BLOCK;
    if (block >= end_) return end_;
    const void* cr = std::memchr(buffer_ + block, 13, end_ - block);
    if (cr == nullptr) return end_;
    const auto at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - buffer_);
    crBlock_ = at & ~(BLOCK - 1);
    crBits_ = detail::crBits(buffer_ + crBlock_);
    return at;
  }
  return std::min(block + static_cast<std::size_t>(__builtin_ctzll(bits)), end_);
}


template <std::size_t N>
std::size_t TextFile::readLine(std::span<std::uint8_t, N> out) {
  if (begin_ < end_ && error_ == IO_OK && begin_ + N <= BUFFER_SIZE) {
    const std::size_t cr = findCr();
    if (cr + 1 < end_) {  // the line end lies in the buffer, and so does what may follow it
      std::memcpy(out.data(), buffer_ + begin_, N);
      const std::size_t length = cr - begin_;
      begin_ = cr + 1;
      if (buffer_[begin_] == 10) ++begin_;
      return length < N ? length : N;
    }
  }
  return readLine(std::span<std::uint8_t>(out));
}

}  // namespace quire::platform
