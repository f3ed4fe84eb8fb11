#include "base/decompressor.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <lzma.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/shared_library.h"
#include "base/visible_text.h"
#include "base/worker_thread.h"

namespace quire::base {

namespace {

struct MagicEntry {
  Compression compression;
  std::string_view magic;
  std::string_view name;
};
constexpr std::array<MagicEntry, 5> MAGICS = {{
    {Compression::Gzip, std::string_view("\x1f\x8b", 2), "gzip"},
    {Compression::Bzip2, "BZh", "bzip2"},
    {Compression::Xz,
     std::string_view("\xfd"
                      "7zXZ\x00",
                      6),
     "xz"},
    {Compression::Zstd, std::string_view("\x28\xb5\x2f\xfd", 4), "zstd"},
    {Compression::Lz4, std::string_view("\x04\x22\x4d\x18", 4), "lz4"},
}};

// One step of the worker: large enough to keep a fast decoder busy, small beside the spool.
constexpr std::size_t STEP_BYTES = std::size_t{64} << 10;
// The pipe holds this much ahead of the reader (where the system allows a pipe that large).
constexpr int PIPE_BYTES = 1 << 20;

}  // namespace

Compression compressionOf(std::string_view start) {
  for (const MagicEntry& m : MAGICS) {
    if (start.starts_with(m.magic)) return m.compression;
  }
  return Compression::None;
}

bool startsAMagic(std::string_view start) {
  return std::ranges::any_of(MAGICS, [start](const MagicEntry& m) {
    return start.size() < m.magic.size() && m.magic.starts_with(start);
  });
}

std::string_view compressionName(Compression compression) {
  for (const MagicEntry& m : MAGICS) {
    if (m.compression == compression) return m.name;
  }
  return {};
}

// libarchive's entry points, xz's filter not among them (liblzma's own decoder takes xz). Its
// headers give the types only: nothing links it, so that quire
// runs where it is missing, and a reader of plain text never maps it.
struct Decompressor::Library {
  explicit Library(const std::string& name) : library(name) {
    loaded = library.bind({
        {"archive_read_new", archive_read_new},
        {"archive_read_free", archive_read_free},
        {"archive_read_support_filter_gzip", archive_read_support_filter_gzip},
        {"archive_read_support_filter_bzip2", archive_read_support_filter_bzip2},
        {"archive_read_support_filter_zstd", archive_read_support_filter_zstd},
        {"archive_read_support_filter_lz4", archive_read_support_filter_lz4},
        {"archive_read_support_format_raw", archive_read_support_format_raw},
        {"archive_read_open", archive_read_open},
        {"archive_read_next_header", archive_read_next_header},
        {"archive_read_data", archive_read_data},
        {"archive_filter_code", archive_filter_code},
        {"archive_error_string", archive_error_string},
        {"archive_errno", archive_errno},
    });
  }

  SharedLibrary library;
  bool loaded = false;
  decltype(::archive_read_new)* archive_read_new = nullptr;
  decltype(::archive_read_free)* archive_read_free = nullptr;
  decltype(::archive_read_support_filter_gzip)* archive_read_support_filter_gzip = nullptr;
  decltype(::archive_read_support_filter_bzip2)* archive_read_support_filter_bzip2 = nullptr;
  decltype(::archive_read_support_filter_zstd)* archive_read_support_filter_zstd = nullptr;
  decltype(::archive_read_support_filter_lz4)* archive_read_support_filter_lz4 = nullptr;
  decltype(::archive_read_support_format_raw)* archive_read_support_format_raw = nullptr;
  decltype(::archive_read_open)* archive_read_open = nullptr;
  decltype(::archive_read_next_header)* archive_read_next_header = nullptr;
  decltype(::archive_read_data)* archive_read_data = nullptr;
  decltype(::archive_filter_code)* archive_filter_code = nullptr;
  decltype(::archive_error_string)* archive_error_string = nullptr;
  decltype(::archive_errno)* archive_errno = nullptr;
};

// liblzma's entry points, bound as libarchive's are.
struct Decompressor::XzLibrary {
  explicit XzLibrary(const std::string& name) : library(name) {
    loaded = library.bind({
        {"lzma_stream_decoder", lzma_stream_decoder},
        {"lzma_code", lzma_code},
        {"lzma_end", lzma_end},
    });
  }

  SharedLibrary library;
  bool loaded = false;
  decltype(::lzma_stream_decoder)* lzma_stream_decoder = nullptr;
  decltype(::lzma_code)* lzma_code = nullptr;
  decltype(::lzma_end)* lzma_end = nullptr;
};

// One step of the worker's chain: its next bytes, 0 at its end, -1 where it broke (the failure
// set) or was stopped.
class Decompressor::Stage {
 public:
  Stage() = default;
  virtual ~Stage() = default;
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;
  Stage(Stage&&) = delete;
  Stage& operator=(Stage&&) = delete;
  virtual std::int64_t next(const void** buffer) = 0;
};

class Decompressor::InputStage final : public Stage {
 public:
  explicit InputStage(Decompressor& owner) : owner_(owner) {}
  std::int64_t next(const void** buffer) override { return owner_.readInput(buffer); }

 private:
  Decompressor& owner_;
};

// The bytes already taken from the stage below, then the rest of it.
class Decompressor::StartStage final : public Stage {
 public:
  StartStage(std::string start, Stage& source) : start_(std::move(start)), source_(source) {}
  std::int64_t next(const void** buffer) override {
    if (startGiven_) return source_.next(buffer);
    startGiven_ = true;
    *buffer = start_.data();
    return static_cast<std::int64_t>(start_.size());
  }

 private:
  std::string start_;
  Stage& source_;
  bool startGiven_ = false;
};

// libarchive's filters over the stage below. `magic` is what the outermost stream starts with,
// None for a stream inside another, which is read as it is when no filter takes it.
class Decompressor::ArchiveStage final : public Stage {
 public:
  ArchiveStage(Decompressor& owner, Stage& source, Compression magic)
      : owner_(owner), lib_(*owner.library_), source_(source), a_(lib_.archive_read_new()) {
    if (a_ == nullptr) {
      owner_.fail("no memory for the decompression");
      return;
    }
    // These four only: never a filter that runs a program, nor one that reads text (uuencode)
    // as something else.
    (void)lib_.archive_read_support_filter_gzip(a_);
    (void)lib_.archive_read_support_filter_bzip2(a_);
    (void)lib_.archive_read_support_filter_zstd(a_);
    (void)lib_.archive_read_support_filter_lz4(a_);
    (void)lib_.archive_read_support_format_raw(a_);
    const auto callback = [](archive* /*unused*/, void* self, const void** buffer) -> la_ssize_t {
      return static_cast<Stage*>(self)->next(buffer);
    };
    archive_entry* entry = nullptr;
    if (lib_.archive_read_open(a_, &source_, nullptr, callback, nullptr) != ARCHIVE_OK) {
      // An empty stream holds nothing for the raw format to take: an empty text, not a damaged
      // one.
      if (lib_.archive_errno(a_) != EILSEQ || lib_.archive_filter_code(a_, 0) <= 0) {
        owner_.fail(errorText());
      }
    } else if (lib_.archive_filter_code(a_, 0) == ARCHIVE_FILTER_NONE &&
               magic != Compression::None && magic != Compression::Bzip2) {
      // The magic was there, but no decoder took what follows it.
      owner_.fail("what follows its magic is no compressed data");
    } else if (lib_.archive_read_next_header(a_, &entry) < ARCHIVE_WARN) {
      owner_.fail(errorText());
    } else {
      opened_ = true;
    }
  }
  ~ArchiveStage() override {
    if (a_ != nullptr) lib_.archive_read_free(a_);
  }
  ArchiveStage(const ArchiveStage&) = delete;
  ArchiveStage& operator=(const ArchiveStage&) = delete;
  ArchiveStage(ArchiveStage&&) = delete;
  ArchiveStage& operator=(ArchiveStage&&) = delete;

  std::int64_t next(const void** buffer) override {
    if (!opened_) return owner_.failure().empty() ? 0 : -1;
    const la_ssize_t n = lib_.archive_read_data(a_, out_.data(), out_.size());
    if (n < 0) {
      owner_.fail(errorText());
      opened_ = false;
      return -1;
    }
    *buffer = out_.data();
    return n;
  }

 private:
  std::string errorText() const {
    const char* why = lib_.archive_error_string(a_);
    return std::string(why != nullptr ? why : "");
  }

  Decompressor& owner_;
  const Library& lib_;
  Stage& source_;
  archive* a_;
  bool opened_ = false;
  std::vector<char> out_ = std::vector<char>(STEP_BYTES);
};

// liblzma's decoder over the stage below: every stream of a concatenated file, under
// XZ_MEMORY_LIMIT, which libarchive has no way to set.
class Decompressor::XzStage final : public Stage {
 public:
  XzStage(Decompressor& owner, const XzLibrary& lib, Stage& source)
      : owner_(owner), lib_(lib), source_(source) {
    const lzma_ret ret = lib_.lzma_stream_decoder(&strm_, XZ_MEMORY_LIMIT, LZMA_CONCATENATED);
    if (ret != LZMA_OK) fail(ret);
  }
  ~XzStage() override { lib_.lzma_end(&strm_); }
  XzStage(const XzStage&) = delete;
  XzStage& operator=(const XzStage&) = delete;
  XzStage(XzStage&&) = delete;
  XzStage& operator=(XzStage&&) = delete;

  std::int64_t next(const void** buffer) override {
    if (state_ != State::Reading) return state_ == State::Ended ? 0 : -1;
    strm_.next_out = reinterpret_cast<std::uint8_t*>(out_.data());
    strm_.avail_out = out_.size();
    while (strm_.avail_out == out_.size()) {
      if (strm_.avail_in == 0 && !inputEnded_) {
        const void* in = nullptr;
        const std::int64_t got = source_.next(&in);
        if (got < 0) {
          state_ = State::Broken;
          return -1;
        }
        inputEnded_ = got == 0;
        strm_.next_in = static_cast<const std::uint8_t*>(in);
        strm_.avail_in = static_cast<std::size_t>(got);
      }
      const lzma_ret ret = lib_.lzma_code(&strm_, inputEnded_ ? LZMA_FINISH : LZMA_RUN);
      if (ret == LZMA_STREAM_END) {
        state_ = State::Ended;
        break;
      }
      if (ret != LZMA_OK) {
        fail(ret);
        break;  // what came before the damage first
      }
    }
    *buffer = out_.data();
    return static_cast<std::int64_t>(out_.size() - strm_.avail_out);
  }

 private:
  enum class State : std::uint8_t { Reading, Ended, Broken };

  void fail(lzma_ret ret) {
    state_ = State::Broken;
    switch (ret) {
      case LZMA_MEMLIMIT_ERROR:
        owner_.fail(std::string(XZ_TOO_MUCH_MEMORY));
        return;
      case LZMA_MEM_ERROR:
        owner_.fail("no memory for the decompression");
        return;
      case LZMA_BUF_ERROR:
        owner_.fail("truncated xz input");
        return;
      case LZMA_FORMAT_ERROR:
        owner_.fail("what follows its magic is no xz data");
        return;
      case LZMA_OPTIONS_ERROR:
        owner_.fail("it uses options this liblzma cannot read");
        return;
      default:
        owner_.fail("corrupted xz data");
        return;
    }
  }

  Decompressor& owner_;
  const XzLibrary& lib_;
  Stage& source_;
  lzma_stream strm_ = LZMA_STREAM_INIT;
  bool inputEnded_ = false;
  State state_ = State::Reading;
  std::vector<char> out_ = std::vector<char>(STEP_BYTES);
};

Decompressor::Decompressor(std::string library, std::string xzLibrary)
    : libraryName_(std::move(library)), xzLibraryName_(std::move(xzLibrary)) {}

Decompressor::~Decompressor() {
  if (stop_.valid()) {
    const std::uint64_t one = 1;
    // Fails only with the counter full, when the worker has been woken already.
    [[maybe_unused]] const ssize_t woken = ::write(stop_.get(), &one, sizeof one);
  }
  if (worker_.joinable()) worker_.join();
}

std::string Decompressor::start(UniqueFd input, std::string first, Compression compression) {
  if (!library_) library_ = std::make_unique<Library>(libraryName_);
  if (!library_->loaded) return std::string(NO_DECOMPRESSION_LIBRARY);
  if (compression == Compression::Xz && xzLibrary() == nullptr) return std::string(NO_XZ_LIBRARY);
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) return std::strerror(errno);
  output_.reset(ends[0]);
  writeEnd_.reset(ends[1]);
  (void)::fcntl(ends[1], F_SETPIPE_SZ, PIPE_BYTES);
  // The worker waits on the pipe itself, so that the stop can cut any wait.
  (void)::fcntl(ends[1], F_SETFL, O_NONBLOCK);
  stop_.reset(::eventfd(0, EFD_CLOEXEC));
  if (!stop_.valid()) return std::strerror(errno);
  input_ = std::move(input);
  first_ = std::move(first);
  firstGiven_ = first_.empty();
  compression_ = compression;
  inputBuffer_ = std::make_unique_for_overwrite<char[]>(STEP_BYTES);
  try {
    worker_ = startWorker([this] { work(); });
  } catch (const std::system_error& e) {
    return e.what();
  }
  return {};
}

std::string Decompressor::failure() const {
  const std::scoped_lock lock(mutex_);
  return failure_;
}

void Decompressor::fail(const std::string& why) {
  if (stopped_) return;  // stopped, not broken: nobody reads on
  const std::scoped_lock lock(mutex_);
  if (failure_.empty()) failure_ = visibleText(why.empty() ? "the data is damaged" : why);
}

bool Decompressor::waitFor(int fd, short events) const {
  std::array<pollfd, 2> fds{{{fd, events, 0}, {stop_.get(), POLLIN, 0}}};
  for (;;) {
    const int n = ::poll(fds.data(), fds.size(), -1);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && fds[1].revents == 0;
  }
}

std::int64_t Decompressor::readInput(const void** buffer) {
  if (!firstGiven_) {
    firstGiven_ = true;
    *buffer = first_.data();
    return static_cast<std::int64_t>(first_.size());
  }
  *buffer = inputBuffer_.get();
  for (;;) {
    if (!waitFor(input_.get(), POLLIN)) {
      stopped_ = true;
      return -1;
    }
    const ssize_t got = ::read(input_.get(), inputBuffer_.get(), STEP_BYTES);
    if (got >= 0) return got;
    if (errno == EINTR || errno == EAGAIN) continue;
    fail(std::string("cannot read it: ") + std::strerror(errno));
    return -1;
  }
}

bool Decompressor::writeAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(writeEnd_.get(), data, size);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!waitFor(writeEnd_.get(), POLLOUT)) {
        stopped_ = true;
        return false;
      }
      continue;
    }
    if (n < 0) return false;  // the reader has gone
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

const Decompressor::XzLibrary* Decompressor::xzLibrary() {
  if (!xzLibrary_) xzLibrary_ = std::make_unique<XzLibrary>(xzLibraryName_);
  return xzLibrary_->loaded ? xzLibrary_.get() : nullptr;
}

void Decompressor::work() {
  // The stream, and the one it holds when that starts with a magic too: each layer decoded by
  // what reads its kind, xz's by liblzma, the others' by libarchive (which takes one of those
  // inside another itself).
  std::vector<std::unique_ptr<Stage>> stages;
  stages.push_back(std::make_unique<InputStage>(*this));
  const auto addDecoder = [&](Compression kind, Compression magic) {
    Stage& below = *stages.back();
    if (kind != Compression::Xz) {
      stages.push_back(std::make_unique<ArchiveStage>(*this, below, magic));
    } else if (const XzLibrary* xz = xzLibrary(); xz != nullptr) {
      stages.push_back(std::make_unique<XzStage>(*this, *xz, below));
    } else {
      fail(std::string(NO_XZ_LIBRARY));
      return false;
    }
    return true;
  };
  if (addDecoder(compression_, compression_)) {
    std::string start;
    std::int64_t n = 1;
    while (start.size() < MAGIC_BYTES) {
      const void* got = nullptr;
      n = stages.back()->next(&got);
      if (n <= 0) break;
      start.append(static_cast<const char*>(got), static_cast<std::size_t>(n));
    }
    const Compression inner = compressionOf(start);
    Stage& below = *stages.back();
    stages.push_back(std::make_unique<StartStage>(std::move(start), below));
    // xz's output goes on to libarchive only for another kind's magic; libarchive's, whatever
    // it holds, is decoded on only where it is xz.
    const bool decodeOn = n > 0 && inner != Compression::None &&
                          (compression_ == Compression::Xz || inner == Compression::Xz);
    if (!decodeOn || addDecoder(inner, Compression::None)) {
      for (;;) {
        const void* out = nullptr;
        const std::int64_t got = stages.back()->next(&out);
        if (got <= 0 || !writeAll(static_cast<const char*>(out), static_cast<std::size_t>(got))) {
          break;
        }
      }
    }
  }
  // A writer to the input sees its end too.
  input_.reset();
  writeEnd_.close();  // the reader sees the end: the failure, if any, is set by then
}

}  // namespace quire::base
