#include "viewer/global_search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "programs/dos_names.h"
#include "text/codec.h"
#include "text/linux_text.h"
#include "text/stretch_readers.h"
#include "toolkit/toolkit.h"
#include "viewer/scan_ahead.h"
#include "viewer/styled_line.h"
#include "viewer/viewer.h"

namespace quire::viewer {

namespace {
using namespace toolkit;

base::BoundedString<35> withoutLeadingBlanks(std::string_view title) {
  const std::size_t first = title.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view{} : title.substr(first);
}

// How a chapter's lines are matched once its first line has told.
enum class Form : std::uint8_t { Plain, Scrambled, Styled };

// Reads lines from where `reader` stands while reader.tell() < end and the text goes on, until
// one holds the phrase (true) or `enough` says that the rest no longer counts.
template <typename Enough>
bool linesHold(text::TextFile& reader, std::uint64_t end, const PhraseMatcher& matcher, Form form,
               bool utf8, Enough enough) {
  std::array<std::uint8_t, PhraseMatcher::LINE_PLACE> line{};
  std::optional<StyledLineReader> styled;
  if (form == Form::Styled) styled.emplace(utf8);
  for (std::uint64_t lines = 1; reader.tell() < end && !reader.eof(); ++lines) {
    if (styled) {
      if (styled->readMatches(reader, matcher)) return true;
    } else {
      std::size_t length = reader.readLine(std::span(line));
      // A line of 80 or more keeps 79, as the window keeps it.
      if (length >= static_cast<std::size_t>(SLOT_CHARS)) length = MAX_LINE_CHARS;
      if (form == Form::Scrambled) text::decodeLine(std::span(line.data(), length));
      if (matcher.matches(line, length)) return true;
    }
    if ((lines & 1023) == 0 && enough()) return false;
  }
  return false;
}

// The rest of the chapter from where the file stands, read to its end as one reader would.
bool restHolds(text::TextFile& file, const PhraseMatcher& matcher, Form form, bool utf8) {
  const bool holds = linesHold(file, ~std::uint64_t{0}, matcher, form, utf8, [] { return false; });
  if (holds)
    (void)file.skipLines(~std::uint64_t{0}, ~std::uint64_t{0});  // read to the end all the same
  return holds;
}

// The same split over the stretch readers, each of which stops once an earlier stretch has
// matched; nullopt when a break stopped them.
std::optional<bool> restHoldsInStretches(text::TextFile& file, const PhraseMatcher& matcher,
                                         Form form, bool utf8, text::StretchReaders& stretches,
                                         const base::BreakCheck* breaks) {
  constexpr std::size_t NONE = ~std::size_t{0};
  std::atomic<std::size_t> firstMatch = NONE;
  std::array<bool, text::StretchReaders::MAX_READERS> matched{};
  const auto scan = [&](std::size_t i, text::TextFile& reader, std::uint64_t end) {
    const auto enough = [&] { return firstMatch.load(std::memory_order_relaxed) < i; };
    if (!linesHold(reader, end, matcher, form, utf8, enough)) return;
    matched[i] = true;
    std::size_t known = firstMatch.load();
    while (i < known && !firstMatch.compare_exchange_weak(known, i)) {
    }
  };
  const std::size_t counted = stretches.scan(file, file.tell(), scan, breaks);
  if (counted == 0) return std::nullopt;
  // A Ctrl-Z in an earlier stretch ends the text before a later one's match.
  return std::any_of(matched.begin(), matched.begin() + static_cast<std::ptrdiff_t>(counted),
                     [](bool m) { return m; });
}

// Reads the open file as the line window would, the rest split over `stretches` when it is long
// enough; nullopt when a break stopped them.
std::optional<bool> textHolds(text::TextFile& file, const PhraseMatcher& matcher,
                              text::StretchReaders* stretches, const base::BreakCheck* breaks) {
  std::array<std::uint8_t, PhraseMatcher::LINE_PLACE> line{};
  if (file.eof()) return false;
  std::size_t length = file.readLine(std::span(line));
  if (length >= static_cast<std::size_t>(SLOT_CHARS)) length = MAX_LINE_CHARS;
  Form form = Form::Plain;
  const bool utf8 = file.encoding() != text::TextEncoding::Cp437;
  if (std::string_view(reinterpret_cast<const char*>(line.data()), length) ==
      text::SCRAMBLE_MARKER) {
    form = Form::Scrambled;
    file.readAsBytes();
  } else if (text::readsAsLinuxText(utf8, file.lastLineEnd() == "\n", false)) {
    // The first line tells whether the chapter is Linux text, as the window tells.
    form = Form::Styled;
    file.readAsBytes();
    file.rewind();
  } else if (matcher.matches(line, length)) {
    (void)file.skipLines(~std::uint64_t{0}, ~std::uint64_t{0});  // read to the end all the same
    return true;
  }
  if (stretches != nullptr && stretches->splits(file, file.tell())) {
    return restHoldsInStretches(file, matcher, form, utf8, *stretches, breaks);
  }
  return restHolds(file, matcher, form, utf8);
}
}  // namespace

bool fileHolds(text::TextFile& file, const PhraseMatcher& matcher) {
  return textHolds(file, matcher, nullptr, nullptr).value_or(false);
}

std::optional<bool> chapterHolds(text::TextFile& file, const PhraseMatcher& matcher,
                                 const Unpacking& unpacking, text::StretchReaders* stretches) {
  if (const base::Compression compression = compressionOfFile(file);
      compression != base::Compression::None) {
    return compressedHolds(file, compression, matcher, unpacking);
  }
  const std::optional<bool> holds = textHolds(file, matcher, stretches, unpacking.breaks);
  if (file.error() == base::FileError::stopped()) return std::nullopt;
  return holds;
}

void GlobalSearch::globalSearch() {
  Input& input = toolkit_.input;
  MessageLines& messages = toolkit_.messages;
  text::TextFile& file = window_.chapterFile();
  const std::int16_t savedChapter = viewer_.currentChapter;

  viewer_.finder.askSearchPhrase();
  if (input.answer.empty()) {
    window_.showKeysStatus();
    return;
  }
  // Every dialog replaces answer; the scan gets it back from here.
  const base::BoundedString<76> phrase(input.answer.view());
  const PhraseMatcher matcher(phrase.bytes());

  // The chapters to be read, in menu order, each read ahead by another thread.
  const auto searched = [&](int entry) {
    const std::string_view name = book_.chapterFile(entry);
    return !name.empty() && !launcher_.launchIfExternal(name, false);
  };
  std::vector<std::string> paths;
  for (int entry = 1; entry <= book_.chapterCount - 1; ++entry) {
    if (!searched(entry)) continue;
    const std::string_view name = book_.chapterFile(entry);
    paths.push_back(book_.listed() ? std::string(name)
                                   : programs::resolveChapterName(name, book_.folder).path);
  }
  std::optional<ScanAhead> ahead;
  if (!paths.empty()) ahead.emplace(paths, matcher, toolkit_.console, viewer_.decompressionLibrary);
  // A chapter that cannot be opened is passed over, whatever the reason, as a missing one is.
  const auto openHere = [&file](const std::string& path) {
    return file.open(path).failed() ? ScanAhead::Outcome::Missing : ScanAhead::Outcome::Opened;
  };

  std::size_t next = 0;
  for (int entry = 1; entry <= book_.chapterCount - 1; ++entry) {
    viewer_.currentChapter = static_cast<std::int16_t>(entry);
    if (!searched(entry)) continue;
    const std::size_t at = next++;
    const std::string& path = paths[at];
    const base::BoundedString<35> title = withoutLeadingBlanks(book_.chapter(entry).title.view());
    file.close();
    ScanAhead::Outcome outcome = ahead ? ahead->opened(at) : ScanAhead::Outcome::GaveUp;
    if (outcome == ScanAhead::Outcome::GaveUp) {
      // A break stopped the readers (it ends the program here), or none could be started: the
      // rest is read here, one chapter after the other.
      toolkit_.console.checkBreak();
      ahead.reset();
      outcome = openHere(path);
    }
    if (outcome == ScanAhead::Outcome::Missing) continue;
    messages.set(1, "Searching " + title.str());
    toolkit_.boxes.openMessageBox(-1, -1);
    toolkit_.console.present();  // up while the file is read, which waits for nothing
    if (ahead) outcome = ahead->read(at);
    if (outcome == ScanAhead::Outcome::GaveUp) {
      toolkit_.console.checkBreak();
      ahead.reset();
      outcome = openHere(path);
    }
    if (outcome == ScanAhead::Outcome::Opened) {
      // Here a break ends the program: the reading is never just stopped.
      const Unpacking unpacking{viewer_.decompressionLibrary, &toolkit_.console};
      outcome = chapterHolds(file, matcher, unpacking).value_or(false)
                    ? ScanAhead::Outcome::Holds
                    : ScanAhead::Outcome::HoldsNot;
    }
    // A break during the wait ends the program as one during the reading here would.
    toolkit_.console.checkBreak();
    toolkit_.screens.popScreen();
    file.close();  // a failed read ended the chapter's text there, as in the viewer: not told
    if (outcome != ScanAhead::Outcome::Holds) continue;

    messages.set(1, "Match found in " + title.str());
    messages.set(2, "Press [S] to see, [C] to continue,");
    messages.set(3, "or [Q] to abandon search.");
    toolkit_.boxes.alertBox(-1, -1);
    const Key key = upperCased(input.currentKey);
    if (key == Key::character('Q') || key == KEY_ESC) {
      viewer_.currentChapter = savedChapter;
      toolkit_.boxes.menuSelection = savedChapter;
      window_.showKeysStatus();
      input.currentKey = KEY_ESC;
      return;
    }
    if (key == Key::character('C')) continue;
    // Gone since it was searched: nothing to show.
    if (!viewer_.openFound(path)) continue;
    window_.loadFromStart();
    input.answer = phrase;
    viewer_.finder.findNext();
  }
  window_.showKeysStatus();
  input.currentKey = KEY_ESC;
}

}  // namespace quire::viewer
