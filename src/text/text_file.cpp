#include "text/text_file.h"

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
#include <string>

namespace quire::text {

namespace {
constexpr std::uint8_t CTRL_Z = 26;
constexpr std::uint64_t NO_LIMIT = std::numeric_limits<std::uint64_t>::max();
// The buffer starts on a page boundary: the kernel's copy into a buffer 16 bytes past one (where
// the allocator puts a large block) measured five times slower on AMD processors.
constexpr std::size_t PAGE = 4096;
// Room after the buffer for the blocks that reach past its end.
constexpr std::size_t TAIL = 64;
// The words of a chunk's cell origins: one for every 64 cells, and two more.
constexpr std::size_t ORIGIN_WORDS = TextFile::BUFFER_SIZE / 64 + 2;
constexpr std::size_t STORAGE_SIZE = PAGE + TextFile::BUFFER_SIZE + TAIL;
}  // namespace

void TextFile::Unmap::operator()(std::uint8_t* pages) const {
  ::munmap(pages, STORAGE_SIZE);
}

TextFile::TextFile() = default;

TextFile::~TextFile() {
  close();
}

void TextFile::takeStorage() {
  if (storage_) return;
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

base::FileError TextFile::open(std::string_view path) {
  close();
  takeStorage();
  const std::string name(path);
  // Non-blocking so that a FIFO or a device cannot hold the open; refused right after anyway.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return base::FileError::ofErrno(errno);
  struct stat st {};
  base::FileError refused;
  const bool statted = ::fstat(fd, &st) == 0;
  if (statted && !S_ISREG(st.st_mode)) {
    refused =
        S_ISDIR(st.st_mode) ? base::FileError::ofErrno(EISDIR) : base::FileError::notRegular();
  } else if (const int flags = statted ? ::fcntl(fd, F_GETFL) : -1;
             flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    refused = base::FileError::ofErrno(errno);
  }
  if (refused.failed()) {
    ::close(fd);
    return refused;
  }
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  fd_ = fd;
  growing_ = growth_ != nullptr && growth_->isThisFile(fd);
  startAfresh();
  detectEncoding();
  if (error_ == base::FileError::stopped()) {
    close();
    return base::FileError::stopped();
  }
  // By its size; a file that tells none (as those of /proc) by what the open's reads met.
  fitsOneRead_ =
      !error_.failed() && (!growing_ || growth_->ended()) &&
      (st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) <= BUFFER_SIZE : fileEnded_);
  return {};
}

base::FileError TextFile::openLike(const TextFile& other) {
  close();
  struct stat wanted {};
  if (other.fd_ < 0) return base::FileError::ofErrno(EBADF);
  if (::fstat(other.fd_, &wanted) != 0) return base::FileError::ofErrno(errno);
  takeStorage();
  // A fresh open of the same file, with an offset of its own; the descriptor's name is the file
  // itself even once it is renamed or removed.
  const std::string name = "/proc/self/fd/" + std::to_string(other.fd_);
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return base::FileError::ofErrno(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_dev != wanted.st_dev || st.st_ino != wanted.st_ino) {
    ::close(fd);
    return base::FileError::ofErrno(ESTALE);  // no longer that file
  }
  fd_ = fd;
  growing_ = false;
  startAfresh();
  encoding_ = other.encoding_;
  utf8_ = other.utf8_;
  return {};
}

void TextFile::startAfresh() {
  begin_ = end_ = 0;
  forgetStops();
  bufferOffset_ = 0;
  textLimit_ = NO_LIMIT;
  textEnded_ = fileEnded_ = false;
  decoded_ = false;
  carried_ = 0;
  standIns_ = 0;
  standInsTo_ = 0;
  decodedChunk_ = FIRST_DECODED_CHUNK;
}

void TextFile::readAsBytes() {
  if (!decoded_) {
    utf8_ = false;
    return;
  }
  // The buffer holds cells: the rest is read again as it is.
  const std::uint64_t at = tell();
  utf8_ = false;
  seek(at);
}

void TextFile::readInChunksOf(std::size_t bytes) {
  chunk_ = std::clamp(bytes, PAGE, BUFFER_SIZE);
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
      if (stopsForBreak()) return;
    }
    if (got == 0 && growing_) {
      // A growing file is judged by what has come: a slow source is not waited for.
      const base::GrowingFile::Growth growth = growth_->bringTo(BUFFER_SIZE, 0);
      if (growth == base::GrowingFile::Growth::Grew) continue;
      if (growth == base::GrowingFile::Growth::Waiting) break;
    }
    if (got <= 0) {
      if (got < 0) error_ = base::FileError::ofErrno(errno);
      fileEnded_ = true;
      break;
    }
    end_ += static_cast<std::size_t>(got);
  }
  encoding_ = text::detectEncoding({buffer_, end_}, fileEnded_);
  utf8_ = encoding_ != TextEncoding::Cp437;
  // Read again when wanted, a small chunk first: decoding all that was read to decide would cost
  // more than reading it again.
  if (utf8_) rewind();
}

void TextFile::close() {
  error_ = {};
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  growing_ = false;
  begin_ = end_ = 0;
  forgetStops();
  decoded_ = false;
  carried_ = 0;
}

void TextFile::rewind() {
  // The byte-order mark is no text: the start is where it ends.
  seek(encoding_ == TextEncoding::Utf8WithBom ? BOM_SIZE : 0);
}

std::size_t TextFile::zerosOfAHole(std::uint64_t offset, std::uint8_t* into, std::size_t room) {
  const auto at = static_cast<off_t>(offset);
  off_t data = ::lseek(fd_, at, SEEK_DATA);
  if (data == at) return 0;
  if (data < 0) {
    struct stat st {};
    if (errno != ENXIO || ::fstat(fd_, &st) != 0 || st.st_size <= at) return 0;
    data = st.st_size;  // a hole to the end of the file
  }
  const auto n = static_cast<std::size_t>(std::min<off_t>(data - at, static_cast<off_t>(room)));
  std::memset(into, 0, n);
  (void)::lseek(fd_, at + static_cast<off_t>(n), SEEK_SET);
  return n;
}

bool TextFile::fill() {
  // Before anything changes, so that a break leaves the reader as it was.
  if (stopsForBreak()) return false;
  countStandIns();
  for (;;) {
    bufferOffset_ = offsetOf(end_);
    begin_ = end_ = 0;
    forgetStops();
    decoded_ = false;
    standInsTo_ = 0;
    if (textEnded_ || fileEnded_) {
      carried_ = 0;
      return false;
    }
    // A sequence cut by the last chunk's end opens this one.
    const std::size_t have = carried_;
    std::memcpy(buffer_, carry_.data(), have);
    carried_ = 0;
    // Decoding a chunk costs more than reading it: after a seek, which most often wants a page or
    // two, the chunks grow from small.
    const std::size_t chunk = utf8_ ? std::min(chunk_, decodedChunk_) : chunk_;
    if (utf8_) decodedChunk_ = std::min(2 * decodedChunk_, chunk_);
    auto got =
        static_cast<ssize_t>(zerosOfAHole(bufferOffset_ + have, buffer_ + have, chunk - have));
    while (got == 0) {  // data, not a hole
      got = ::read(fd_, buffer_ + have, chunk - have);
      if (got == 0 && growing_ && grows(bufferOffset_ + chunk)) continue;
      if (got >= 0 || errno != EINTR) break;
      // A read that waits (a file of /proc, say) is cut by the break signals, which do not
      // restart.
      if (stopsForBreak()) return false;
      got = 0;
    }
    if (got <= 0) {
      // A failed read ends the text too, so that a loop on eof() stops even once the error is
      // fetched.
      if (got < 0) error_ = base::FileError::ofErrno(errno);
      fileEnded_ = true;
      if (have == 0) return false;
      got = 0;  // the cut sequence is all that is left: one stand-in
    }
    std::size_t n = have + static_cast<std::size_t>(got);
    if (textLimit_ - bufferOffset_ < n) {  // a Ctrl-Z seen before, e.g. ahead of a rewind
      n = static_cast<std::size_t>(textLimit_ - bufferOffset_);
      textEnded_ = true;
    }
    // A Ctrl-Z is looked for by the same scan that finds the line ends (findCr and atEnd).
    if (textEnded_) textLimit_ = bufferOffset_ + n;
    // The byte-order mark is no text: every read from the start passes over it.
    const std::size_t from =
        bufferOffset_ == 0 && encoding_ == TextEncoding::Utf8WithBom ? std::min(BOM_SIZE, n) : 0;
    if (utf8_) {
      takeText(from, n, textEnded_ || fileEnded_);
    } else {
      begin_ = from;
      end_ = n;
    }
    // Nothing to read yet: a byte-order mark alone, or a cut sequence, which the next read ends.
    if (begin_ < end_) return true;
  }
}

bool TextFile::grows(std::uint64_t upTo) {
  // What has not come yet is not waited for: the text ends for now (see GrowingFile).
  return growth_->bringTo(upTo, 0) == base::GrowingFile::Growth::Grew;
}

void TextFile::takeText(std::size_t from, std::size_t n, bool final) {
  if (!originBits_) {
    originBits_ = std::make_unique_for_overwrite<std::uint64_t[]>(3 * ORIGIN_WORDS);
    originCounts_ = std::make_unique_for_overwrite<std::uint32_t[]>(ORIGIN_WORDS);
    origins_.tails = originBits_.get();
    origins_.special = originBits_.get() + ORIGIN_WORDS;
    origins_.stops = originBits_.get() + 2 * ORIGIN_WORDS;
    origins_.counts = originCounts_.get();
  }
  const ChunkStep step = decodeChunk(buffer_ + from, n - from, final, buffer_, origins_);
  carried_ = n - from - step.read;
  std::memcpy(carry_.data(), buffer_ + from + step.read, carried_);
  bufferOffset_ += from;
  begin_ = 0;
  end_ = step.written;
  decoded_ = true;
  lookalikes_ = step.lookalikes;
  stopsKnown_ = step.stops;
  standInsTo_ = 0;
  forgetStops();
}

std::size_t TextFile::placeOf(std::uint64_t offset) const {
  constexpr std::size_t PAST = std::numeric_limits<std::size_t>::max() / 2;
  if (offset <= bufferOffset_) return 0;
  const std::uint64_t within = offset - bufferOffset_;
  if (!decoded_) return static_cast<std::size_t>(std::min<std::uint64_t>(within, PAST));
  if (within > origins_.bytes) return PAST;
  return origins_.cellsBefore(static_cast<std::size_t>(within));
}

bool TextFile::stopsForBreak() {
  if (breaks_ == nullptr || !breaks_->breakPending()) return false;
  breaks_->checkBreak();
  error_ = base::FileError::stopped();
  fileEnded_ = true;
  return true;
}

bool TextFile::atEnd() {
  if (fd_ < 0) {
    if (!error_.failed()) error_ = base::FileError::ofErrno(EBADF);
    return true;
  }
  if (error_.failed()) return true;
  if (begin_ == end_ && !fill()) return true;
  if (buffer_[begin_] != CTRL_Z) return false;
  cutAtCtrlZ(begin_);  // a line that starts with one
  return true;
}

namespace {
constexpr auto bitCount = CellOrigins::bitCount;
static_assert(bitCount(0) == 0 && bitCount(~0ULL) == 64 && bitCount(0x8000000000000001ULL) == 2);

// A run of whole blocks, as stopBits sees them: how many stops, and whether a Ctrl-Z is among
// them. The counting of many lines at once, with no work per line.
constexpr std::size_t COUNT_RUN = 2048;  // 128 pieces of 16 bytes: byte counters cannot overflow
struct RunCount {
  std::size_t stops = 0;
  bool ctrlZ = false;
};
RunCount countRun(const std::uint8_t* run) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(static_cast<char>(13));
  const __m128i lineFeed = _mm_set1_epi8(static_cast<char>(10));
  const __m128i ctrlZ = _mm_set1_epi8(static_cast<char>(26));
  __m128i counts = _mm_setzero_si128();
  __m128i zs = _mm_setzero_si128();
  for (std::size_t i = 0; i < COUNT_RUN; i += 16) {
    const __m128i chunk = _mm_load_si128(reinterpret_cast<const __m128i*>(run + i));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + i - 1));
    const __m128i stop =
        _mm_or_si128(_mm_cmpeq_epi8(chunk, cr),
                     _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(chunk, lineFeed)));
    counts = _mm_sub_epi8(counts, stop);
    zs = _mm_or_si128(zs, _mm_cmpeq_epi8(chunk, ctrlZ));
  }
  const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
  return {static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
              static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8))),
          _mm_movemask_epi8(zs) != 0};
#else
  RunCount result;
  for (std::size_t i = 0; i < COUNT_RUN; ++i) {
    result.stops += run[i] == 13 || (run[i] == 10 && run[i - 1] != 13);
    result.ctrlZ = result.ctrlZ || run[i] == 26;
  }
  return result;
#endif
}
}  // namespace

void TextFile::scanStops() {
  constexpr std::size_t BLOCK = 64;
  const std::size_t from = scannedTo_;
  const std::size_t to = std::min(from + SCAN_STRETCH, (end_ + BLOCK - 1) & ~(BLOCK - 1));
  std::size_t n = 0;
  for (std::size_t block = from; block < to; block += BLOCK) {
    // The decoding found them already, where it could.
    std::uint64_t bits =
        decoded_ && stopsKnown_ ? origins_.stops[block / BLOCK] : detail::stopBits(buffer_ + block);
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
  for (;;) {
    const std::uint8_t* start = buffer_ + begin_;
    const std::size_t endAt = findLineEnd();
    const bool found = endAt < end_;
    const std::size_t length = endAt - begin_;
    const std::size_t taken = std::min(length, out.size() - stored);
    if (taken > 0) {
      std::memcpy(out.data() + stored, start, taken);
      restoreLookalikes(out.data() + stored, begin_, taken);
    }
    stored += taken;
    begin_ += length;
    if (found) {
      passLineEnd(endAt, buffer_[endAt]);  // a CR's line feed may open the next chunk
      return stored;
    }
    if (!fill()) return stored;
  }
}

void TextFile::skipLine() {
  (void)readLine({});
}

void TextFile::skipLineUpTo(std::uint64_t limit) {
  lineEnd_ = 0;
  if (atEnd()) return;
  for (;;) {
    const std::size_t at = findLineEnd();
    if (at < end_) {
      passLineEnd(at, buffer_[at]);
      return;
    }
    begin_ = end_;  // the rest of the buffer is this line's
    if (tell() >= limit || !fill()) return;
  }
}

std::uint64_t TextFile::skipLines(std::uint64_t end, std::uint64_t most) {
  std::uint64_t skipped = 0;
  while (skipped < most && tell() < end && !eof()) {
    const std::uint64_t inBuffer = skipLinesInBuffer(end, most - skipped);
    skipped += inBuffer;
    if (inBuffer == 0) {  // a line that goes on in the next chunk, or that a Ctrl-Z ends
      skipLine();
      ++skipped;
    }
  }
  return skipped;
}

std::uint64_t TextFile::skipLinesInBuffer(std::uint64_t end, std::uint64_t most) {
  constexpr std::size_t BLOCK = 64;
  std::uint64_t skipped = 0;
  const std::size_t limit = placeOf(end);  // places from here on lie at or past end
  std::size_t start = begin_;              // where the line being passed over starts
  std::size_t block = begin_ & ~(BLOCK - 1);
  std::uint64_t bits = detail::stopBits(buffer_ + block) & (~std::uint64_t{0} << (begin_ - block));
  const auto leave = [&] {
    begin_ = start;
    forgetStops();
    scannedTo_ = begin_ & ~(BLOCK - 1);
    return skipped;
  };
  for (;;) {
    if (end_ - block < BLOCK) bits &= (std::uint64_t{1} << (end_ - block)) - 1;
    while (bits != 0) {
      const std::size_t at = block + static_cast<std::size_t>(__builtin_ctzll(bits));
      bits &= bits - 1;
      const std::uint8_t endByte = buffer_[at];
      // A Ctrl-Z, or a carriage return whose line feed may open the next chunk: left to skipLine.
      if (endByte == CTRL_Z || (endByte == 13 && at + 1 == end_)) return leave();
      start = at + (endByte == 13 && buffer_[at + 1] == 10 ? 2 : 1);
      ++skipped;
      if (skipped == most || start >= limit) return leave();
    }
    block += BLOCK;
    // Runs of blocks whose every line end can be taken: counted at once. The byte after a run is
    // in the buffer, and every line start in it lies before end.
    while (block + COUNT_RUN < end_ && block + COUNT_RUN + 2 <= limit) {
      const RunCount run = countRun(buffer_ + block);
      if (run.ctrlZ || skipped + run.stops >= most) break;
      if (run.stops > 0) {
        skipped += run.stops;
        // The line start after the run's last line end.
        std::size_t last = block + COUNT_RUN - BLOCK;
        std::uint64_t lastBits = 0;
        while ((lastBits = detail::stopBits(buffer_ + last)) == 0) last -= BLOCK;
        const std::size_t at = last + 63 - static_cast<std::size_t>(__builtin_clzll(lastBits));
        start = at + (buffer_[at] == 13 && buffer_[at + 1] == 10 ? 2 : 1);
      }
      block += COUNT_RUN;
    }
    if (block >= end_) return leave();
    bits = detail::stopBits(buffer_ + block);
  }
}

bool TextFile::endedForGood() const {
  return textLimit_ != NO_LIMIT || (error_.failed() && error_ != base::FileError::stopped());
}

void TextFile::seek(std::uint64_t offset) {
  if (fd_ < 0) {
    if (!error_.failed()) error_ = base::FileError::ofErrno(EBADF);
    return;
  }
  // A stop ends the reading only up to here; a failed read stays until the file is closed.
  if (error_ == base::FileError::stopped()) error_ = {};
  // Always read afresh, even when the buffer holds the place: the file may have changed since.
  countStandIns();
  offset = std::min(offset, textLimit_);
  begin_ = end_ = 0;
  forgetStops();
  decoded_ = false;
  carried_ = 0;
  standInsTo_ = 0;
  decodedChunk_ = FIRST_DECODED_CHUNK;
  bufferOffset_ = offset;
  textEnded_ = offset == textLimit_;
  fileEnded_ = false;
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    error_ = base::FileError::ofErrno(errno);
    fileEnded_ = true;
  }
}

}  // namespace quire::text
