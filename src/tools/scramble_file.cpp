#include "tools/scramble_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include "base/file_replacer.h"
#include "base/unique_fd.h"
#include "text/codec.h"
#include "text/utf8.h"

namespace quire::tools {

namespace {

constexpr std::size_t CHUNK = std::size_t{1} << 20;
constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;
constexpr std::uint8_t CTRL_Z = 26;

std::string withReason(std::string_view what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

bool failed(const base::FileReplacer& out, std::string& error) {
  error = out.error();
  return false;
}

struct Input {
  base::UniqueFd fd;
  struct stat st {};
};

bool openInput(std::string_view path, Input& in, std::string& error) {
  const std::string name(path);
  // Non-blocking, so that naming a FIFO cannot hang the tool before it is refused.
  in.fd.reset(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (in.fd.get() < 0) {
    error = withReason(path, errno);
    return false;
  }
  if (::fstat(in.fd.get(), &in.st) != 0) {
    error = withReason(path, errno);
    return false;
  }
  if (!S_ISREG(in.st.st_mode)) {
    error = name + ": not a regular file";
    return false;
  }
  const int flags = ::fcntl(in.fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(in.fd.get(), F_SETFL, flags & ~O_NONBLOCK) < 0) {
    error = withReason(path, errno);
    return false;
  }
  (void)::posix_fadvise(in.fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return true;
}

// Returns the bytes read, 0 at the end, -1 on an error.
ssize_t readSome(int fd, std::span<std::uint8_t> into) {
  ssize_t got = 0;
  do {
    got = ::read(fd, into.data(), into.size());
  } while (got < 0 && errno == EINTR);
  return got;
}

// Cuts the data at a Ctrl-Z; reports whether there was one.
bool cutAtTextEnd(std::span<std::uint8_t>& data) {
  const void* z = std::memchr(data.data(), CTRL_Z, data.size());
  if (z == nullptr) return false;
  data = data.first(static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - data.data()));
  return true;
}

// Refuses an output that is missing or is the input, then starts replacing it.
bool beginOutput(const base::HeldFile& place, base::FileReplacer& out, std::string_view outPath,
                 std::string_view inPath, const struct stat& input, std::string& error) {
  if (outPath.empty()) {
    error = "no output file name";
    return false;
  }
  if (outPath == inPath) {
    error = std::string(outPath) + " is the input file";
    return false;
  }
  const base::HeldFile::Existing& there = place.existing();
  if (there.exists && there.device == input.st_dev && there.inode == input.st_ino) {
    error = place.target() + " is the input file";
    return false;
  }
  if (there.directory) {
    error = place.target() + ": is a directory";
    return false;
  }
  // Whoever laid the link chose where the file would go: never there, nor over what it names.
  if (there.link) {
    error = place.target() + " is a symbolic link; not written through it";
    return false;
  }
  // A device or a FIFO would be replaced by a file: /dev/null, for root.
  if (there.exists && !there.regular) {
    error = place.target() + ": not a regular file";
    return false;
  }
  return out.begin() || failed(out, error);
}

// Commits the output; error then names any attributes of the old one it could not keep.
bool committed(const base::HeldFile& place, base::FileReplacer& out, std::string& error) {
  if (!out.commit()) return failed(out, error);
  if (!out.attributesLost().empty()) {
    error = place.target() + " was written without " + base::attributeList(out.attributesLost());
  }
  return true;
}

std::unique_ptr<std::uint8_t[]> takeBuffer() {
  return std::make_unique_for_overwrite<std::uint8_t[]>(CHUNK);
}

std::string readError(std::string_view path) {
  return withReason("cannot read " + std::string(path), errno);
}

}  // namespace

bool encodeFile(std::string_view plainPath, std::string_view outPath, std::string& error) {
  Input in;
  if (!openInput(plainPath, in, error)) return false;
  const base::HeldFile place(outPath);
  base::FileReplacer out(place);
  if (!beginOutput(place, out, outPath, plainPath, in.st, error)) return false;
  static constexpr std::uint8_t MARKER_LINE[] = {'X', 'j', 'j', 'X', CR, LF};
  if (!out.write(MARKER_LINE)) return failed(out, error);

  const auto buffer = takeBuffer();
  std::unique_ptr<std::uint8_t[]> cells;  // a UTF-8 file's chunk as the cells the reader shows
  text::Utf8Decoder decoder;
  std::uint64_t line = 1;
  bool ended = false;
  bool first = true;
  bool afterCr = false;  // the last chunk ended with a carriage return
  while (!ended) {
    const ssize_t got = readSome(in.fd.get(), {buffer.get(), CHUNK});
    if (got < 0) {
      error = readError(plainPath);
      return false;
    }
    if (got == 0) break;
    std::span<std::uint8_t> data(buffer.get(), static_cast<std::size_t>(got));
    ended = cutAtTextEnd(data);
    if (first) {
      first = false;
      const text::TextEncoding encoding =
          text::detectEncoding(data, ended || static_cast<std::size_t>(got) < CHUNK);
      if (encoding == text::TextEncoding::Utf8WithBom) data = data.subspan(text::BOM_SIZE);
      if (encoding != text::TextEncoding::Cp437) cells = takeBuffer();
    }
    if (cells) {
      // Never more cells than bytes: the chunk's cells always fit. Line ends are single bytes in
      // both, so they come through where they were.
      const std::size_t n = decoder.decode(data, {cells.get(), CHUNK}).written;
      data = std::span<std::uint8_t>(cells.get(), n);
    }
    // Line by line only to know the line of a byte that cannot be carried. Line ends (CR LF, CR or
    // LF) are written as they are, so a file keeps its own; a line feed right after a carriage
    // return belongs to its line end, even when it opens this chunk.
    std::size_t pos = afterCr && !data.empty() && data[0] == LF ? 1 : 0;
    afterCr = false;
    // The next carriage return and the next line feed at or after pos, or the end of the data;
    // each is looked for again only once passed, so that neither is scanned for twice.
    const auto next = [&data](std::uint8_t byte, std::size_t from) {
      const void* at = std::memchr(data.data() + from, byte, data.size() - from);
      return at != nullptr
                 ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(at) - data.data())
                 : data.size();
    };
    std::size_t crAt = next(CR, pos);
    std::size_t lfAt = next(LF, pos);
    while (pos < data.size()) {
      const std::size_t stop = std::min(crAt, lfAt);
      if (const auto bad = text::encodeLine(data.subspan(pos, stop - pos))) {
        char message[64];
        std::snprintf(message, sizeof message, "line %llu: byte 0x%02x cannot be scrambled",
                      static_cast<unsigned long long>(line), unsigned{data[pos + *bad]});
        error = message;
        return false;
      }
      if (stop == data.size()) break;
      ++line;
      pos = stop + 1;
      if (stop == crAt) {
        if (pos == data.size()) afterCr = true;
        if (pos < data.size() && data[pos] == LF) ++pos;
        crAt = next(CR, pos);
      }
      if (lfAt < pos) lfAt = next(LF, pos);
    }
    if (!out.write(data)) return failed(out, error);
  }
  // A sequence cut by the end of the text is one stand-in, as the reader shows it.
  std::array<std::uint8_t, 1> last{};
  if (cells && decoder.finish(last) == 1) {
    (void)text::encodeLine(last);
    if (!out.write(last)) return failed(out, error);
  }
  return committed(place, out, error);
}

bool decodeFile(std::string_view scrambledPath, std::string_view outPath, std::string& error) {
  Input in;
  if (!openInput(scrambledPath, in, error)) return false;
  const base::HeldFile place(outPath);
  base::FileReplacer out(place);
  if (!beginOutput(place, out, outPath, scrambledPath, in.st, error)) return false;

  const auto buffer = takeBuffer();
  // Enough of the start to see the marker line and its line end whole.
  std::size_t have = 0;
  bool atEnd = false;
  while (have < 6 && !atEnd) {
    const ssize_t got = readSome(in.fd.get(), {buffer.get() + have, CHUNK - have});
    if (got < 0) {
      error = readError(scrambledPath);
      return false;
    }
    atEnd = got == 0;
    have += static_cast<std::size_t>(got);
  }
  std::span<std::uint8_t> data(buffer.get(), have);
  bool ended = cutAtTextEnd(data) || atEnd;
  // The marker line ends as any line does: CR LF, CR, LF or the end of the text.
  const bool marker = data.size() >= 4 && std::memcmp(data.data(), "XjjX", 4) == 0 &&
                      (data.size() == 4 ? ended : data[4] == CR || data[4] == LF);
  if (!marker) {
    error = "not a scrambled chapter (no XjjX first line)";
    return false;
  }
  std::size_t skip = std::min<std::size_t>(5, data.size());
  if (skip == 5 && data[4] == CR && data.size() > skip && data[skip] == LF) ++skip;
  data = data.subspan(skip);

  for (;;) {
    text::decodeLine(data);  // carriage returns and line feeds come through as they are
    if (!out.write(data)) return failed(out, error);
    if (ended) break;
    const ssize_t got = readSome(in.fd.get(), {buffer.get(), CHUNK});
    if (got < 0) {
      error = readError(scrambledPath);
      return false;
    }
    if (got == 0) break;
    data = std::span<std::uint8_t>(buffer.get(), static_cast<std::size_t>(got));
    ended = cutAtTextEnd(data);
  }
  return committed(place, out, error);
}

}  // namespace quire::tools
