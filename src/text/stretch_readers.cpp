#include "text/stretch_readers.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/worker_thread.h"

namespace quire::text {

namespace {

constexpr std::uint64_t TO_THE_END = std::numeric_limits<std::uint64_t>::max();

// What the workers' readers ask between chunks. The program's own check would end the program
// by unwinding from whatever thread asks; here a worker's reader only stops, and so its scan.
class WorkerBreaks final : public base::BreakCheck {
 public:
  explicit WorkerBreaks(const base::BreakCheck* breaks) : breaks_(breaks) {}
  [[nodiscard]] bool breakPending() const override {
    if (breaks_ == nullptr) return false;
    // The check need not be safe for threads: one asks at a time.
    const std::lock_guard<std::mutex> one(mutex_);
    return breaks_->breakPending();
  }
  void checkBreak() const override {}

 private:
  const base::BreakCheck* breaks_;
  mutable std::mutex mutex_;
};

struct Outcome {
  bool gaveUp = false;  // a break stopped the reader
  bool atEnd = false;   // the reader was at the end of the text once the scan returned
  std::exception_ptr error;
};

}  // namespace

StretchReaders::StretchReaders(std::size_t count, std::uint64_t minStretch)
    : count_(count), minStretch_(std::max<std::uint64_t>(minStretch, 1)) {
  if (count_ == 0) count_ = std::thread::hardware_concurrency();
  count_ = std::clamp<std::size_t>(count_, 1, MAX_READERS);
}

StretchReaders::~StretchReaders() = default;

namespace {
std::uint64_t lengthFrom(const TextFile& file, std::uint64_t from) {
  struct stat st {};
  const std::uint64_t size = file.isOpen() && ::fstat(file.descriptor(), &st) == 0
                                 ? static_cast<std::uint64_t>(st.st_size)
                                 : 0;
  return size > from ? size - from : 0;
}
}  // namespace

bool StretchReaders::splits(const TextFile& file, std::uint64_t from) const {
  return count_ > 1 && lengthFrom(file, from) / minStretch_ > 1;
}

std::size_t StretchReaders::scan(TextFile& file, std::uint64_t from, const Scan& scan,
                                 const base::BreakCheck* breaks, Reading reading) {
  const std::uint64_t length = lengthFrom(file, from);
  std::size_t wanted = static_cast<std::size_t>(
      std::clamp<std::uint64_t>(length / minStretch_, 1, static_cast<std::uint64_t>(count_)));

  std::size_t n = 0;
  for (; n < wanted; ++n) {
    if (!readers_[n]) {
      readers_[n] = std::make_unique<TextFile>();
      readers_[n]->readInChunksOf(READER_CHUNK);
    }
    if (readers_[n]->openLike(file).failed()) break;  // fewer readers, or none
    if (reading == Reading::Bytes) readers_[n]->readAsBytes();
  }
  const WorkerBreaks workerBreaks(breaks);

  if (n == 0) {
    // No second open of the file (no /proc): the one reader there is, put back afterwards.
    const std::uint64_t place = file.tell();
    file.watchBreaks(&workerBreaks);
    Outcome outcome;
    try {
      file.seek(from);
      scan(0, file, TO_THE_END);
      outcome.atEnd = file.eof();
      outcome.gaveUp = file.error() == base::FileError::stopped();
    } catch (...) {
      outcome.error = std::current_exception();
    }
    file.watchBreaks(breaks);
    file.seek(place);
    if (outcome.error) std::rethrow_exception(outcome.error);
    if (outcome.gaveUp) {
      if (breaks != nullptr) breaks->checkBreak();
      return 0;
    }
    return 1;
  }

  std::array<Outcome, MAX_READERS> outcomes{};
  const auto work = [&](std::size_t i) {
    TextFile& reader = *readers_[i];
    reader.watchBreaks(&workerBreaks);
    try {
      const std::uint64_t start = from + length * i / n;
      const std::uint64_t end = i + 1 < n ? from + length * (i + 1) / n : TO_THE_END;
      reader.seek(i == 0 ? start : start - 1);
      // The first line start at or after start: a line end just before it ends a line there. A
      // line that reaches past the stretch is the one before's to read.
      if (i > 0) reader.skipLineUpTo(end);
      scan(i, reader, end);
      outcomes[i].atEnd = reader.eof();
      outcomes[i].gaveUp = reader.error() == base::FileError::stopped();
    } catch (...) {
      outcomes[i].error = std::current_exception();
    }
  };

  std::vector<std::jthread> threads;
  threads.reserve(n - 1);
  std::vector<std::size_t> here = {0};  // stretches this thread scans itself
  for (std::size_t i = 1; i < n; ++i) {
    try {
      threads.push_back(base::startWorker([&work, i] { work(i); }));
    } catch (const std::system_error&) {
      here.push_back(i);  // no thread to be had: scanned here, after the first
    }
  }
  for (const std::size_t i : here) work(i);
  for (std::jthread& thread : threads) thread.join();

  for (std::size_t i = 0; i < n; ++i) {
    readers_[i]->watchBreaks(nullptr);
    readers_[i]->close();  // the buffer stays for the next scan
  }
  bool gaveUp = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (outcomes[i].error) std::rethrow_exception(outcomes[i].error);
    gaveUp = gaveUp || outcomes[i].gaveUp;
  }
  if (gaveUp) {
    if (breaks != nullptr) breaks->checkBreak();
    return 0;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (outcomes[i].atEnd) return i + 1;
  }
  return n;
}

}  // namespace quire::text
