#include "base/decompressor.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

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

// libarchive's entry points. Its headers give the types only: nothing links it, so that quire
// runs where it is missing, and a reader of plain text never maps it.
struct Decompressor::Library {
  explicit Library(const std::string& name) : library(name) {
    loaded = library.bind({
        {"archive_read_new", archive_read_new},
        {"archive_read_free", archive_read_free},
        {"archive_read_support_filter_gzip", archive_read_support_filter_gzip},
        {"archive_read_support_filter_bzip2", archive_read_support_filter_bzip2},
        {"archive_read_support_filter_xz", archive_read_support_filter_xz},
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
  decltype(::archive_read_support_filter_xz)* archive_read_support_filter_xz = nullptr;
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

Decompressor::Decompressor(std::string library) : libraryName_(std::move(library)) {}

Decompressor::~Decompressor() {
  if (stop_.valid()) {
    const std::uint64_t one = 1;
    (void)::write(stop_.get(), &one, sizeof one);
  }
  if (worker_.joinable()) worker_.join();
}

std::string Decompressor::start(UniqueFd input, std::string first, Compression compression) {
  if (!library_) library_ = std::make_unique<Library>(libraryName_);
  if (!library_->loaded) return std::string(NO_DECOMPRESSION_LIBRARY);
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

void Decompressor::work() {
  const Library& lib = *library_;
  struct Free {
    const Library* lib;
    void operator()(archive* a) const { lib->archive_read_free(a); }
  };
  const std::unique_ptr<archive, Free> a(lib.archive_read_new(), Free{&lib});
  if (!a) {
    fail("no memory for the decompression");
    writeEnd_.close();
    return;
  }
  // These five only: never a filter that runs a program, nor one that reads text (uuencode) as
  // something else; one compressed inside another is read through both, as its magic would be.
  (void)lib.archive_read_support_filter_gzip(a.get());
  (void)lib.archive_read_support_filter_bzip2(a.get());
  (void)lib.archive_read_support_filter_xz(a.get());
  (void)lib.archive_read_support_filter_zstd(a.get());
  (void)lib.archive_read_support_filter_lz4(a.get());
  (void)lib.archive_read_support_format_raw(a.get());
  const auto callback = [](archive* /*unused*/, void* self, const void** buffer) -> la_ssize_t {
    return static_cast<Decompressor*>(self)->readInput(buffer);
  };
  const auto errorText = [&] {
    const char* why = lib.archive_error_string(a.get());
    return std::string(why != nullptr ? why : "");
  };
  archive_entry* entry = nullptr;
  if (lib.archive_read_open(a.get(), this, nullptr, callback, nullptr) != ARCHIVE_OK) {
    // An empty stream holds nothing for the raw format to take: an empty text, not a damaged one.
    if (lib.archive_errno(a.get()) != EILSEQ || lib.archive_filter_code(a.get(), 0) <= 0) {
      fail(errorText());
    }
  } else if (lib.archive_filter_code(a.get(), 0) == ARCHIVE_FILTER_NONE &&
             compression_ != Compression::Bzip2) {
    // The magic was there, but no decoder took what follows it.
    fail("what follows its magic is no compressed data");
  } else if (lib.archive_read_next_header(a.get(), &entry) < ARCHIVE_WARN) {
    fail(errorText());
  } else {
    std::array<char, STEP_BYTES> out{};
    for (;;) {
      const la_ssize_t n = lib.archive_read_data(a.get(), out.data(), out.size());
      if (n < 0) {
        fail(errorText());
        break;
      }
      if (n == 0 || !writeAll(out.data(), static_cast<std::size_t>(n))) break;
    }
  }
  // A writer to the input sees its end too.
  input_.reset();
  writeEnd_.close();  // the reader sees the end: the failure, if any, is set by then
}

}  // namespace quire::base
