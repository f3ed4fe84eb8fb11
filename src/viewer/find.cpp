#include "viewer/find.h"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/cp437.h"
#include "book/book_config.h"
#include "text/codec.h"
#include "toolkit/toolkit.h"
#include "viewer/line_window.h"
#include "viewer/styled_line.h"
#include "viewer/viewer.h"

namespace quire::viewer {

namespace {
using namespace toolkit;

constexpr std::string_view QUESTION = "          What are you looking for?          ";
constexpr std::string_view NOTHING_FOUND =
    "     Nothing found.                               Press any key to continue.";
constexpr std::string_view NO_PHRASE = "No phrase to find yet: [S] or [/] asks for one.";
constexpr int PROMPT_COLUMN = 9;
constexpr int BLINK = 128;
constexpr int CONTEXT_ABOVE = 10;

constexpr std::uint8_t folded(std::uint8_t c) {
  return upperCased(c);
}

#if defined(__SSE2__)
// Where one 16-byte piece of a line holds c in either case: a bit a place.
inline std::uint64_t piecePositions(__m128i piece, __m128i exact, __m128i lower) {
  const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(piece, exact), _mm_cmpeq_epi8(piece, lower));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(hit));
}
#endif

}  // namespace

PhraseMatcher::PhraseMatcher(std::span<const std::uint8_t> phrase)
    : length_(std::min(phrase.size(), LINE_PLACE)) {
  for (std::size_t i = 0; i < length_; ++i) folded_[i] = folded(phrase[i]);
  // Typographic dashes and quotes show as ASCII ones, and nothing but ASCII is ASCII.
  std::array<bool, 256> fromAbove{};
  for (std::size_t i = 128; i < 256; ++i) fromAbove[i] = true;
  for (char32_t ch = 128; ch < base::CELLS_END; ++ch) fromAbove[base::unicodeToCell(ch)] = true;
  for (std::size_t i = 0; i < length_; ++i) {
    const std::uint8_t c = folded_[i];
    if (fromAbove[c] || fromAbove[c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c]) {
      utf8BytesTell_ = false;
    }
  }
  if (length_ == 0) return;
  const auto bothCases = [](std::uint8_t c, std::array<std::uint8_t, 2>& cases) {
    cases = {c, (c >= 'A' && c <= 'Z') ? static_cast<std::uint8_t>(c + ('a' - 'A')) : c};
  };
  bothCases(folded_[0], first_);
  bothCases(folded_[length_ - 1], last_);
}

bool PhraseMatcher::matchesAt(const std::uint8_t* line, std::size_t at) const {
  for (std::size_t j = 0; j < length_; ++j) {
    if (folded(line[at + j]) != folded_[j]) return false;
  }
  return true;
}

bool PhraseMatcher::matches(std::span<const std::uint8_t, LINE_PLACE> place,
                            std::size_t length) const {
  if (length_ == 0) return length > 0;
  // Where the phrase may start; none when the line is shorter (or empty).
  const auto starts = static_cast<std::ptrdiff_t>(std::min(length, LINE_PLACE)) -
                      static_cast<std::ptrdiff_t>(length_) + 1;
#if defined(__SSE2__)
  // Candidates hold the phrase's first and last characters in their places; the rest is checked
  // at the few that remain. No branch depends on the line until a candidate is found.
  static_assert(LINE_PLACE == 80);
  const std::uint8_t* line = place.data();
  const __m128i first = _mm_set1_epi8(static_cast<char>(first_[0]));
  const __m128i firstLower = _mm_set1_epi8(static_cast<char>(first_[1]));
  const __m128i last = _mm_set1_epi8(static_cast<char>(last_[0]));
  const __m128i lastLower = _mm_set1_epi8(static_cast<char>(last_[1]));
  std::uint64_t firstLow = 0, lastLow = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 16 * i));
    firstLow |= piecePositions(piece, first, firstLower) << (16 * i);
    lastLow |= piecePositions(piece, last, lastLower) << (16 * i);
  }
  const __m128i piece = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 64));
  const std::uint64_t firstHigh = piecePositions(piece, first, firstLower);
  const std::uint64_t lastHigh = piecePositions(piece, last, lastLower);
  // The last character's places moved back onto the first's.
  const std::size_t shift = length_ - 1;
  std::uint64_t low = 0, high = 0;
  if (shift == 0) {
    low = lastLow;
    high = lastHigh;
  } else if (shift < 64) {
    low = (lastLow >> shift) | (lastHigh << (64 - shift));
    high = lastHigh >> shift;
  } else {
    low = lastHigh >> (shift - 64);
  }
  const std::uint64_t all = ~std::uint64_t{0};
  const std::ptrdiff_t startsHigh = starts - 64;
  low &= firstLow & (starts >= 64 ? all : starts <= 0 ? 0 : ~(all << starts));
  high &= firstHigh & (startsHigh <= 0 ? 0 : ~(all << startsHigh));
  for (; low != 0; low &= low - 1) {
    if (matchesAt(line, static_cast<std::size_t>(__builtin_ctzll(low)))) return true;
  }
  for (; high != 0; high &= high - 1) {
    if (matchesAt(line, 64 + static_cast<std::size_t>(__builtin_ctzll(high)))) return true;
  }
  return false;
#else
  for (std::ptrdiff_t at = 0; at < starts; ++at) {
    if (matchesAt(place.data(), static_cast<std::size_t>(at))) return true;
  }
  return false;
#endif
}

bool PhraseMatcher::matchesLine(std::span<const std::uint8_t> line) const {
  if (length_ == 0) return !line.empty();
  if (line.size() < length_) return false;
  const std::size_t starts = line.size() - length_ + 1;
#if defined(__SSE2__)
  // 16 places at a time, as in matches: the first and last characters first. The last piece
  // ends where the places do, over some of the one before, so that no place is left over.
  if (starts >= 16) {
    const __m128i first = _mm_set1_epi8(static_cast<char>(first_[0]));
    const __m128i firstLower = _mm_set1_epi8(static_cast<char>(first_[1]));
    const __m128i last = _mm_set1_epi8(static_cast<char>(last_[0]));
    const __m128i lastLower = _mm_set1_epi8(static_cast<char>(last_[1]));
    const auto load = [&](std::size_t from) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + from));
    };
    for (std::size_t at = 0;; at += 16) {
      at = std::min(at, starts - 16);
      std::uint64_t candidates = piecePositions(load(at), first, firstLower) &
                                 piecePositions(load(at + length_ - 1), last, lastLower);
      for (; candidates != 0; candidates &= candidates - 1) {
        if (matchesAt(line.data(), at + static_cast<std::size_t>(__builtin_ctzll(candidates)))) {
          return true;
        }
      }
      if (at == starts - 16) return false;
    }
  }
#endif
  for (std::size_t at = 0; at < starts; ++at) {
    if (matchesAt(line.data(), at)) return true;
  }
  return false;
}

namespace {
// Whether the byte at `at` opens a C1 control in UTF-8 (C2 80 to C2 9F).
bool opensC1(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] == 0xC2 && at + 1 < bytes.size() && bytes[at + 1] >= 0x80 &&
         bytes[at + 1] <= 0x9F;
}

// Whether a line's bytes hold a code the styler drops or turns into other cells, or which ends
// the cells of one character and starts the next's elsewhere: a control code (escapes, overstrike,
// tabs) or, in UTF-8, a C1 control.
bool holdsStylerCodes(std::span<const std::uint8_t> bytes, bool utf8) {
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] < ' ' || (utf8 && opensC1(bytes, at))) return true;
  }
  return false;
}
}  // namespace

bool PhraseMatcher::mayMatchStyled(std::span<const std::uint8_t> place, std::size_t length,
                                   bool utf8) const {
  // Otherwise every cell the phrase can match is the very byte it came from, in the same order,
  // nothing between: the cells hold it only where the bytes do.
  if (utf8 && !utf8BytesTell_) return true;
  const std::span<const std::uint8_t> line = place.first(std::min(length, place.size()));
#if defined(__SSE2__)
  // Most lines: one pass, 16 bytes at a time, for the codes and the phrase's first and last
  // characters together.
  if (length_ > 0 && place.size() >= length + BYTES_PAST) {
    const __m128i highestControl = _mm_set1_epi8(31);
    const __m128i c1Lead = _mm_set1_epi8(static_cast<char>(0xC2));
    const __m128i first = _mm_set1_epi8(static_cast<char>(first_[0]));
    const __m128i firstLower = _mm_set1_epi8(static_cast<char>(first_[1]));
    const __m128i last = _mm_set1_epi8(static_cast<char>(last_[0]));
    const __m128i lastLower = _mm_set1_epi8(static_cast<char>(last_[1]));
    const auto load = [&](std::size_t from) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(place.data() + from));
    };
    // The first n of a piece's 16 places.
    const auto firstOf = [](std::size_t n) -> std::uint32_t {
      return n >= 16 ? 0xFFFF : (1U << n) - 1;
    };
    const std::size_t starts = length >= length_ ? length - length_ + 1 : 0;
    const __m128i none = _mm_setzero_si128();
    for (std::size_t at = 0; at < length; at += 16) {
      const __m128i piece = load(at);
      const __m128i codes = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(piece, highestControl), piece),
                                         utf8 ? _mm_cmpeq_epi8(piece, c1Lead) : none);
      // The phrase's last character where it would end, for the places it may start at.
      const __m128i ends = at < starts ? load(at + length_ - 1) : none;
      const __m128i hits = _mm_and_si128(
          _mm_or_si128(_mm_cmpeq_epi8(piece, first), _mm_cmpeq_epi8(piece, firstLower)),
          _mm_or_si128(_mm_cmpeq_epi8(ends, last), _mm_cmpeq_epi8(ends, lastLower)));
      // Most pieces hold neither: one test. Past the line (its end among them) is sorted out here.
      if (_mm_movemask_epi8(_mm_or_si128(codes, hits)) == 0) continue;
      for (auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(codes)) & firstOf(length - at);
           bits != 0; bits &= bits - 1) {
        const std::size_t i = at + static_cast<std::size_t>(__builtin_ctz(bits));
        if (line[i] < ' ' || opensC1(line, i)) return true;
      }
      for (auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(hits)) &
                       (at < starts ? firstOf(starts - at) : 0);
           bits != 0; bits &= bits - 1) {
        if (matchesAt(place.data(), at + static_cast<std::size_t>(__builtin_ctz(bits))))
          return true;
      }
    }
    return false;
  }
#endif
  return holdsStylerCodes(line, utf8) || matchesLine(line);
}

void Finder::askSearchPhrase() {
  toolkit_.messages.set(1, QUESTION);
  toolkit_.boxes.askText(-1, 1);
  for (std::uint8_t& c : toolkit_.input.answer.mutableBytes()) c = folded(c);
  if (!toolkit_.input.answer.empty()) lastPhrase_ = toolkit_.input.answer.view();
}

void Finder::findInChapter() {
  askSearchPhrase();
  window_.showLoadingStatus();
  findNext();
  toolkit_.input.flushInput();
}

void Finder::findNext() {
  if (!window_.hasSlots()) return;
  const PhraseMatcher matcher(toolkit_.input.answer.bytes());
  const text::LineNumber savedLine = window_.currentLine();
  window_.loadFromStart();
  // A window that ends where a pipe has come so far: the rest is read first, as End reads it.
  if (window_.inputSource() >= 0) (void)window_.readInputToEnd();
  window_.landOn(1);
  scanDown(matcher, savedLine);
}

bool Finder::lineMatches(const PhraseMatcher& matcher, int k) const {
  // A line of Linux text wraps: the whole of it counts, not a slot's 79 cells.
  if (window_.linuxText()) return matcher.matchesLine(window_.lineCells(k));
  const Slot& line = window_.slot(k);
  return matcher.matches(line.storage(), line.size());
}

void Finder::scanDown(const PhraseMatcher& matcher, text::LineNumber savedLine) {
  // The slot bound only matters if the window's flags ever disagree: never read past it.
  while (window_.currentSlot() <= window_.lastSlot() &&
         window_.currentSlot() <= LINE_WINDOW_SLOTS) {
    if (lineMatches(matcher, window_.currentSlot()) && showMatch(window_.currentSlot())) return;
    window_.moveBy(1);
    if (window_.slideForwardDue()) readOn(matcher);
  }
  endScan(savedLine);
}

void Finder::scanUp(const PhraseMatcher& matcher, text::LineNumber savedLine) {
  for (;;) {
    if (window_.hasEarlierLines() && window_.slideBackDue()) {
      // Slide after slide back through a long chapter: a break stops them between windows.
      toolkit_.console.checkBreak();
      window_.slideBack();
    }
    if (window_.currentSlot() < 1) break;
    if (lineMatches(matcher, window_.currentSlot()) && showMatch(window_.currentSlot())) return;
    window_.moveBy(-1);
  }
  endScan(savedLine);
}

void Finder::findAgain(bool forward) {
  if (!window_.hasSlots()) return;
  if (lastPhrase_.empty()) {
    window_.showNotice(NO_PHRASE);
    return;
  }
  toolkit_.input.answer = lastPhrase_.view();
  const PhraseMatcher matcher(lastPhrase_.bytes());
  const text::LineNumber savedLine = window_.currentLine();
  const int bottom = window_.currentSlot();
  const int top = std::max(window_.pageTopSlot(), 1);
  const text::LineNumber topLine = savedLine - (bottom - top);
  int from = top;
  if (stoppedAt_ >= topLine && stoppedAt_ <= savedLine) {
    from = top + static_cast<int>(stoppedAt_ - topLine) + (forward ? 1 : -1);
  } else if (!forward) {
    from = top - 1;
  }
  window_.showLoadingStatus();
  window_.landOn(from);
  if (forward) {
    if (window_.slideForwardDue()) readOn(matcher);
    scanDown(matcher, savedLine);
  } else {
    scanUp(matcher, savedLine);
  }
  toolkit_.input.flushInput();
}

void Finder::readOn(const PhraseMatcher& matcher) {
  if (!window_.hasLaterLines()) return;
  if (!inStretches_ || !readOnInStretches(matcher)) window_.slideForward();
}

namespace {
// Where every so many of a stretch's lines start, the spacing doubled whenever the places are
// full: fixed memory whatever the stretch, and any line start a short skip from one of them.
class LinePlaces {
 public:
  // An even share of the index's room: all the stretches' places fit in it.
  void reserve(std::size_t capacity) {
    capacity_ = std::max<std::size_t>(capacity & ~std::size_t{1}, 2);
    places_.reserve(capacity_);
  }
  // Line j of the stretch (from 0) starts at `at`; lines come in order. Asked of every line, so
  // the test of most is all that is sure to be inlined.
  void note(text::LineNumber j, std::uint64_t at) {
    if ((j & (spacing_ - 1)) == 0) keep(j, at);
  }
  // The last noted line at or before j, and where it starts (the stretch's first line is noted
  // before it is read).
  [[nodiscard]] std::pair<text::LineNumber, std::uint64_t> before(text::LineNumber j) const {
    const auto i = std::min(static_cast<std::size_t>(j / spacing_), places_.size() - 1);
    return {static_cast<text::LineNumber>(i) * spacing_, places_[i]};
  }
  [[nodiscard]] std::size_t size() const { return places_.size(); }
  [[nodiscard]] text::LineNumber spacing() const { return spacing_; }
  [[nodiscard]] std::uint64_t at(std::size_t i) const { return places_[i]; }

 private:
  void keep(text::LineNumber j, std::uint64_t at) {
    if (places_.size() == capacity_) {
      for (std::size_t i = 0; i < capacity_ / 2; ++i) places_[i] = places_[2 * i];
      places_.resize(capacity_ / 2);
      spacing_ *= 2;
      if ((j & (spacing_ - 1)) != 0) return;
    }
    places_.push_back(at);
  }

  std::size_t capacity_ = 2;
  std::vector<std::uint64_t> places_;
  text::LineNumber spacing_ = 1;
};

// What one stretch of the chapter past the window held. A cache line each: every reader counts
// its lines in its own, rather than taking the line from the others at every count.
struct alignas(64) StretchFound {
  text::LineNumber lines = 0;  // read, up to its first match
  text::LineNumber match = 0;  // that match's line in the stretch, from 1; 0: none
  LinePlaces places;
};
constexpr std::size_t NO_STRETCH = ~std::size_t{0};

}  // namespace

bool Finder::readOnInStretches(const PhraseMatcher& matcher) {
  // The lines still in the window come first, as the slide would keep them.
  for (int k = window_.currentSlot(); k <= LINE_WINDOW_SLOTS; ++k) {
    if (!lineMatches(matcher, k)) continue;
    const int ahead = k - window_.currentSlot();
    window_.slideForward();
    window_.moveBy(ahead);
    return true;
  }
  // From a pipe, what has come when it ends or Esc stops the reading is searched.
  (void)window_.readInputToEnd();
  text::StretchReaders& stretches = window_.stretchReaders();
  text::TextFile& file = window_.chapterFile();
  const bool scrambled = window_.scrambled();
  const std::uint64_t from = file.tell();
  const text::LineNumber base = window_.linesConsumed() + 1;  // where `from` is

  // Each stretch's lines, up to its first match, read as the window reads them.
  std::vector<StretchFound> found(stretches.count());
  for (StretchFound& f : found) f.places.reserve(text::LineIndex::CAPACITY / found.size());
  std::atomic<std::size_t> matchedFirst = NO_STRETCH;  // later stretches may stop
  const auto matchedAt = [&](std::size_t i, StretchFound& f) {
    f.match = f.lines;
    std::size_t known = matchedFirst.load();
    while (i < known && !matchedFirst.compare_exchange_weak(known, i)) {
    }
  };
  const auto look = [&](std::size_t i, text::TextFile& reader, std::uint64_t end) {
    StretchFound& f = found[i];
    std::array<std::uint8_t, PhraseMatcher::LINE_PLACE> line{};
    while (reader.tell() < end && !reader.eof()) {
      f.places.note(f.lines, reader.tell());
      std::size_t length = reader.readLine(std::span(line));
      if (length >= static_cast<std::size_t>(SLOT_CHARS)) length = MAX_LINE_CHARS;
      if (scrambled) text::decodeLine(std::span(line.data(), length));
      ++f.lines;
      if (matcher.matches(line, length)) return matchedAt(i, f);
      if ((f.lines & 1023) == 0 && matchedFirst.load(std::memory_order_relaxed) < i) return;
    }
  };
  // Linux text: each line whole and styled, as the window holds it.
  const bool utf8 = file.encoding() != text::TextEncoding::Cp437;
  const auto lookStyled = [&](std::size_t i, text::TextFile& reader, std::uint64_t end) {
    StretchFound& f = found[i];
    StyledLineReader styled(utf8);
    while (reader.tell() < end && !reader.eof()) {
      f.places.note(f.lines, reader.tell());
      ++f.lines;
      if (styled.readMatches(reader, matcher)) return matchedAt(i, f);
      if ((f.lines & 1023) == 0 && matchedFirst.load(std::memory_order_relaxed) < i) return;
    }
  };
  const text::StretchReaders::Scan scan = window_.linuxText()
                                              ? text::StretchReaders::Scan(lookStyled)
                                              : text::StretchReaders::Scan(look);
  const std::size_t counted = stretches.scan(file, from, scan, &toolkit_.console);
  if (counted == 0) return false;
  text::LineNumber match = 0;
  std::size_t holder = NO_STRETCH;
  std::vector<text::LineNumber> startLine(counted);
  for (std::size_t i = 0; i < counted; ++i) {
    startLine[i] = i == 0 ? base : startLine[i - 1] + found[i - 1].lines;
    if (found[i].match > 0) {
      match = startLine[i] + found[i].match - 1;
      holder = i;
      break;
    }
  }
  if (holder == NO_STRETCH) {
    // Nothing further: slide after slide would end with the chapter's end in the window.
    window_.slideToEnd();
    window_.landOn(window_.lastSlot() + 1);
    return true;
  }
  // Where a line past the window starts: a short step from a place its stretch noted. The
  // chapter file is moved; 0 when the text ends first.
  const auto startOf = [&](text::LineNumber g) -> std::uint64_t {
    std::size_t i = holder;
    while (i > 0 && startLine[i] > g) --i;
    const auto [noted, at] = found[i].places.before(g - startLine[i]);
    const auto count = static_cast<std::uint64_t>(g - startLine[i] - noted);
    file.seek(at);
    if (file.skipLines(~std::uint64_t{0}, count) != count || file.eof()) return 0;
    return file.tell();
  };
  // What the stretches learnt of where the lines up to the match start, for the index.
  std::vector<text::LineIndex::Place> learnt;
  for (std::size_t i = 0; i <= holder; ++i) {
    const LinePlaces& places = found[i].places;
    for (std::size_t j = 0; j < places.size(); ++j) {
      learnt.push_back(
          {startLine[i] + static_cast<text::LineNumber>(j) * places.spacing(), places.at(j)});
    }
  }
  // False when the file was cut short meanwhile: the slides are then made one by one.
  return window_.slideOnTo(match, startOf, learnt);
}

Finder::MatchPage Finder::matchPage(int m) const {
  const int matchRows = window_.rowsOf(m);
  const int last = std::min(window_.lastSlot(), LINE_WINDOW_SLOTS);
  // Ten lines above, as far as the match's rows leave room: a top line may show only its last.
  int above = 0;
  for (int k = m - 1; k >= std::max(m - CONTEXT_ABOVE, 1); --k) above += window_.rowsOf(k);
  above = std::min(above, PAGE_ROWS - matchRows);
  // Below, the lines that fit whole. A line that does not leaves its rows to the lines above, as
  // the page has them once the last line shown is its bottom.
  int below = 0;
  int after = m;
  while (after < last && above + matchRows + below + window_.rowsOf(after + 1) <= PAGE_ROWS) {
    below += window_.rowsOf(++after);
  }
  if (after < last) above = PAGE_ROWS - matchRows - below;
  MatchPage page{m, 0, after};
  int rows = 0;
  while (rows < above && page.first > 1) rows += window_.rowsOf(--page.first);
  page.firstRow = std::max(rows - above, 0);
  return page;
}

void Finder::writeMatchLine(int m) {
  Console& console = toolkit_.console;
  if (!window_.linuxText()) {
    window_.writeSlot(m);
    console.newLine();
    return;
  }
  // In the highlight alone, whatever the line's own colours, as a match always shows.
  const std::span<const std::uint8_t> cells = window_.lineCells(m);
  const int rows = window_.rowsOf(m);
  for (int row = 0; row < rows; ++row) {
    const std::size_t from =
        std::min(cells.size(), static_cast<std::size_t>(row) * text::WRAP_COLUMNS);
    console.writeGlyphs(cells.subspan(from, std::min(cells.size() - from, text::WRAP_COLUMNS)));
    if (row + 1 < rows) console.putCell(SLOT_CHARS, console.cursorRow(), GOES_ON_MARK);
    console.newLine();
  }
}

bool Finder::showMatch(int m) {
  Console& console = toolkit_.console;
  const ColourScheme& colours = toolkit_.colours;
  toolkit_.sound.foundChime();
  // The row asked on is never the one a short window leaves out; the page drawn next sets its own.
  console.setSpareRow(0);
  const MatchPage page = matchPage(m);
  console.setBackground(colours.textBg);
  console.setWindow(1, 1, 80, 25);
  console.clearWindow();
  console.setTextColour(colours.textFg);
  const auto writeRows = [&](int k, int fromRow) {
    for (int row = fromRow; row < window_.rowsOf(k); ++row) {
      window_.writeSlotRow(k, row);
      console.newLine();
    }
  };
  for (int k = page.first; k < m; ++k) writeRows(k, k == page.first ? page.firstRow : 0);
  console.setTextColour(colours.highlightFg);
  console.setBackground(colours.highlightBg);
  writeMatchLine(m);
  console.setTextColour(colours.textFg);
  console.setBackground(colours.textBg);
  for (int k = m + 1; k <= page.last; ++k) writeRows(k, 0);
  const int shownAfter = page.last - m;
  writeMatchPrompt();
  console.setTextColour(colours.textFg);
  console.setBackground(colours.textBg);
  console.setWindow(1, 1, 80, PAGE_ROWS);

  Input& input = toolkit_.input;
  (void)console.dropLateKeys();  // typed blind during a long find, they answer nothing
  input.currentKey = console.readKey();
  // Only a key answers here: a click made meanwhile is dropped, not kept for the viewer.
  if (input.mousePresent()) (void)console.mouseRead();
  if (input.currentKey == KEY_ENTER) return false;
  stoppedAt_ = window_.currentLine();
  window_.moveBy(shownAfter);
  window_.showKeysStatus();
  return true;
}

void Finder::writeMatchPrompt() {
  Console& console = toolkit_.console;
  const int fg = toolkit_.colours.highlightFg;
  console.setTextColour(fg);
  console.setBackground(toolkit_.colours.highlightBg);
  console.setWindow(1, 25, 80, 25);
  console.clearWindow();
  console.moveCursor(PROMPT_COLUMN, 1);
  struct Piece {
    std::string_view text;
    int colour;
  };
  for (const Piece& piece :
       {Piece{"Press [", fg}, Piece{"Enter", fg + BLINK}, Piece{"] to continue search. Press ", fg},
        Piece{"any other key", fg + BLINK}, Piece{" to cancel.", fg}}) {
    console.setTextColour(piece.colour);
    console.writeText(piece.text);
  }
}

void Finder::endScan(std::int64_t savedLine) {
  Console& console = toolkit_.console;
  const ColourScheme& colours = toolkit_.colours;
  console.setSpareRow(0);
  console.clearWindow();
  console.setWindow(1, 25, 80, 25);
  console.setTextColour(colours.highlightFg);
  console.setBackground(colours.highlightBg);
  console.clearWindow();
  toolkit_.sound.fallingSweep();
  console.writeText(NOTHING_FOUND);
  toolkit_.input.waitForKey();
  window_.showKeysStatus();
  // Set around the seek so that its load keeps the line being restored.
  window_.setCurrentLine(savedLine);
  book_.resumePending = true;
  viewer_.seekToLine(false);
  book_.resumePending = false;
  viewer_.redrawPage();
}

}  // namespace quire::viewer
