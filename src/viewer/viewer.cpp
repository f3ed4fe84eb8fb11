#include "viewer/viewer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "base/growing_file.h"
#include "programs/dos_names.h"
#include "viewer/commands.h"
#include "viewer/page_moves.h"

namespace quire::viewer {

namespace {
using namespace toolkit;

// Step codes of the pointer: beyond 20 units from the middle counts.
constexpr std::uint16_t POINTER_UP_BELOW = 80, POINTER_DOWN_ABOVE = 120;
}  // namespace

Opened Viewer::openChapter(std::string_view fileName) {
  if (fileName.empty()) {
    toolkit_.sound.risingSweep();
    toolkit_.messages.set(1, "File not listed.");
    toolkit_.messages.set(2, "Press any key...");
    toolkit_.boxes.alertBox(-1, -1);
    toolkit_.sound.fallingSweep();
    return Opened::NotListed;
  }
  // A file the reader named is opened as named, and goes by its entry's title.
  const bool listed = book_.listed();
  const std::string shownAs = listed ? chapterName() : std::string(fileName);
  if (listed ? launcher_.drawListedPicture(fileName, shownAs)
             : launcher_.launchIfExternal(fileName, true)) {
    return launcher_.startFailure().empty() ? Opened::Launched : Opened::NotStarted;
  }
  finder.forgetMatch();
  unreadableWhy_.clear();
  brokenOff_.clear();
  openError_ = window_.chapterFile().open(
      listed ? std::string(fileName) : programs::resolveChapterName(fileName, book_.folder).path);
  if (openError_.failed()) {
    toolkit_.sound.risingSweep();
    toolkit_.boxes.showCannotReadFile(shownAs, cannotReadReason(openError_), book_.configLoaded);
    return Opened::Unreadable;
  }
  switch (openDecompressed(shownAs)) {
    case Decompressed::Plain:
    case Decompressed::Opened:
      break;
    case Decompressed::Unreadable:
      return Opened::Unreadable;
    case Decompressed::Left:
      closeChapter();
      return Opened::Viewed;
  }
  window_.takeSlots();
  window_.setShowWhileLoading(true);
  window_.loadFromStart();
  if (book_.resumePending) {
    seekToLine(true);
  } else {
    viewChapter();
  }
  window_.giveBackSlots();
  return Opened::Viewed;
}

bool Viewer::openFound(const std::string& path) {
  text::TextFile& file = window_.chapterFile();
  file.close();
  file.growsWith(nullptr);
  compressed_.reset();
  if (file.open(path).failed()) return false;
  const Decompressed opened = openDecompressed(chapterName());
  return opened == Decompressed::Plain || opened == Decompressed::Opened;
}

Viewer::Decompressed Viewer::openDecompressed(std::string_view shownAs) {
  text::TextFile& file = window_.chapterFile();
  // Standard input's spool holds what it held already.
  if (file.growing() != nullptr) return Decompressed::Plain;
  std::array<char, base::MAGIC_BYTES> start{};
  const ssize_t n = ::pread(file.descriptor(), start.data(), start.size(), 0);
  const base::Compression compression =
      base::compressionOf({start.data(), n > 0 ? static_cast<std::size_t>(n) : 0});
  if (compression == base::Compression::None) return Decompressed::Plain;
  // The very file, read again from its start.
  base::UniqueFd input(::fcntl(file.descriptor(), F_DUPFD_CLOEXEC, 3));
  file.close();
  if (input.valid() && ::lseek(input.get(), 0, SEEK_SET) != 0) input.reset();
  const auto unreadable = [&](const std::string& why, const std::string& reason) {
    compressed_.reset();
    unreadableWhy_ = why;
    toolkit_.sound.risingSweep();
    toolkit_.boxes.showCannotReadFile(shownAs, reason, book_.configLoaded);
    return Decompressed::Unreadable;
  };
  if (!input.valid()) {
    openError_ = base::FileError::ofErrno(errno);
    return unreadable(openError_.why(), cannotReadReason(openError_));
  }
  compressed_ = std::make_unique<CompressedInput>(decompressionLibrary);
  if (const std::string why = compressed_->start(std::move(input), compression); !why.empty()) {
    return unreadable(why, notStartedReason(why));
  }
  base::PipeSpool& spool = compressed_->spool();
  window_.showLoadingStatus();
  if (!waitForFirstPage(toolkit_.console, spool, false)) return Decompressed::Left;
  // Nothing came before the damage: the chapter cannot be read at all.
  if (const std::string failure = compressed_->failure(); spool.size() == 0 && !failure.empty()) {
    return unreadable(damagedLine(compression, failure), damagedReason(compression, failure));
  }
  brokenOffTold_ = false;
  file.growsWith(&spool);
  openError_ = file.open(spool.path());
  if (openError_.failed()) {
    return unreadable(openError_.why(), cannotReadReason(openError_));
  }
  return Decompressed::Opened;
}

void Viewer::tellBrokenOff() {
  if (!compressed_ || brokenOffTold_ || !compressed_->spool().ended()) return;
  const std::string failure = compressed_->failure();
  if (failure.empty()) return;
  brokenOffTold_ = true;
  window_.showNotice("The rest could not be read: " + failure);
}

void Viewer::viewChapter() {
  window_.loadFromStart();
  window_.showKeysStatus();
  window_.landOnStart();
  viewerLoop();
  toolkit_.sound.fallingSweep();
}

void Viewer::seekToLine(bool enterLoop) {
  window_.setShowWhileLoading(false);
  window_.loadFromStart();
  const text::LineNumber target = window_.currentLine();
  window_.landOn(1);
  // The slides on the way at once; should a break leave them, the steps make them. A pipe still
  // coming is stepped through instead, each line read from it as it comes: a count of what it has
  // kept would stop short.
  const base::GrowingFile* input = window_.chapterFile().growing();
  if (input == nullptr || input->ended()) (void)window_.slideTowards(target);
  window_.stepTowards(target);
  // What has not come yet is waited for, the keys with it: a key stops there, Esc leaves.
  while (window_.currentLine() < target && window_.inputSource() >= 0) {
    if (toolkit_.console.keyPressed()) {
      toolkit_.input.currentKey = toolkit_.console.readKey();
      break;
    }
    if (window_.waitForKeyOrInput()) window_.stepTowards(target);
  }
  if (seekToTopLine) {
    seekToTopLine = false;
    const text::LineNumber top = target - (PAGE_ROWS - 1);
    showFromTop(window_.currentSlot() - static_cast<int>(window_.currentLine() - top));
  }
  // A place on the first page's last line is the first page.
  if (!window_.hasEarlierLines() && window_.currentSlot() == window_.startSlot()) {
    window_.landOnStart();
  }
  if (enterLoop) viewerLoop();
}

void Viewer::showFromTop(int top) {
  if (top < 1 || top > window_.currentSlot()) return;
  window_.moveBy(window_.bottomFrom(top) - window_.currentSlot());
}

void Viewer::redrawPage() {
  Console& console = toolkit_.console;
  console.clearWindow();
  if (window_.currentSlot() > window_.lastSlot()) {
    window_.moveBy(window_.lastSlot() - window_.currentSlot());
  }
  window_.drawPage();
  // A page that starts at the chapter's first line shares no row with a page before it: a window
  // one row short leaves out the status row instead.
  console.setSpareRow(window_.pageAtStart() ? terminal::SCREEN_ROWS : 0);
  toolkit_.hideCursor();
}

std::string Viewer::chapterName() const {
  std::string name;
  if (inBook() && currentChapter >= 1 && currentChapter <= book::MAX_CHAPTERS) {
    const std::string_view title = book_.chapter(currentChapter).title.view();
    const std::size_t first = title.find_first_not_of(' ');
    if (first != std::string_view::npos) name = title.substr(first);
  } else {
    name = fileShownAs;
  }
  // A name from outside shows no control code.
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') c = '?';
  }
  return name;
}

void Viewer::showArrived() {
  if (window_.following()) {
    // A key that the slide to the end drained stops the following too.
    toolkit_.input.currentKey = KEY_NONE;
    window_.toEnd();
    if (toolkit_.input.currentKey != KEY_NONE) window_.stopFollowing();
    toolkit_.input.currentKey = KEY_NONE;
  } else if (!window_.hasEarlierLines() && window_.currentSlot() <= window_.startSlot()) {
    window_.landOnStart();  // a first page, full or not yet
  }
  redrawPage();
  tellBrokenOff();
}

void Viewer::closeChapter() {
  window_.stopFollowing();
  toolkit_.console.setSpareRow(0);
  window_.chapterFile().close();  // a failed read ended the text there, and is not told
  if (compressed_) {
    if (const std::string failure = compressed_->failure(); !failure.empty()) {
      brokenOff_ = damagedLine(compressed_->compression(), failure);
    }
    window_.chapterFile().growsWith(nullptr);
    compressed_.reset();
  }
}

void Viewer::viewerLoop() {
  Input& input = toolkit_.input;
  toolkit_.sound.foundChime();
  redrawPage();
  tellBrokenOff();
  for (;;) {
    // Esc ends the chapter wherever it came from, once the page is drawn.
    if (input.currentKey == KEY_ESC) {
      input.flushInput();
      closeChapter();
      return;
    }
    if (input.currentKey != KEY_ENTER) input.flushInput();
    input.mouseX = Input::CENTRE_X;
    input.mouseY = Input::CENTRE_Y;
    input.setMousePosition(Input::CENTRE_X, Input::CENTRE_Y);
    for (;;) {
      // A held left button is Enter again at each of its repeats.
      input.pollRepeating();
      if (input.currentKey != KEY_NONE || input.mouseY < POINTER_UP_BELOW ||
          input.mouseY > POINTER_DOWN_ABOVE) {
        break;
      }
      if (window_.waitForKeyOrInput(input.msUntilRepeat())) showArrived();
    }
    // Any key, or the pointer, only stops the following.
    if (window_.following()) {
      window_.stopFollowing();
      input.currentKey = KEY_NONE;
      continue;
    }
    // A notice in the status row lasts until the next key.
    if (!window_.notice().empty()) window_.showKeysStatus();
    CommandContext context{*this, toolkit_, window_};
    context.typed = input.currentKey;
    // The pointer steps a line as the arrows do; Enter, the left button's too, a line down.
    if (input.mouseY < POINTER_UP_BELOW) lineUp(context);
    if (input.mouseY > POINTER_DOWN_ABOVE || input.currentKey == KEY_ENTER) lineDown(context);
    input.currentKey = upperCased(input.currentKey);
    toolkit_.sound.clickSound();
    runCommands(context);
    if (context.leave) {
      closeChapter();
      return;
    }

    redrawPage();
    // The commands that put up a notice move nothing: it outlasts the status of a slide.
    const std::string notice = window_.notice();
    if (window_.slideForwardDue()) {
      window_.showLoadingStatus();
      window_.slideForward();
      window_.showKeysStatus();
    }
    if (window_.slideBackDue()) {
      window_.showLoadingStatus();
      window_.slideBack();
      window_.showKeysStatus();
    }
    if (!notice.empty()) window_.showNotice(notice);
    tellBrokenOff();
  }
}

}  // namespace quire::viewer
