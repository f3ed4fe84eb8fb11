// The text reader, reading bytes, against a plain model of its rules: a line ends at CR LF, a lone
// LF or a lone CR; a Ctrl-Z or the end of the file ends the text; a line read into a place of n
// bytes gives its first n bytes and consumes the rest.
//
// Input: a layout byte, a shift byte and two bytes that choose the reads, then the text. Layouts 1
// and 2 (of 0-7) put the text just past nearly a whole buffer (ending in the text's lines repeated,
// or in one long line), shifted back by the shift byte, so that it crosses the buffer's end. Bit 3
// of the layout byte reads a UTF-8 file decoded: each line is then the model's bytes decoded on
// their own.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "text/text_file.h"
#include "text/utf8.h"

namespace {

using quire::fuzz::check;
using quire::text::TextFile;

constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;
constexpr std::uint8_t CTRL_Z = 26;

// The model reads bytes, and only a byte-order mark, which is no text, is passed over.
std::size_t textStart(const TextFile& reader) {
  return reader.encoding() == quire::text::TextEncoding::Utf8WithBom ? quire::text::BOM_SIZE : 0;
}

// A file of the given bytes, removed at the end.
class ScratchFile {
 public:
  explicit ScratchFile(std::string_view contents) {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/quire-fuzz-XXXXXX";
    const int fd = ::mkstemp(path_.data());
    check(fd >= 0, "cannot make a scratch file");
    std::string_view rest = contents;
    while (!rest.empty()) {
      const ssize_t n = ::write(fd, rest.data(), rest.size());
      check(n > 0, "cannot write the scratch file");
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
  }
  ~ScratchFile() { ::unlink(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The rules, on the whole file at once.
class Model {
 public:
  explicit Model(std::string_view file)
      : file_(file), limit_(std::min(file.find(static_cast<char>(CTRL_Z)), file.size())) {}

  struct Line {
    std::string_view text;
    std::size_t next;  // where the line after it starts
  };
  [[nodiscard]] bool ended(std::size_t at) const { return at >= limit_; }
  [[nodiscard]] Line line(std::size_t at) {
    const std::size_t end = std::min(next(CR, at, nextCr_), next(LF, at, nextLf_));
    std::size_t next = end;
    if (end < limit_) {
      next = end + 1;
      if (file_[end] == CR && next < limit_ && file_[next] == LF) ++next;
    }
    return {file_.substr(at, end - at), next};
  }

 private:
  // The first c at or after at, or the limit. The library's search, each place found kept until
  // passed: a loop of our own, traced comparison by comparison, is slow over a megabyte.
  struct Found {
    std::size_t from = std::string_view::npos;  // where the search started
    std::size_t at = 0;
  };
  std::size_t next(std::uint8_t c, std::size_t at, Found& found) const {
    if (at < found.from || at > found.at) {
      found = {at, std::min(file_.substr(0, limit_).find(static_cast<char>(c), at), limit_)};
    }
    return found.at;
  }

  std::string_view file_;
  std::size_t limit_;
  Found nextCr_;
  Found nextLf_;
};

// A small generator the input seeds, for the choice of each read.
class Choices {
 public:
  Choices(std::uint8_t a, std::uint8_t b) : state_((std::uint32_t{a} << 8 | b) * 2654435761U + 1) {}
  unsigned next(unsigned n) {
    state_ = state_ * 1664525U + 1013904223U;
    return (state_ >> 16) % n;
  }

 private:
  std::uint32_t state_;
};

std::string layOut(std::uint8_t layout, std::uint8_t shift, std::string_view text, bool utf8) {
  if (layout != 1 && layout != 2) return std::string(text);
  const std::size_t before = TextFile::BUFFER_SIZE - shift;
  // One long line first, which costs the model little; in layout 1 the text's own lines fill the
  // last two scan stretches before the text, without the Ctrl-Z that would end it too early.
  const std::size_t lines = layout == 1 && !text.empty() ? 2 * 4096 : 0;
  std::string file;
  file.reserve(before + text.size());
  file.assign(before - lines, 'a');
  // An accent first, so that the file is taken for UTF-8 when its text is.
  if (utf8) file.replace(0, 2, "\xC3\xA9");
  if (lines > 0) {
    std::string repeat(text);
    std::replace(repeat.begin(), repeat.end(), static_cast<char>(CTRL_Z), 'z');
    while (file.size() < before) file += repeat;
    file.resize(before);
  }
  file += text;
  return file;
}

void checkLine(std::span<const std::uint8_t> got, std::string_view line, std::size_t room) {
  check(got.size() == std::min(room, line.size()), "a line read to the wrong length");
  check(std::memcmp(got.data(), line.data(), got.size()) == 0, "a line read wrong");
}

// The same for a decoded line: its bytes decoded alone, as many cells as there is room for.
void checkDecodedLine(std::span<const std::uint8_t> got, std::string_view line, std::size_t room) {
  quire::text::Utf8Decoder decoder;
  std::vector<std::uint8_t> cells(room);
  const std::size_t n = quire::text::decodeUtf8Line(
      decoder, {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()}, cells);
  check(got.size() == n, "a decoded line read to the wrong length");
  check(n == 0 || std::memcmp(got.data(), cells.data(), n) == 0, "a decoded line read wrong");
}

// Reads with the reader's every kind of read, as the choices go, each line checked.
class Reading {
 public:
  Reading(TextFile& reader, Model& model, Choices& choices)
      : reader_(reader), model_(model), choices_(choices) {}

  void checkRead(std::span<const std::uint8_t> got, std::string_view line, std::size_t room) const {
    if (reader_.decodes()) {
      checkDecodedLine(got, line, room);
    } else {
      checkLine(got, line, room);
    }
  }

  // From a line start to the end of the text, going back at most `jumps` times on the way.
  void toTheEnd(std::size_t at, int jumps) {
    for (;;) {
      const unsigned op = choices_.next(10);
      // The reader's loops ask eof() before each line, but not every caller does.
      if (op < 7 || model_.ended(at)) {
        check(reader_.eof() == model_.ended(at), "eof() disagrees with the model");
        if (model_.ended(at)) break;
      }
      check(reader_.tell() == at, "tell() is not where the next line starts");
      const Model::Line line = model_.line(at);
      switch (op) {
        case 0:
        case 1:
        case 7: {
          const std::size_t room = ROOMS[choices_.next(ROOMS.size())];
          const std::size_t n = reader_.readLine(std::span(out_).first(room));
          check(n <= room, "readLine stored more than its room");
          checkRead(std::span(out_).first(n), line.text, room);
          break;
        }
        case 2:
        case 8: {
          const std::size_t n = reader_.readLine(std::span<std::uint8_t, 80>(fixed80_));
          check(n <= fixed80_.size(), "readLine<80> stored more than its room");
          checkRead(std::span(fixed80_).first(n), line.text, fixed80_.size());
          break;
        }
        case 3:
        case 9: {
          const std::size_t n = reader_.readLine(std::span<std::uint8_t, 255>(fixed255_));
          check(n <= fixed255_.size(), "readLine<255> stored more than its room");
          checkRead(std::span(fixed255_).first(n), line.text, fixed255_.size());
          break;
        }
        case 4:
          reader_.skipLine();
          break;
        case 5:
          places_.push_back(reader_.tell());
          continue;
        default:
          if (jumps > 0) {
            --jumps;
            at = goBack();
          }
          continue;
      }
      at = line.next;
    }
    // At the end of the text every read gives nothing, and no error is left.
    check(reader_.readLine(std::span(out_)) == 0, "a line read past the end");
    check(reader_.readLine(std::span<std::uint8_t, 255>(fixed255_)) == 0,
          "a fixed read past the end");
    check(reader_.eof(), "eof() forgot the end");
    check(!reader_.error().failed(), "an error after reading a regular file");
  }

  // To a place that tell() gave, or to the start.
  std::size_t goBack() {
    if (places_.empty()) {
      reader_.rewind();
      return start_;
    }
    const std::size_t at = places_[choices_.next(static_cast<unsigned>(places_.size()))];
    reader_.seek(at);
    return at;
  }

 private:
  static constexpr std::array<std::size_t, 12> ROOMS = {0,  1,  2,   7,   8,   79,
                                                        80, 81, 254, 255, 256, 4096};
  TextFile& reader_;
  Model& model_;
  Choices& choices_;
  std::vector<std::uint8_t> out_ = std::vector<std::uint8_t>(4096);
  std::array<std::uint8_t, 80> fixed80_{};
  std::array<std::uint8_t, 255> fixed255_{};
  std::vector<std::size_t> places_;  // line starts that tell() gave
  std::size_t start_ = textStart(reader_);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::string file =
      layOut(data[0] & 7, data[1], {reinterpret_cast<const char*>(data) + 4, size - 4},
             (data[0] & 8) != 0);
  Choices choices(data[2], data[3]);
  const ScratchFile scratch(file);
  Model model(file);

  TextFile reader;
  check(!reader.open(scratch.path()).failed(), "cannot open the scratch file");
  check(!reader.error().failed(), "an error after opening");
  if ((data[0] & 8) == 0) reader.readAsBytes();
  const std::size_t start = textStart(reader);
  Reading reading(reader, model, choices);
  reading.toTheEnd(start, 4);
  // Once the end was met, the reader knows where the text stops, even ahead of where it goes back.
  reading.toTheEnd(reading.goBack(), 0);

  // A second open in the same reader starts afresh on the same buffer.
  check(!reader.open(scratch.path()).failed(), "cannot open the scratch file again");
  reader.readAsBytes();
  check(reader.eof() == model.ended(start), "eof() after a reopen disagrees with the model");
  if (!model.ended(start)) {
    std::array<std::uint8_t, 255> first{};
    const std::size_t n = reader.readLine(std::span(first));
    checkLine(std::span(first).first(n), model.line(start).text, first.size());
  }
  return 0;
}
