/*
 * Lets the reader choose an entry and leaves the outcome in shared toolkit state: the entry in
 * menuSelection, the ending key in currentKey. A short book's titles go through the message lines
 * to the toolkit's own selection box. A longer one is handled by a loop here that draws part of
 * the list, waits for a key or pointer event, moves the bar and holds it within the list. The
 * drawing relies on that part never reaching past the last entry.
 */
#include "menu/chapter_picker.h"

#include <cstdlib>

namespace quire::menu {

namespace {
using namespace toolkit;
}  // namespace

void ChapterPicker::chapterPicker() {
  toolkit_.input.flushInput();
  toolkit_.messages.centreMessages = false;
  toolkit_.messages.clearMessages();
  if (book_.chapterCount <= 12) {
    for (int i = 1; i <= book_.chapterCount; ++i) {
      toolkit_.messages.line(i) = book_.chapter(i).title;
    }
    toolkit_.boxes.selectInBox(38 - book_.titleWidth / 2, 10);
    return;
  }
  longList();
}

// Repaints every row, not just the moved bar. topEntry + 12 must not pass chapterCount, which
// longList sees to. With boxLeft 20 and titleWidth 30, the bar spans columns 21 to 52 and titles
// start at 22, leaving a blank at either end.
void ChapterPicker::drawList(std::int16_t topEntry) {
  Console& console = toolkit_.console;
  const ColourScheme& colours = toolkit_.colours;
  const MessageBoxes& box = toolkit_.boxes;
  const int left = box.boxLeft + 1;
  const int right = box.boxLeft + book_.titleWidth + 2;
  console.setTextColour(colours.boxFg);
  console.setBackground(colours.boxBg);
  console.setWindow(left, box.boxTop + 1, right, box.boxTop + LIST_ROWS);
  console.clearWindow();
  // The window was narrowed only to clear the inside of the box; the cursor positions below are
  // counted from the screen's corner.
  console.setWindow(1, 1, 80, 25);
  for (int r = 1; r <= LIST_ROWS; ++r) {
    const int entry = topEntry + r - 1;
    const int row = box.boxTop + r;
    if (entry == box.menuSelection) {
      console.setTextColour(colours.highlightFg);
      console.setBackground(colours.highlightBg);
      console.moveCursor(left, row);
      // The blanks carry the highlight across the full width, so a short title still gets a whole
      // bar.
      for (int c = left; c <= right; ++c) console.writeChar(' ');
    } else {
      console.setTextColour(colours.boxFg);
      console.setBackground(colours.boxBg);
    }
    console.moveCursor(box.boxLeft + 2, row);
    console.writeText(book_.chapter(entry).title.bytes());
  }
}

void ChapterPicker::longList() {
  Input& input = toolkit_.input;
  MessageBoxes& box = toolkit_.boxes;
  // A reference, so a change made here is what drawList and the caller see.
  std::int16_t& selection = box.menuSelection;
  const std::int16_t count = book_.chapterCount;
  toolkit_.messages.line(LIST_ROWS).assign(std::string(book_.titleWidth, ' '));
  box.openMessageBox(38 - book_.titleWidth / 2, 9);
  std::int16_t topEntry = 1;
  bool pointed = false;  // the pointer put the bar: the list stays as it is under it
  do {
    if (!pointed) {
      // Keeps the bar in the seventh row except near the ends. Of 20 entries, a bar on 10 shows 4
      // to 16; a bar on 18 would start at 12 and is pulled back to 8, so the last row is 20. With
      // fewer than 13 entries the pull back would go below 1.
      topEntry = selection > 6 ? static_cast<std::int16_t>(selection - 6) : 1;
      if (topEntry + 12 > count) topEntry = static_cast<std::int16_t>(count - 12);
    }
    drawList(topEntry);
    toolkit_.hideCursor();
    input.currentKey = upperCased(input.readPointing());
    const int line = box.pointedLine(LIST_ROWS);
    // 0 stands for no entry under the pointer; otherwise row 3 of a list starting at 4 is entry 6.
    const auto entry = static_cast<std::int16_t>(line == 0 ? 0 : topEntry + line - 1);
    pointed = input.currentKey == KEY_NONE;
    // The pointer moved and the bar stays: nothing to hear or draw.
    if (pointed && (entry == 0 || entry == selection)) continue;
    toolkit_.sound.clickSound();
    // The bar comes to the entry the pointer moves onto, and a click opens the entry under it.
    if (pointed || (input.currentKey == MOUSE_LEFT_BUTTON && entry != 0)) selection = entry;
    // A left click off the rows counts as Enter too, and takes the entry the bar is already on.
    if (input.currentKey == MOUSE_LEFT_BUTTON) input.currentKey = KEY_ENTER;
    if (input.currentKey == MOUSE_RIGHT_BUTTON) input.currentKey = KEY_ESC;
    // The wheel is the arrows, one entry a notch.
    const int notches = std::abs(input.wheelNotches);
    if (input.currentKey == MOUSE_DOWN && notches > 0) {
      // The arrow case below adds the last step: three notches down from 5 give 7 here, then 8.
      selection = static_cast<std::int16_t>(selection + notches - 1);
      input.currentKey = Key::scan(SCAN_DOWN);
    }
    if (input.currentKey == MOUSE_UP && notches > 0) {
      selection = static_cast<std::int16_t>(selection - notches + 1);
      input.currentKey = Key::scan(SCAN_UP);
    }
    // Only extended keys move the bar: "H" is no Up arrow, though it has its number.
    if (input.currentKey.extended) {
      switch (input.currentKey.code) {
        case SCAN_HOME:
          selection = 1;
          input.flushInput();
          break;
        case SCAN_UP:
          --selection;
          input.flushInput();
          break;
        case SCAN_END:
          selection = count;
          input.flushInput();
          break;
        case SCAN_DOWN:
          ++selection;
          input.flushInput();
          break;
        case SCAN_PGUP:
          for (int step = 0; step < 12; ++step) {
            if (selection > 1) {
              --selection;
              input.flushInput();
            }
          }
          break;
        case SCAN_PGDN:
          for (int step = 0; step < 12; ++step) {
            if (selection < count) {
              ++selection;
              input.flushInput();
            }
          }
          break;
        default:
          break;
      }
    }
    // Arrows and the wheel can overshoot; the bar stops at the ends and does not wrap. This comes
    // before the loop can end, so the entry handed back lies between 1 and count.
    if (selection > count) selection = count;
    if (selection < 1) selection = 1;
  } while (input.currentKey != KEY_ENTER && input.currentKey != KEY_ESC);
  toolkit_.screens.popScreen();
  toolkit_.sound.fallingSweep();
}

}  // namespace quire::menu
