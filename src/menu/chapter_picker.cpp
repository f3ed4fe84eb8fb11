#include "menu/chapter_picker.h"

namespace quire::menu {

namespace {
using namespace toolkit;

constexpr std::uint16_t POINTER_UP_BELOW = 80, POINTER_DOWN_ABOVE = 120;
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
  console.setWindow(1, 1, 80, 25);
  for (int r = 1; r <= LIST_ROWS; ++r) {
    const int entry = topEntry + r - 1;
    const int row = box.boxTop + r;
    if (entry == box.menuSelection) {
      console.setTextColour(colours.highlightFg);
      console.setBackground(colours.highlightBg);
      console.moveCursor(left, row);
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
  std::int16_t& selection = box.menuSelection;
  const std::int16_t count = book_.chapterCount;
  toolkit_.messages.line(LIST_ROWS).assign(std::string(book_.titleWidth, ' '));
  box.openMessageBox(38 - book_.titleWidth / 2, 9);
  do {
    std::int16_t topEntry = selection > 6 ? static_cast<std::int16_t>(selection - 6) : 1;
    if (topEntry + 12 > count) topEntry = static_cast<std::int16_t>(count - 12);
    drawList(topEntry);
    toolkit_.hideCursor();
    input.mouseY = Input::CENTRE_Y;
    input.setMousePosition(input.mouseX, Input::CENTRE_Y);
    input.flushInput();
    for (;;) {
      input.pollInput();
      input.currentKey = upperCased(input.currentKey);
      if (input.currentKey != KEY_NONE || input.mouseY > POINTER_DOWN_ABOVE ||
          input.mouseY < POINTER_UP_BELOW) {
        break;
      }
      toolkit_.console.waitForInput();
    }
    toolkit_.sound.clickSound();
    if (input.mouseY > POINTER_DOWN_ABOVE) input.currentKey = Key::scan(SCAN_DOWN);
    if (input.mouseY < POINTER_UP_BELOW) input.currentKey = Key::scan(SCAN_UP);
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
    if (selection > count) selection = count;
    if (selection < 1) selection = 1;
  } while (input.currentKey != KEY_ENTER && input.currentKey != KEY_ESC);
  toolkit_.screens.popScreen();
  toolkit_.sound.fallingSweep();
}

}  // namespace quire::menu
