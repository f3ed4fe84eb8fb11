#pragma once
// quire's one buffered reader for text files (chapters and books). A line ends at a carriage
// return and line feed (CR LF, as DOS editors write), at a lone line feed (LF, as Linux editors
// write) or at a lone carriage return (CR). Only a CR followed by a LF is one line end: a LF
// followed by a CR is two, and so is CR LF LF. A Ctrl-Z or the end of the file ends the text. The
// buffer is taken once, at the first open, and its size never changes.
//
// Lines come out as code page 437 cells: a file that opens as UTF-8 (see detectEncoding) has each
// character turned into the cell that shows it, so that everything above sees one kind of text.
// Line ends and the Ctrl-Z are single bytes in both, so lines split the same way. Such a file is
// decoded a chunk at a time, as it is read, into the buffer itself; offsets are still the file's.
#include <algorithm>
#include <array>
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

#include "base/break_check.h"
#include "base/file_error.h"
#include "base/growing_file.h"
#include "text/utf8.h"

namespace quire::text {

class TextFile {
 public:
  static constexpr std::size_t BUFFER_SIZE = std::size_t{1} << 20;

  TextFile();
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Asked before every chunk is read, and again when a signal cuts a read that waits: a break is
  // then never further away than one chunk of work. A check that returns on a pending break (one
  // of work on another thread) stops the reader instead: its text ends, with error() stopped,
  // until the next seek. None by default.
  void watchBreaks(const base::BreakCheck* breaks) { breaks_ = breaks; }

  // A file this reader opens that is `file` grows as it is read: its end asks the file for what
  // has come before it counts as the end, a chunk ahead of the reader at most, without waiting;
  // a seek reads on from there once more has come. Readers opened like this one (openLike) read
  // only what it holds. None by default.
  void growsWith(base::GrowingFile* file) { growth_ = file; }
  // Whether the growing file this reader has open is asked for more at its end (from the open on
  // it is); a reader that is to read what it holds and no more turns that off.
  void keepGrowing(bool on) { growing_ = on && growth_ != nullptr && growth_->isThisFile(fd_); }
  // The growing file this reader has open; null for any other.
  [[nodiscard]] base::GrowingFile* growing() const { return growing_ ? growth_ : nullptr; }

  // Opens a regular file for reading; never blocks on a FIFO or device. On failure the file stays
  // closed. A read that fails while the encoding is looked for leaves the file open, with error()
  // set; a break that stops the reader then fails the open.
  base::FileError open(std::string_view path);
  // Opens the file that `other` has open (the very file, whatever its name names now), to be read
  // as `other` reads it: no encoding is looked for, no byte is read yet.
  base::FileError openLike(const TextFile& other);
  // Reads of at most this many bytes from here on (a page at least, the buffer at most): a reader
  // among many, which a page cache feeds as fast with less, then keeps only that much of its
  // buffer resident.
  void readInChunksOf(std::size_t bytes);
  // Closes the file and forgets its error.
  void close();
  [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
  // The open file's descriptor, for asking what file it is; -1 when closed.
  [[nodiscard]] int descriptor() const { return fd_; }
  // Back to the start of the file (the same file, even when its name now names another).
  void rewind();
  // The whole file fits the buffer and so comes with one read: going over it again, from its
  // start or anywhere, takes no time a reader would notice.
  [[nodiscard]] bool fitsOneRead() const { return fd_ >= 0 && fitsOneRead_; }

  // How the file was found to be written when it was opened.
  [[nodiscard]] TextEncoding encoding() const { return encoding_; }
  // From here on lines are the file's bytes as they are, whatever its encoding (a scrambled
  // chapter is bytes). A byte-order mark is still passed over.
  void readAsBytes();
  // Whether lines are decoded from UTF-8, or are the file's bytes.
  [[nodiscard]] bool decodes() const { return utf8_; }
  // How the last line read ended: 0 at the end of the text, else "\r\n", "\r" or "\n".
  [[nodiscard]] std::string_view lastLineEnd() const { return LINE_ENDS[lineEnd_]; }
  // The characters without a glyph and the bytes that were no UTF-8, among those passed so far
  // (read or skipped) since the open.
  [[nodiscard]] std::uint64_t standIns() {
    countStandIns();
    return standIns_;
  }

  // True at the end of the text: the end of the file, a Ctrl-Z, or while error() is set, so that
  // no reading loop can go on.
  [[nodiscard]] bool eof() {
    return (begin_ < end_ && !error_.failed() && buffer_[begin_] != 26) ? false : atEnd();
  }

  // Reads the next line: its first out.size() characters go to out, the rest and the line end are
  // consumed. Returns the number of characters stored; at the end of the text, 0.
  std::size_t readLine(std::span<std::uint8_t> out);
  // The same into a fixed-size place, which may be written beyond what is returned: a line that
  // lies whole in the buffer is copied in one move of N bytes, without a call per line.
  template <std::size_t N>
  std::size_t readLine(std::span<std::uint8_t, N> out);
  // The same, as a view of the line's first storage.size() bytes where it lies, for lines read as
  // bytes: in the buffer, good until the next read or seek, when the line lies whole in it;
  // otherwise copied into storage. Either way `past` bytes after the view may be read (they are
  // none of the line's): the buffer has them, and storage must have them beyond its end.
  std::span<const std::uint8_t> readLineView(std::span<std::uint8_t> storage, std::size_t past);
  // Consumes the next line and its line end.
  void skipLine();
  // The same, but a line that goes on to the file offset `limit` is consumed only to there, or
  // to the end of the chunk that reaches it: the reader is then within the line.
  void skipLineUpTo(std::uint64_t limit);
  // Consumes whole lines, as skipLine again and again would, while the next one starts before the
  // file offset `end` and the text goes on, at most `most` of them; returns how many. Lines that
  // lie in the buffer are counted a block at a time. lastLineEnd() is not kept.
  std::uint64_t skipLines(std::uint64_t end, std::uint64_t most);

  // Byte offset of the next character to be read; seek() goes back to an offset that tell() gave.
  [[nodiscard]] std::uint64_t tell() const { return offsetOf(begin_); }
  void seek(std::uint64_t offset);

  // What ended the text short of its end: a failed read or seek, a read while no file is open, or
  // a break that stopped the reader. Kept, rather than returned by each read, so that a loop on
  // eof() asks once, after it; it lasts until the file is closed or opened again (a stop only
  // until the next seek).
  [[nodiscard]] base::FileError error() const { return error_; }
  // A Ctrl-Z has ended the text, or a read has failed: nothing the file holds after that counts,
  // however far it grows.
  [[nodiscard]] bool endedForGood() const;

 private:
  // Reads the next chunk after the buffer's; false when no byte of text came.
  bool fill();
  // Whether a pending break stops the reader (see watchBreaks); the program's own check ends the
  // program here instead.
  bool stopsForBreak();
  // At the end of a growing file: whether it holds more now, up to the file offset `upTo`, with
  // what its source has brought.
  bool grows(std::uint64_t upTo);
  // As a fresh open has it: nothing read, no limit met.
  void startAfresh();
  // A hole of a sparse file at the file offset `at`, as the zero bytes it reads as, made here at
  // `into`, at most `room`: a long one then costs neither the page cache nor a copy. 0 where
  // there is data.
  std::size_t zerosOfAHole(std::uint64_t at, std::uint8_t* into, std::size_t room);
  // The bytes read into the buffer become its text: from `from` on, of n, decoded when lines are.
  // A sequence cut at the end is kept for the next chunk unless `final`.
  void takeText(std::size_t from, std::size_t n, bool final);
  // The file offset of a place in the buffer (at most end_).
  [[nodiscard]] std::uint64_t offsetOf(std::size_t at) const {
    return bufferOffset_ + (decoded_ ? origins_.bytesBefore(at) : at);
  }
  // The first place in the buffer whose file offset is at least `offset`; past end_ when none is.
  [[nodiscard]] std::size_t placeOf(std::uint64_t offset) const;
  void countStandIns() {
    if (decoded_ && begin_ > standInsTo_) {
      origins_.forEachSpecial(standInsTo_, begin_,
                              [this](std::size_t i) { standIns_ += buffer_[i] == base::NO_GLYPH; });
      standInsTo_ = begin_;
    }
  }
  // The look-alikes of line ends among the n cells copied to out from the buffer's place `from`
  // become their own cells again.
  void restoreLookalikes(std::uint8_t* out, std::size_t from, std::size_t n) const {
    if (!decoded_ || !lookalikes_) return;
    origins_.forEachSpecial(from, from + n, [&](std::size_t i) {
      if (buffer_[i] != base::NO_GLYPH) out[i - from] = buffer_[i] - LOOKALIKE_SHIFT;
    });
  }
  // The buffer, taken at the first open and kept.
  void takeStorage();
  // Reads the start of a fresh file and decides how it is written.
  void detectEncoding();
  // The text has ended or an error is pending, or the file is not open (which makes one pending).
  bool atEnd();
  // The first line end at or after begin_ in the buffer (a carriage return, or a line feed that
  // does not follow one), or end_; a Ctrl-Z met first ends the text there.
  std::size_t findLineEnd();
  // Past the line end that starts at at, whose byte was endByte: a line feed after a carriage
  // return belongs to it, even when it opens the next chunk.
  void passLineEnd(std::size_t at, std::uint8_t endByte) {
    begin_ = at + 1;
    lineEnd_ = endByte == 13 ? 2 : 3;
    if (begin_ == end_) (void)fill();
    if (begin_ < end_ && buffer_[begin_] == 10 && endByte == 13) {
      ++begin_;
      lineEnd_ = 1;
    }
  }
  static constexpr std::array<std::string_view, 4> LINE_ENDS = {"", "\r\n", "\r", "\n"};
  // The text ends at this place of the buffer, for good.
  std::size_t cutAtCtrlZ(std::size_t at) {
    end_ = at;
    textEnded_ = true;
    textLimit_ = offsetOf(at);
    return at;
  }

  int fd_ = -1;
  base::FileError error_;
  const base::BreakCheck* breaks_ = nullptr;
  base::GrowingFile* growth_ = nullptr;
  bool growing_ = false;  // the open file is growth_'s
  struct Unmap {
    void operator()(std::uint8_t* pages) const;
  };
  std::unique_ptr<std::uint8_t[], Unmap> storage_;
  std::uint8_t* buffer_ = nullptr;   // BUFFER_SIZE bytes in storage_, from a page boundary
  std::size_t begin_ = 0;            // next byte in the buffer
  std::size_t end_ = 0;              // bytes of text in the buffer
  std::uint64_t bufferOffset_ = 0;   // file offset of buffer_[0]; see offsetOf
  std::uint64_t textLimit_ = 0;      // file offset of the first Ctrl-Z seen, or the largest offset
  bool textEnded_ = false;           // end_ stops at that Ctrl-Z: nothing after it counts
  bool fileEnded_ = false;           // the physical end was met, or a read failed
  bool fitsOneRead_ = false;         // no larger than the buffer when opened
  std::size_t chunk_ = BUFFER_SIZE;  // the most one read takes
  static constexpr std::size_t FIRST_DECODED_CHUNK = std::size_t{64} * 1024;
  std::size_t decodedChunk_ = FIRST_DECODED_CHUNK;  // the next chunk to decode, at most chunk_
  TextEncoding encoding_ = TextEncoding::Cp437;
  bool utf8_ = false;         // lines are decoded
  std::uint8_t lineEnd_ = 0;  // in LINE_ENDS
  // The buffer holds cells decoded from UTF-8, each cell's bytes in origins_.
  bool decoded_ = false;
  bool lookalikes_ = false;  // among them, line ends' look-alikes
  bool stopsKnown_ = false;  // and origins_.stops holds their line ends
  CellOrigins origins_;
  std::unique_ptr<std::uint64_t[]> originBits_;  // taken at the first decoded chunk, and kept
  std::unique_ptr<std::uint32_t[]> originCounts_;
  std::array<std::uint8_t, 4> carry_{};  // a sequence cut by the end of the last chunk
  std::size_t carried_ = 0;
  std::uint64_t standIns_ = 0;
  std::size_t standInsTo_ = 0;  // the buffer's stand-ins before this place are in standIns_
  // The places of the line ends and Ctrl-Zs of the next stretch of the buffer, found in one pass,
  // so that a short line costs no scan of its own. A CR LF file has a stop at each CR only, just as
  // a LF file has one at each LF.
  static constexpr std::size_t SCAN_STRETCH = 4096;
  void scanStops();
  // Inside a line longer than a stretch: a lighter scan, one pass for carriage returns, line feeds
  // and Ctrl-Zs together, finds the block where it ends.
  void skipLongLine();
  std::size_t findLineEndSlowly();
  // skipLines within the buffer: the lines that end in it, short of a Ctrl-Z and of a carriage
  // return at its very end.
  std::uint64_t skipLinesInBuffer(std::uint64_t end, std::uint64_t most);
  void forgetStops() { stopCount_ = stopNext_ = scannedTo_ = 0; }
  std::array<std::uint32_t, SCAN_STRETCH + 8> stops_{};
  std::size_t stopCount_ = 0;
  std::size_t stopNext_ = 0;
  std::size_t scannedTo_ = 0;  // buffer place up to which stops_ was filled
};

namespace detail {
// Bit i set where block[i] is a carriage return, a Ctrl-Z, or a line feed that does not follow a
// carriage return (block[i - 1], which for the first block of the buffer is a zero byte before
// it). The block is 64 bytes from a 64-byte boundary. A CR LF text thus has the stops it would
// have if line feeds were not looked for, and a LF text one a line.
inline std::uint64_t stopBits(const std::uint8_t* block) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(static_cast<char>(13));
  const __m128i ctrlZ = _mm_set1_epi8(static_cast<char>(26));
  const __m128i lineFeed = _mm_set1_epi8(static_cast<char>(10));
  const auto mask = [&](int i) {
    const __m128i chunk = _mm_load_si128(reinterpret_cast<const __m128i*>(block) + i);
    const __m128i before =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + std::ptrdiff_t{16} * i - 1));
    const __m128i loneLf =
        _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(chunk, lineFeed));
    const __m128i stop =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, ctrlZ)), loneLf);
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(stop)));
  };
  return mask(0) | (mask(1) << 16) | (mask(2) << 32) | (mask(3) << 48);
#else
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) {
    const bool stop = block[i] == 13 || block[i] == 26 || (block[i] == 10 && block[i - 1] != 13);
    bits |= static_cast<std::uint64_t>(stop) << i;
  }
  return bits;
#endif
}

// Whether the block (as above) holds a carriage return, a line feed or a Ctrl-Z. In a long line
// most blocks hold no byte below 27 at all, which is found first and costs the least.
inline bool holdsEndByte(const std::uint8_t* block) {
#if defined(__SSE2__)
  const auto* p = reinterpret_cast<const __m128i*>(block);
  const __m128i c0 = _mm_load_si128(p);
  const __m128i c1 = _mm_load_si128(p + 1);
  const __m128i c2 = _mm_load_si128(p + 2);
  const __m128i c3 = _mm_load_si128(p + 3);
  const __m128i least = _mm_min_epu8(_mm_min_epu8(c0, c1), _mm_min_epu8(c2, c3));
  const __m128i ctrlZ = _mm_set1_epi8(static_cast<char>(26));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(least, ctrlZ), ctrlZ)) == 0) return false;
  const __m128i cr = _mm_set1_epi8(static_cast<char>(13));
  const __m128i lineFeed = _mm_set1_epi8(static_cast<char>(10));
  const auto hits = [&](__m128i chunk) {
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lineFeed)),
                        _mm_cmpeq_epi8(chunk, ctrlZ));
  };
  const __m128i any =
      _mm_or_si128(_mm_or_si128(hits(c0), hits(c1)), _mm_or_si128(hits(c2), hits(c3)));
  return _mm_movemask_epi8(any) != 0;
#else
  for (int i = 0; i < 64; ++i) {
    if (block[i] == 13 || block[i] == 10 || block[i] == 26) return true;
  }
  return false;
#endif
}

// Whether the block (as above) holds a Ctrl-Z.
inline bool holdsCtrlZ(const std::uint8_t* block) {
#if defined(__SSE2__)
  const auto* p = reinterpret_cast<const __m128i*>(block);
  const __m128i ctrlZ = _mm_set1_epi8(static_cast<char>(26));
  const __m128i any = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_load_si128(p), ctrlZ),
                                                _mm_cmpeq_epi8(_mm_load_si128(p + 1), ctrlZ)),
                                   _mm_or_si128(_mm_cmpeq_epi8(_mm_load_si128(p + 2), ctrlZ),
                                                _mm_cmpeq_epi8(_mm_load_si128(p + 3), ctrlZ)));
  return _mm_movemask_epi8(any) != 0;
#else
  for (int i = 0; i < 64; ++i) {
    if (block[i] == 26) return true;
  }
  return false;
#endif
}

}  // namespace detail

inline std::size_t TextFile::findLineEnd() {
  // Most lines: the next stop found by the last scan is this line's end.
  if (stopNext_ < stopCount_) {
    const std::size_t at = stops_[stopNext_];
    if (at >= begin_ && at < end_ && buffer_[at] != 26) {
      ++stopNext_;
      return at;
    }
  }
  return findLineEndSlowly();
}

template <std::size_t N>
std::size_t TextFile::readLine(std::span<std::uint8_t, N> out) {
  if (begin_ < end_ && !error_.failed() && begin_ + N <= BUFFER_SIZE && buffer_[begin_] != 26) {
    const std::size_t at = findLineEnd();
    if (at < end_) {  // the whole line lies in the buffer
      std::memcpy(out.data(), buffer_ + begin_, N);
      const std::size_t length = std::min(at - begin_, N);
      restoreLookalikes(out.data(), begin_, length);
      passLineEnd(at, buffer_[at]);
      return length;
    }
    // No line end in the buffer: the line goes on in the next chunk.
  }
  return readLine(std::span<std::uint8_t>(out));
}

inline std::span<const std::uint8_t> TextFile::readLineView(std::span<std::uint8_t> storage,
                                                            std::size_t past) {
  if (!decoded_ && begin_ < end_ && !error_.failed() &&
      begin_ + storage.size() + past <= BUFFER_SIZE && buffer_[begin_] != 26) {
    const std::size_t at = findLineEnd();
    if (at < end_) {  // the whole line lies in the buffer
      const std::uint8_t* start = buffer_ + begin_;
      const std::size_t length = std::min(at - begin_, storage.size());
      // Past a line end that is the buffer's last byte, the next chunk is read over the line.
      if (at + 1 < end_) {
        passLineEnd(at, buffer_[at]);
        return {start, length};
      }
      std::memcpy(storage.data(), start, length);
      passLineEnd(at, buffer_[at]);
      return storage.first(length);
    }
    // No line end in the buffer: the line goes on in the next chunk.
  }
  return storage.first(readLine(storage));
}

}  // namespace quire::text
