#include "viewer/viewer.h"

#include <algorithm>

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
  openError_ = window_.chapterFile().open(
      listed ? std::string(fileName) : programs::resolveChapterName(fileName, book_.folder).path);
  if (openError_.failed()) {
    toolkit_.sound.risingSweep();
    toolkit_.boxes.showCannotReadFile(shownAs, cannotReadReason(openError_), book_.configLoaded);
    return Opened::Unreadable;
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

void Viewer::viewChapter() {
  window_.loadFromStart();
  window_.showKeysStatus();
  window_.landOn(std::min(window_.lastSlot(), PAGE_ROWS));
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
  if (enterLoop) viewerLoop();
}

void Viewer::redrawPage() {
  Console& console = toolkit_.console;
  console.clearWindow();
  if (window_.currentSlot() > window_.lastSlot()) {
    window_.moveBy(window_.lastSlot() - window_.currentSlot());
  }
  const int bottom = window_.currentSlot();
  if (bottom >= 1) {
    const int top = bottom >= PAGE_ROWS ? bottom - PAGE_ROWS + 1 : 1;
    for (int k = top; k < bottom; ++k) {
      window_.writeSlot(k);
      console.newLine();
    }
    window_.writeSlot(bottom);
  }
  // A page that starts at the chapter's first line shares no row with a page before it: a window
  // one row short leaves out the status row instead.
  console.setSpareRow(window_.currentLine() <= PAGE_ROWS ? terminal::SCREEN_ROWS : 0);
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
  } else if (!window_.hasEarlierLines() && window_.currentSlot() < PAGE_ROWS) {
    window_.landOn(std::min(window_.lastSlot(), PAGE_ROWS));  // a first page not yet full
  }
  redrawPage();
}

void Viewer::closeChapter() {
  window_.stopFollowing();
  toolkit_.console.setSpareRow(0);
  window_.chapterFile().close();  // a failed read ended the text there, and is not told
}

void Viewer::viewerLoop() {
  Input& input = toolkit_.input;
  toolkit_.sound.foundChime();
  redrawPage();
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
  }
}

}  // namespace quire::viewer
