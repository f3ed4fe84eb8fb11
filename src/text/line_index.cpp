#include "text/line_index.h"

#include <sys/stat.h>

#include <algorithm>

namespace quire::text {

void LineIndex::keep(Place place) {
  if (!places_) places_ = std::make_unique_for_overwrite<Place[]>(CAPACITY);
  if (count_ >= limit_) {
    for (std::size_t i = 0; i < limit_ / 2; ++i) places_[i] = places_[2 * i];
    count_ = limit_ / 2;
    stride_ *= 2;
    next_ = places_[count_ - 1].line + stride_;
    // The line just offered falls between the kept ones when the new stride skips it.
    if (place.line < next_) return;
  }
  places_[count_++] = place;
  next_ = place.line + stride_;
}

LineIndex::Place LineIndex::nearest(LineNumber line) const {
  if (count_ == 0) return {};
  const Place* first = places_.get();
  const Place* after = std::upper_bound(first, first + count_, line,
                                        [](LineNumber l, const Place& p) { return l < p.line; });
  return after == first ? Place{} : *(after - 1);
}

ChapterRecord& ChapterIndexes::forFile(const text::TextFile& file) {
  ++uses_;
  struct stat st {};
  Key key;
  if (file.descriptor() >= 0 && ::fstat(file.descriptor(), &st) == 0) {
    key = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
           static_cast<std::int64_t>(st.st_size),
           static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
  }
  // The same file changed, a file not seen, or one that cannot be asked: a fresh record, where
  // the same file's was or else in place of the oldest.
  Kept* chosen = nullptr;
  for (Kept& k : kept_) {
    if (key.size >= 0 && k.key.device == key.device && k.key.inode == key.inode) chosen = &k;
  }
  if (chosen != nullptr && chosen->key == key) {
    chosen->usedAt = uses_;
    return chosen->record;
  }
  if (chosen == nullptr) {
    chosen = &*std::min_element(kept_.begin(), kept_.end(),
                                [](const Kept& a, const Kept& b) { return a.usedAt < b.usedAt; });
  }
  chosen->key = key;
  chosen->usedAt = uses_;
  chosen->record.clear();
  chosen->record.index.limit(limit_);
  return chosen->record;
}

void ChapterIndexes::limit(std::size_t entries) {
  limit_ = entries;
  for (Kept& k : kept_) k.record.index.limit(entries);
}

}  // namespace quire::text
