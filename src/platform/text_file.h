#pragma once
// quire's one buffered reader for text files (chapters and books). Lines end at a carriage return,
// a line feed right after it belongs to the line end, and a Ctrl-Z or the end of the file ends the
// text. The buffer is taken once, at the first open, and its size never changes.
#include <cstddef>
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
  [[nodiscard]] bool eof();

  // Reads the next line: its first out.size() characters go to out, the rest and the line end are
  // consumed. Returns the number of characters stored; at the end of the text, 0.
  std::size_t readLine(std::span<std::uint8_t> out);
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
};

}  // namespace quire::platform
