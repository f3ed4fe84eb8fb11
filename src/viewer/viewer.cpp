#include "viewer/viewer.h"

#include <algorithm>

#include "platform/dos_names.h"

namespace quire::viewer {

namespace {
using namespace toolkit;

constexpr KeyCode CTRL_C = 3, CTRL_E = 5, CTRL_F = 6, CTRL_K = 11, CTRL_Q = 17, CTRL_R = 18,
                  CTRL_X = 24;
// Step codes of the pointer: beyond 20 units from the middle counts.
constexpr std::uint16_t POINTER_UP_BELOW = 80, POINTER_DOWN_ABOVE = 120;
constexpr int BUTTON_REPEAT_MS = 60;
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
  if (launcher_.launchIfExternal(fileName, true)) {
    return launcher_.startFailure().empty() ? Opened::Launched : Opened::NotStarted;
  }
  if (!window_.chapterFile.open(platform::resolveDosName(fileName))) {
    (void)window_.chapterFile.ioResult();
    toolkit_.sound.risingSweep();
    toolkit_.boxes.showCannotReadFile(fileName);
    return Opened::Unreadable;
  }
  window_.lineSlots = std::make_unique<LineSlots>();
  window_.showWhileLoading = true;
  window_.loadFromStart();
  if (book_.resumePending) {
    seekToLine(true);
  } else {
    viewChapter();
  }
  window_.lineSlots.reset();
  return Opened::Viewed;
}

void Viewer::viewChapter() {
  window_.loadFromStart();
  window_.showKeysStatus();
  if (window_.lastSlot > 23) {
    window_.currentSlot = 24;
    window_.currentLine = 24;
  } else {
    window_.currentSlot = window_.lastSlot;
    window_.currentLine = window_.lastSlot;
  }
  viewerLoop();
  toolkit_.sound.fallingSweep();
}

void Viewer::seekToLine(bool enterLoop) {
  window_.showWhileLoading = false;
  window_.loadFromStart();
  const std::int32_t target = window_.currentLine;
  window_.currentSlot = 1;
  window_.currentLine = 1;
  while (window_.currentLine < target && window_.currentSlot < window_.lastSlot) {
    ++window_.currentSlot;
    ++window_.currentLine;
    if (window_.currentSlot > SLIDE_FORWARD_AFTER) window_.slideForward();
  }
  if (enterLoop) viewerLoop();
}

void Viewer::redrawPage() {
  Console& console = toolkit_.console;
  console.clearWindow();
  if (window_.currentSlot > window_.lastSlot) {
    window_.currentLine -= window_.currentSlot - window_.lastSlot;
    window_.currentSlot = window_.lastSlot;
  }
  const int bottom = window_.currentSlot;
  if (bottom >= 1) {
    const int top = bottom >= PAGE_ROWS ? bottom - PAGE_ROWS + 1 : 1;
    for (int k = top; k < bottom; ++k) {
      console.writeText(window_.slot(k).bytes());
      console.newLine();
    }
    console.writeText(window_.slot(bottom).bytes());
  }
  // A page that starts at the chapter's first line shares no row with a page before it: a window
  // one row short leaves out the status row instead.
  console.setSpareRow(window_.currentLine <= PAGE_ROWS ? platform::SCREEN_ROWS : 0);
  toolkit_.hideCursor();
}

void Viewer::lineUp() {
  --window_.currentSlot;
  --window_.currentLine;
}

void Viewer::lineDown() {
  ++window_.currentSlot;
  ++window_.currentLine;
}

void Viewer::closeChapter() {
  toolkit_.console.setSpareRow(0);
  window_.chapterFile.close();
  (void)window_.chapterFile.ioResult();
}

void Viewer::viewerLoop() {
  Input& input = toolkit_.input;
  toolkit_.sound.foundChime();
  redrawPage();
  for (;;) {
    if (input.currentKey == KEY_ESC) {
      input.flushInput();
      closeChapter();
      return;
    }
    if (input.currentKey != KEY_ENTER) input.flushInput();
    // A held button repeats a line a pass; a short pause keeps a click from running many lines.
    if (input.currentKey == KEY_ENTER && input.leftButton) {
      toolkit_.console.waitForInput(BUTTON_REPEAT_MS);
    }
    input.mouseX = Input::CENTRE_X;
    input.mouseY = Input::CENTRE_Y;
    input.setMousePosition(Input::CENTRE_X, Input::CENTRE_Y);
    for (;;) {
      input.pollInput();
      if (input.currentKey != KEY_NONE || input.mouseY < POINTER_UP_BELOW ||
          input.mouseY > POINTER_DOWN_ABOVE) {
        break;
      }
      toolkit_.console.waitForInput();
    }
    if (input.mouseY < POINTER_UP_BELOW && window_.currentSlot > PAGE_ROWS) lineUp();
    if ((input.mouseY > POINTER_DOWN_ABOVE && window_.currentSlot < window_.lastSlot) ||
        input.currentKey == KEY_ENTER) {
      lineDown();
    }
    input.currentKey = upperCased(input.currentKey);
    toolkit_.sound.clickSound();

    bool extended = false;
    if (input.currentKey == 'P') {
      printer.printChapter();
      input.currentKey = KEY_NONE;
    }
    if (input.currentKey == 'S') finder.findInChapter();
    if (input.currentKey == 'G') search.globalSearch();
    if (input.currentKey == 'Q') {
      closeChapter();
      return;
    }
    if (input.currentKey == 'T') toolkit_.sound.soundOn = !toolkit_.sound.soundOn;
    if (input.currentKey == CTRL_E || input.currentKey == CTRL_X || input.currentKey == CTRL_R) {
      input.currentKey = input.currentKey == CTRL_E   ? SCAN_UP
                         : input.currentKey == CTRL_X ? SCAN_DOWN
                                                      : SCAN_PGUP;
      extended = true;
    }
    if (input.currentKey == CTRL_K) {
      input.flushInput();
      input.currentKey = upperCased(toolkit_.console.readKey());
      if (input.currentKey == CTRL_X || input.currentKey == 'X') input.currentKey = KEY_ESC;
    }
    if (input.currentKey == CTRL_Q) {
      input.flushInput();
      input.currentKey = upperCased(toolkit_.console.readKey());
      if (input.currentKey == CTRL_R || input.currentKey == 'R') {
        input.currentKey = SCAN_HOME;
        extended = true;
      } else if (input.currentKey == CTRL_C || input.currentKey == 'C') {
        input.currentKey = SCAN_END;
        extended = true;
      } else if (input.currentKey == CTRL_F || input.currentKey == 'F') {
        finder.findInChapter();
      }
    }
    if (input.currentKey == 0) {
      input.currentKey = toolkit_.console.readKey();
      extended = true;
    }
    if (extended) extendedKey();
    if (input.currentKey >= '1' && input.currentKey <= '9') scroller.autoscroll();
    if (input.currentKey == 'J') help.showHelp();

    redrawPage();
    if (window_.currentSlot > SLIDE_FORWARD_AFTER) {
      window_.showLoadingStatus();
      window_.slideForward();
      window_.showKeysStatus();
    }
    if (window_.currentSlot <= PAGE_ROWS) {
      window_.showLoadingStatus();
      window_.slideBack();
      window_.showKeysStatus();
    }
  }
}

void Viewer::extendedKey() {
  ColourScheme& colours = toolkit_.colours;
  const KeyCode key = toolkit_.input.currentKey;
  switch (key) {
    case SCAN_F1:
      help.showHelp();
      break;
    case 61:
      --colours.textBg;
      break;
    case 62:
      ++colours.textBg;
      break;
    case 63:
      --colours.textFg;
      break;
    case 64:
      ++colours.textFg;
      break;
    case 65:
      --colours.highlightBg;
      break;
    case 66:
      ++colours.highlightBg;
      break;
    case 67:
      --colours.highlightFg;
      break;
    case 68:
      ++colours.highlightFg;
      break;
    default:
      break;
  }
  if (colours.textFg > 15) colours.textFg = 0;
  if (colours.textFg < 0) colours.textFg = 15;
  if (colours.highlightBg < 0) colours.highlightBg = 15;
  if (colours.highlightBg > 15) colours.highlightBg = 0;
  if (colours.highlightFg > 15) colours.highlightFg = 0;
  if (colours.highlightFg < 0) colours.highlightFg = 15;
  if (key == SCAN_RIGHT) ++colours.textBg;
  if (key == SCAN_LEFT) --colours.textBg;
  if (colours.textBg < 0) colours.textBg = 7;
  if (colours.textBg > 7) colours.textBg = 0;
  toolkit_.console.setTextColour(colours.textFg);
  toolkit_.console.setBackground(colours.textBg);

  switch (key) {
    case SCAN_UP:
      if (window_.currentSlot > PAGE_ROWS) lineUp();
      break;
    case SCAN_DOWN:
      if (window_.currentSlot < window_.lastSlot) lineDown();
      break;
    case SCAN_PGDN:
      if (window_.currentSlot + 23 > window_.lastSlot) {
        window_.currentLine += window_.lastSlot - window_.currentSlot;
        window_.currentSlot = window_.lastSlot;
      } else {
        window_.currentSlot = static_cast<std::int16_t>(window_.currentSlot + 23);
        window_.currentLine += 23;
      }
      break;
    case SCAN_PGUP:
      if (window_.currentSlot <= 47) {
        window_.currentLine -= window_.currentSlot - PAGE_ROWS;
        window_.currentSlot = PAGE_ROWS;
      } else {
        window_.currentSlot = static_cast<std::int16_t>(window_.currentSlot - 23);
        window_.currentLine -= 23;
      }
      break;
    case SCAN_HOME:
      window_.loadFromStart();
      window_.currentSlot = PAGE_ROWS;
      window_.currentLine = PAGE_ROWS;
      break;
    case SCAN_END:
      // Line by line to the last one, sliding each time slot 375 is passed: the slides come
      // first, and the page then stands at the last line.
      window_.showLoadingStatus();
      if (window_.hasLaterLines) {
        window_.slideToEnd();
        window_.currentLine = window_.linesConsumed - LINE_WINDOW_SLOTS + window_.lastSlot;
        window_.currentSlot = window_.lastSlot;
      } else if (window_.currentSlot < window_.lastSlot) {
        window_.currentLine += window_.lastSlot - window_.currentSlot;
        window_.currentSlot = window_.lastSlot;
      }
      window_.showKeysStatus();
      break;
    default:
      break;
  }
}

}  // namespace quire::viewer
