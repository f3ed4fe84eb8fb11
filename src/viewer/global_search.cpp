#include "viewer/global_search.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "programs/dos_names.h"
#include "text/codec.h"
#include "text/linux_text.h"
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

// The rest of a chapter of Linux text, read as bytes from where the file stands, holds the phrase
// in a whole styled line.
bool styledLinesHold(text::TextFile& file, const PhraseMatcher& matcher, bool utf8) {
  StyledLineReader styled(utf8);
  while (!file.eof()) {
    if (matcher.matchesLine(styled.read(file))) {
      (void)file.skipLines(~std::uint64_t{0}, ~std::uint64_t{0});  // read to the end all the same
      return true;
    }
  }
  return false;
}
}  // namespace

bool fileHolds(text::TextFile& file, const PhraseMatcher& matcher) {
  std::array<std::uint8_t, PhraseMatcher::LINE_PLACE> line{};
  bool firstLine = true;
  bool scrambled = false;
  bool found = false;
  while (!file.eof()) {
    std::size_t length = file.readLine(std::span(line));
    // A line of 80 or more keeps 79, as the window keeps it.
    if (length >= static_cast<std::size_t>(SLOT_CHARS)) length = MAX_LINE_CHARS;
    if (firstLine) {
      firstLine = false;
      if (std::string_view(reinterpret_cast<const char*>(line.data()), length) ==
          text::SCRAMBLE_MARKER) {
        scrambled = true;
        file.readAsBytes();
        continue;
      }
      // Otherwise the first line tells whether the chapter is Linux text, as the window tells.
      const bool utf8 = file.encoding() != text::TextEncoding::Cp437;
      if (text::readsAsLinuxText(utf8, file.lastLineEnd() == "\n", false)) {
        file.readAsBytes();
        file.rewind();
        return styledLinesHold(file, matcher, utf8);
      }
    }
    if (found) continue;  // read to the end all the same
    if (scrambled) text::decodeLine(std::span(line.data(), length));
    found = matcher.matches(line, length);
  }
  return found;
}

std::optional<bool> chapterHolds(text::TextFile& file, const PhraseMatcher& matcher,
                                 const Unpacking& unpacking) {
  if (const base::Compression compression = compressionOfFile(file);
      compression != base::Compression::None) {
    return compressedHolds(file, compression, matcher, unpacking);
  }
  const bool holds = fileHolds(file, matcher);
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
