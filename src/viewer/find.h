#pragma once
// Finding a phrase in the open chapter, the matches shown one by one in context.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/bounded_string.h"
#include "text/line_index.h"

namespace quire::toolkit {
class Toolkit;
}
namespace quire::book {
struct BookConfig;
}

namespace quire::viewer {

class LineWindow;
class Viewer;

// A phrase as the find commands compare it: letters a-z count as A-Z, every other code only as
// itself. Folded once; a line is then tested without being copied.
class PhraseMatcher {
 public:
  // Lines are looked at in a place of this many bytes; only their first `length` count.
  static constexpr std::size_t LINE_PLACE = 80;

  explicit PhraseMatcher(std::span<const std::uint8_t> phrase);

  // Whether the phrase occurs in the line. An empty line never matches; an empty phrase matches
  // every other line. Bytes of the place beyond `length` are read but never count.
  [[nodiscard]] bool matches(std::span<const std::uint8_t, LINE_PLACE> place,
                             std::size_t length) const;
  // The same for a line of any length (Linux text, which wraps), held in `line` alone.
  [[nodiscard]] bool matchesLine(std::span<const std::uint8_t> line) const;
  // Whether a line of Linux text, its first `length` bytes of `place` (UTF-8 ones when `utf8`),
  // may hold the phrase once styled: false only when its cells surely cannot, so that most lines
  // are never styled. A place with BYTES_PAST bytes beyond the line is read in fewer steps; those
  // bytes never count.
  static constexpr std::size_t BYTES_PAST = 16;
  [[nodiscard]] bool mayMatchStyled(std::span<const std::uint8_t> place, std::size_t length,
                                    bool utf8) const;

 private:
  [[nodiscard]] bool matchesAt(const std::uint8_t* line, std::size_t at) const;
  std::array<std::uint8_t, LINE_PLACE> folded_{};
  std::size_t length_ = 0;
  // The phrase's first and last characters as a line may hold them.
  std::array<std::uint8_t, 2> first_{};
  std::array<std::uint8_t, 2> last_{};
  // No character above ASCII decodes to a cell of the phrase: a UTF-8 line's cells can hold it
  // only where its bytes do.
  bool utf8BytesTell_ = true;
};

class Finder {
 public:
  Finder(Viewer& viewer, toolkit::Toolkit& toolkit, LineWindow& window, book::BookConfig& book)
      : viewer_(viewer), toolkit_(toolkit), window_(window), book_(book) {}

  // The viewer's S command.
  void findInChapter();
  // Asks for the phrase and leaves it upper-cased in answer.
  void askSearchPhrase();
  // Scans the open chapter from its first line for the phrase in answer, showing each match,
  // until the reader stops at one or nothing further matches.
  void findNext();
  // n and N: the next match of the last phrase asked for below the page shown, or the one before
  // it above, shown as findNext shows them (Enter goes on the same way). From the match the
  // reader last stopped at while it is on the page, else from the page's top line.
  void findAgain(bool forward);
  // The chapter changed: no match of it is on the page.
  void forgetMatch() { stoppedAt_ = 0; }

  // For tests: the chapter past the window read window by window, as slide after slide reads it
  // (which the stretches' result is held against).
  void slideOnly() { inStretches_ = false; }

 private:
  // Past slot 375 with lines still to come: the sequential scan's slide, or the rest of the
  // chapter read in stretches on every core, which leaves the window as slide after slide would
  // have at the next match (currentSlot on it) or at the end (currentSlot past lastSlot).
  void readOn(const PhraseMatcher& matcher);
  bool readOnInStretches(const PhraseMatcher& matcher);
  // Whether slot k's line holds the phrase.
  [[nodiscard]] bool lineMatches(const PhraseMatcher& matcher, int k) const;
  // What a match display of slot m shows: lines first to last, the first from its row firstRow
  // (from 0), the match's rows all on the page.
  struct MatchPage {
    int first;
    int firstRow;
    int last;
  };
  [[nodiscard]] MatchPage matchPage(int m) const;
  // Slot m's line at the cursor in the colours set, each of its rows ended.
  void writeMatchLine(int m);
  // Shows the line in slot m in context and waits for a key; true when the reader stops there.
  bool showMatch(int m);
  void writeMatchPrompt();
  // Nothing (further) matched: says so and goes back to the line held before the scan.
  void endScan(std::int64_t savedLine);  // a LineNumber
  // From the page's bottom on currentSlot, and lines up from there, until a match stops the
  // reader or the scan ends.
  void scanDown(const PhraseMatcher& matcher, text::LineNumber savedLine);
  void scanUp(const PhraseMatcher& matcher, text::LineNumber savedLine);

  Viewer& viewer_;
  toolkit::Toolkit& toolkit_;
  LineWindow& window_;
  book::BookConfig& book_;
  bool inStretches_ = true;
  base::BoundedString<76> lastPhrase_;  // upper-cased; empty until a phrase is given
  text::LineNumber stoppedAt_ = 0;      // the line of the match the reader stopped at; 0: none
};

}  // namespace quire::viewer
