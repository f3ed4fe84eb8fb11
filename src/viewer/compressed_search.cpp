#include "viewer/compressed_search.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <span>
#include <string>
#include <vector>

#include "base/break_check.h"
#include "base/unique_fd.h"
#include "text/codec.h"
#include "text/linux_text.h"
#include "text/text_file.h"
#include "text/utf8.h"
#include "viewer/find.h"
#include "viewer/line_window.h"
#include "viewer/styled_line.h"

namespace quire::viewer {

namespace {

constexpr std::uint8_t CTRL_Z = 26;
// A wait for the decompressor looks at the break check this often: a stop asked of a reader on
// another thread, which no signal reaches, comes within it.
constexpr int BREAK_LOOK_MS = 100;

// The lines of the decompressor's pipe, read as a text file reads a spool's: a carriage return,
// a line feed or both end a line, a Ctrl-Z ends the text, a byte-order mark is no text. A line
// keeps its first text::LINUX_LINE_BYTES bytes; the rest is passed over.
class PipeLines {
 public:
  PipeLines(int fd, const base::BreakCheck* breaks)
      : fd_(fd), breaks_(breaks), chunk_(text::DETECT_BYTES), line_(text::LINUX_LINE_BYTES) {}

  // Reads the start, which tells how the text is written, as a spool's start tells.
  text::TextEncoding start() {
    while (end_ < chunk_.size() && !ended_) end_ += readInto(end_);
    const text::TextEncoding encoding =
        text::detectEncoding(std::span(chunk_.data(), end_), ended_);
    if (encoding == text::TextEncoding::Utf8WithBom) begin_ = std::min(text::BOM_SIZE, end_);
    return encoding;
  }

  // The next line's bytes, good until the next call; nullopt at the end of the text.
  std::optional<std::span<const std::uint8_t>> next() {
    std::size_t length = 0;
    bool any = false;
    for (;;) {
      if (begin_ == end_ && !fill()) break;
      if (afterCr_) {
        afterCr_ = false;
        if (chunk_[begin_] == '\n') {  // the carriage return's own line feed
          ++begin_;
          continue;
        }
      }
      const auto from = chunk_.begin() + static_cast<std::ptrdiff_t>(begin_);
      const auto to = chunk_.begin() + static_cast<std::ptrdiff_t>(end_);
      const auto stop = std::find_if(
          from, to, [](std::uint8_t b) { return b == '\n' || b == '\r' || b == CTRL_Z; });
      const auto take = std::min(static_cast<std::size_t>(stop - from), line_.size() - length);
      std::copy_n(from, take, line_.begin() + static_cast<std::ptrdiff_t>(length));
      length += take;
      any = any || stop != from;
      begin_ = static_cast<std::size_t>(stop - chunk_.begin());
      if (stop == to) continue;
      if (*stop == CTRL_Z) {
        textEnded_ = true;
        end_ = begin_;
        break;
      }
      afterCr_ = *stop == '\r';
      ++begin_;
      return std::span(line_.data(), length);
    }
    if (!any) return std::nullopt;
    return std::span(line_.data(), length);
  }

  // A break stopped the reading (where the break check returns).
  [[nodiscard]] bool stopped() const { return stopped_; }

 private:
  // The next bytes into an empty chunk; false at the end of the text.
  bool fill() {
    begin_ = end_ = 0;
    if (ended_ || textEnded_) return false;
    end_ = readInto(0);
    return end_ > 0;
  }

  // Bytes of the pipe read into the chunk at `at`; 0 at its end, or once a break stopped it.
  std::size_t readInto(std::size_t at) {
    for (;;) {
      if (breaks_ != nullptr && breaks_->breakPending()) {
        breaks_->checkBreak();  // the program's own ends the program here
        stopped_ = ended_ = true;
        return 0;
      }
      pollfd ready{fd_, POLLIN, 0};
      const int n = ::poll(&ready, 1, BREAK_LOOK_MS);
      if (n == 0 || (n < 0 && errno == EINTR)) continue;
      const ssize_t got = n < 0 ? -1 : ::read(fd_, chunk_.data() + at, chunk_.size() - at);
      if (got > 0) return static_cast<std::size_t>(got);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      ended_ = true;  // the stream's end or its damage, which the decompressor knows
      return 0;
    }
  }

  int fd_;
  const base::BreakCheck* breaks_;
  std::vector<std::uint8_t> chunk_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::vector<std::uint8_t> line_;
  bool afterCr_ = false;    // the last line ended with a carriage return
  bool ended_ = false;      // the pipe's end was met
  bool textEnded_ = false;  // a Ctrl-Z ended the text
  bool stopped_ = false;
};

// A line of a scrambled chapter, as the viewer keeps it (79 of a line of 80 or more).
bool scrambledLineMatches(std::span<const std::uint8_t> line, const PhraseMatcher& matcher) {
  std::array<std::uint8_t, PhraseMatcher::LINE_PLACE> place{};
  std::size_t length = std::min(line.size(), place.size());
  std::copy_n(line.begin(), length, place.begin());
  if (length >= static_cast<std::size_t>(SLOT_CHARS)) length = MAX_LINE_CHARS;
  text::decodeLine(std::span(place.data(), length));
  return matcher.matches(place, length);
}

}  // namespace

base::Compression compressionOfFile(const text::TextFile& file) {
  std::array<char, base::MAGIC_BYTES> start{};
  const ssize_t n = ::pread(file.descriptor(), start.data(), start.size(), 0);
  return base::compressionOf({start.data(), n > 0 ? static_cast<std::size_t>(n) : 0});
}

std::optional<bool> compressedHolds(const text::TextFile& file, base::Compression compression,
                                    const PhraseMatcher& matcher, const Unpacking& unpacking) {
  // The very file, read again from its start: the reader of `file` reads no more of it.
  base::UniqueFd input(::fcntl(file.descriptor(), F_DUPFD_CLOEXEC, 3));
  if (!input.valid() || ::lseek(input.get(), 0, SEEK_SET) != 0) return false;
  base::Decompressor decompressor{std::string(unpacking.library)};
  if (!decompressor.start(std::move(input), {}, compression).empty()) return false;
  PipeLines lines(decompressor.output(), unpacking.breaks);
  StyledLineReader styled(lines.start() != text::TextEncoding::Cp437);
  bool first = true;
  bool scrambled = false;
  while (const auto line = lines.next()) {
    if (first) {
      first = false;
      scrambled = std::string_view(reinterpret_cast<const char*>(line->data()), line->size()) ==
                  text::SCRAMBLE_MARKER;
      if (scrambled) continue;
    }
    if (scrambled ? scrambledLineMatches(*line, matcher) : styled.matches(*line, matcher)) {
      return true;  // the decompressor is stopped on the way out
    }
  }
  if (lines.stopped()) return std::nullopt;
  return false;
}

}  // namespace quire::viewer
