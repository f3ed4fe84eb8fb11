#include "viewer/scan_ahead.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "base/worker_thread.h"
#include "text/stretch_readers.h"
#include "text/text_file.h"
#include "viewer/global_search.h"

namespace quire::viewer {

namespace {
// A reader's work is to stop at a break, or once the search has ended: its file then stops
// reading (the check returns; see BreakCheck).
class ReaderBreaks : public base::BreakCheck {
 public:
  ReaderBreaks(const base::BreakCheck& breaks, std::stop_token stop)
      : breaks_(breaks), stop_(std::move(stop)) {}
  [[nodiscard]] bool breakPending() const override {
    return stop_.stop_requested() || breaks_.breakPending();
  }
  void checkBreak() const override {}

 private:
  const base::BreakCheck& breaks_;
  std::stop_token stop_;
};
}  // namespace

ScanAhead::ScanAhead(std::vector<std::string> paths, const PhraseMatcher& matcher,
                     const base::BreakCheck& breaks, std::string_view library, std::size_t readers,
                     std::uint64_t minStretch)
    : paths_(std::move(paths)),
      matcher_(matcher),
      breaks_(breaks),
      library_(library),
      outcomes_(paths_.size(), Outcome::Pending),
      stretches_(0, minStretch) {
  if (readers == 0) readers = std::max(1U, std::thread::hardware_concurrency());
  readers = std::min({readers, MAX_READERS, paths_.size()});
  try {
    for (std::size_t r = 0; r < readers; ++r) {
      readers_.push_back(base::startWorker([this](const std::stop_token& stop) { work(stop); }));
    }
  } catch (const std::system_error&) {
    // Fewer readers then; with none at all, every file is left to the caller.
    if (readers_.empty()) gaveUp_ = true;
  }
}

ScanAhead::~ScanAhead() {
  // All are told to stop before the first join; clear alone would stop and join them one after
  // another.
  for (std::jthread& reader : readers_) reader.request_stop();
  readers_.clear();  // joins
}

ScanAhead::Outcome ScanAhead::await(std::size_t i, bool toTheEnd) {
  std::unique_lock lock(mutex_);
  const auto ready = [&] {
    const Outcome o = outcomes_[i];
    return gaveUp_ || o == Outcome::Missing || o == Outcome::Holds || o == Outcome::HoldsNot ||
           (o == Outcome::Opened && !toTheEnd);
  };
  changed_.wait(lock, ready);
  const Outcome o = outcomes_[i];
  // A settled outcome outlasts a give-up: Holds is still returned, and so is Opened when only the
  // opening was asked for. Anything unfinished becomes GaveUp.
  if (o == Outcome::Pending || (o == Outcome::Opened && toTheEnd)) return Outcome::GaveUp;
  return o;
}

void ScanAhead::work(const std::stop_token& stop) {
  const ReaderBreaks breaks(breaks_, stop);
  text::TextFile reader;  // its buffer is taken at the first open and kept to the end
  reader.readInChunksOf(text::StretchReaders::READER_CHUNK);
  reader.watchBreaks(&breaks);
  const auto publish = [this](std::size_t i, Outcome o) {
    {
      const std::lock_guard lock(mutex_);
      outcomes_[i] = o;
    }
    changed_.notify_all();
  };
  const base::FileError stopped = base::FileError::stopped();
  while (!breaks.breakPending()) {
    std::size_t i = 0;
    {
      const std::lock_guard lock(mutex_);
      if (next_ == paths_.size()) return;
      i = next_++;
    }
    if (const base::FileError error = reader.open(paths_[i]); error.failed()) {
      if (error == stopped) break;
      publish(i, Outcome::Missing);  // passed over, as in the viewer's own search
      continue;
    }
    publish(i, Outcome::Opened);
    // A failed read ends the chapter's text there, as it does in the viewer: not told.
    std::unique_lock<std::mutex> split;
    if (stretches_.splits(reader, 0)) split = std::unique_lock(stretchesTaken_, std::try_to_lock);
    const std::optional<bool> holds = chapterHolds(reader, matcher_, {library_, &breaks},
                                                   split.owns_lock() ? &stretches_ : nullptr);
    split = {};
    reader.close();
    if (!holds) break;
    publish(i, *holds ? Outcome::Holds : Outcome::HoldsNot);
  }
  {
    const std::lock_guard lock(mutex_);
    gaveUp_ = true;
  }
  changed_.notify_all();
}

}  // namespace quire::viewer
