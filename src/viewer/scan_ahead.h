#pragma once
// The chapters of a global search read ahead on other threads, each by one reader, while the
// reader of the book answers the boxes of the chapters before.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/break_check.h"
#include "text/stretch_readers.h"
#include "viewer/find.h"

namespace quire::viewer {

class ScanAhead {
 public:
  // Whatever the book: one reader (and its buffer) a core, at most this many.
  static constexpr std::size_t MAX_READERS = 16;

  enum class Outcome : std::uint8_t { Pending, Opened, Missing, Holds, HoldsNot, GaveUp };

  // Starts reading the files, in their order, a compressed one decompressed by `library`; readers
  // 0 takes one a core. A long file is split over stretch readers (see StretchReaders, for
  // minStretch) while no other reader has them: one long chapter is read on every core.
  ScanAhead(std::vector<std::string> paths, const PhraseMatcher& matcher,
            const base::BreakCheck& breaks, std::string_view library, std::size_t readers = 0,
            std::uint64_t minStretch = text::StretchReaders::MIN_STRETCH);
  // Stops the readers within a chunk and waits for them.
  ~ScanAhead();
  ScanAhead(const ScanAhead&) = delete;
  ScanAhead& operator=(const ScanAhead&) = delete;

  // Waits until file i is open (Opened, or already what read gives) or could not be (Missing).
  Outcome opened(std::size_t i) { return await(i, false); }
  // Waits until file i is read to its end: Holds, HoldsNot or Missing.
  // Either gives GaveUp when the readers stopped for a break or none could be started: the caller
  // then reads the file itself.
  Outcome read(std::size_t i) { return await(i, true); }

 private:
  Outcome await(std::size_t i, bool toTheEnd);
  void work(const std::stop_token& stop);

  const std::vector<std::string> paths_;
  const PhraseMatcher matcher_;
  const base::BreakCheck& breaks_;
  const std::string library_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Outcome> outcomes_;      // one a file, guarded by mutex_
  std::size_t next_ = 0;               // the next file a reader takes, guarded by mutex_
  bool gaveUp_ = false;                // guarded by mutex_
  std::mutex stretchesTaken_;          // held by the reader that has the stretches
  text::StretchReaders stretches_;     // taken on first use
  std::vector<std::jthread> readers_;  // last, so they are stopped before the rest goes
};

}  // namespace quire::viewer
