/*
 * Draws framed boxes from the shared message lines and runs the dialogs that wait in them. A
 * dialog opens through openMessageBox, which measures the lines, has openBox save the screen and
 * draw the frame, and writes the text; the dialog then reads gestures into the shared input and
 * ends with popScreen. boxLeft and boxTop, settled while the box opens, are what later drawing and
 * the pointer tests measure from.
 */
#include "toolkit/message_box.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "toolkit/toolkit.h"

namespace quire::toolkit {

namespace {
constexpr std::uint8_t TOP_LEFT = 201, TOP_RIGHT = 187, BOTTOM_LEFT = 200, BOTTOM_RIGHT = 188;
constexpr std::uint8_t HORIZONTAL = 205, VERTICAL = 186;
// Searched for as it stands, in small letters; clickedAnswer counts on the y at offset 1 and the n
// at offset 3.
constexpr std::string_view YES_NO = "(y/n)";

}  // namespace

std::string cannotReadReason(const base::FileError& error) {
  if (error == base::FileError::notRegular()) return "It is a device or a pipe, not a file.";
  switch (error.number()) {
    case 0:
    case ENOENT:
    case ENOTDIR:  // a folder on its way is a file
      return std::string(MAYBE_MISSING);
    case EISDIR:
      return "It is a folder, not a file.";
    case EACCES:
    case EPERM:
      return "You may not read it.";
    case EIO:
      return "The disk gave an error as it was read.";
    case ELOOP:
      return "Its links go round in a loop.";
    case ENAMETOOLONG:
      return "Its name is too long.";
    default: {
      // The system's words, as a sentence.
      std::string why = error.why();
      if (!why.empty()) why[0] = static_cast<char>(upperCased(static_cast<std::uint8_t>(why[0])));
      return why + ".";
    }
  }
}

// An x or y of 0 or less centres both ways, by the measured message lines and not by width and
// lines, so they must be measured first. 30 columns and 3 lines give left 38 - 15 = 23 and top 11
// - 1 = 10.
void MessageBoxes::openBox(int x, int y, int width, int lines) {
  boxLeft = static_cast<std::int16_t>(x);
  boxTop = static_cast<std::int16_t>(y);
  if (boxLeft <= 0 || boxTop <= 0) {
    boxLeft = static_cast<std::int16_t>(38 - toolkit_.messages.messageWidth / 2);
    boxTop = static_cast<std::int16_t>(11 - toolkit_.messages.messageCount / 2);
  }
  // Saved before the first cell is drawn, so the snapshot holds what the box covers; each opening
  // needs one popScreen.
  toolkit_.screens.pushScreen();
  drawBox(width, lines);
}

// width counts text columns only: the frame stands at l and l + width + 3, with one blank column
// inside each side. At l = 5 and width 10 the text has columns 7-16 and the frame 5 and 18.
void MessageBoxes::drawBox(int width, int lines) {
  Console& console = toolkit_.console;
  const ColourScheme& colours = toolkit_.colours;
  const int l = boxLeft;
  const int t = boxTop;
  // A box too wide or too low for the screen is cut at its edges; nothing lands off it.
  const auto clearClipped = [&](int left, int top, int right, int bottom) {
    right = std::min(right, terminal::SCREEN_COLUMNS);
    bottom = std::min(bottom, terminal::SCREEN_ROWS);
    if (left < 1 || top < 1 || left > right || top > bottom) return;
    console.setWindow(left, top, right, bottom);
    console.clearWindow();
  };
  console.setBackground(colours.shadowColour);
  // The shadow is the box's area moved one cell right and down, drawn first so that the box covers
  // all but its right and bottom edge.
  clearClipped(l + 1, t + 1, l + width + 4, t + lines + 2);
  console.setBackground(colours.boxBg);
  clearClipped(l, t, l + width + 3, t + lines + 1);
  console.setWindow(1, 1, 80, 25);
  console.setTextColour(colours.frameColour);
  const auto horizontal = [&](int row, std::uint8_t left, std::uint8_t right) {
    console.putCell(l, row, left);
    for (int i = 1; i <= width + 2; ++i) console.putCell(l + i, row, HORIZONTAL);
    console.putCell(l + width + 3, row, right);
  };
  horizontal(t, TOP_LEFT, TOP_RIGHT);
  for (int row = t + 1; row <= t + lines; ++row) {
    console.putCell(l, row, VERTICAL);
    console.putCell(l + width + 3, row, VERTICAL);
  }
  horizontal(t + lines + 1, BOTTOM_LEFT, BOTTOM_RIGHT);
  console.moveCursor(std::clamp(l + width + 4, 1, 80), std::clamp(t + lines + 1, 1, 25));
}

void MessageBoxes::openMessageBox(int x, int y) {
  boxLeft = static_cast<std::int16_t>(x);
  boxTop = static_cast<std::int16_t>(y);
  MessageLines& messages = toolkit_.messages;
  messages.measureMessages();
  openBox(boxLeft, boxTop, messages.messageWidth, messages.messageCount);
  Console& console = toolkit_.console;
  console.setTextColour(toolkit_.colours.boxFg);
  console.setBackground(toolkit_.colours.boxBg);
  for (int i = 1; i <= messages.messageCount; ++i) {
    console.moveCursor(boxLeft + 2, boxTop + i);
    console.writeText(messages.line(i).bytes());
  }
  toolkit_.hideCursor();
}

bool MessageBoxes::asksYesNo() const {
  const MessageLines& messages = toolkit_.messages;
  for (int n = 1; n <= messages.messageCount; ++n) {
    if (messages.line(n).view().find(YES_NO) != std::string_view::npos) return true;
  }
  return false;
}

// A click counts only on the letter itself. With boxLeft 10 and the line "Quit (y/n)" the bracket
// is at offset 5, so the y is at column 18 and the n at 20.
std::optional<Key> MessageBoxes::clickedAnswer() const {
  const Input& input = toolkit_.input;
  if (!input.leftButton && !input.rightButton) return std::nullopt;
  const MessageLines& messages = toolkit_.messages;
  const int line = pointedLine(messages.messageCount);
  if (line == 0) return std::nullopt;
  const std::string_view text = messages.line(line).view();
  const std::size_t question = text.find(YES_NO);
  if (question == std::string_view::npos) return std::nullopt;
  const int at = input.pointerColumn - (boxLeft + 2) - static_cast<int>(question);
  if (at == 1) return Key::character('Y');
  if (at == 3) return Key::character('N');
  return std::nullopt;
}

// Flushes before it draws, so that a key typed ahead cannot close the box unread. The closing
// gesture stays in currentKey; input.answer is left alone.
void MessageBoxes::alertBox(int x, int y) {
  Input& input = toolkit_.input;
  input.flushInput();
  openMessageBox(x, y);
  if (asksYesNo()) {
    // The pointer goes to the y or the n: moving it is no answer.
    do {
      input.currentKey = input.readPointing();
    } while (input.currentKey == KEY_NONE);
    input.currentKey = clickedAnswer().value_or(input.currentKey);
  } else {
    input.currentKey = input.readGesture();
  }
  toolkit_.screens.popScreen();
}

// Pointer movements reach this loop as direction codes, neither Y nor N, so it just reads on. Off
// the letters a left click means Y and a right one N.
void MessageBoxes::askYesNo(int x, int y) {
  Input& input = toolkit_.input;
  input.flushInput();
  openMessageBox(x, y);
  for (;;) {
    input.currentKey = upperCased(input.readGesture());
    // Tested before the plain buttons below, or a left click on the n would count as Y.
    input.currentKey = clickedAnswer().value_or(input.currentKey);
    if (input.currentKey == MOUSE_LEFT_BUTTON) input.currentKey = Key::character('Y');
    if (input.currentKey == MOUSE_RIGHT_BUTTON) input.currentKey = Key::character('N');
    if (input.currentKey == Key::character('Y') || input.currentKey == Key::character('N')) break;
  }
  input.answer.clear();
  input.answer.push(input.currentKey.code);
  toolkit_.screens.popScreen();
}

// The reply is typed on an extra line under the message, at most messageWidth characters long. The
// message itself may fill 21 lines at most, as the extra one must fit the 22. Enter and Esc both
// store the text; only currentKey tells them apart.
void MessageBoxes::askText(int x, int y) {
  MessageLines& messages = toolkit_.messages;
  messages.measureMessages();
  ++messages.messageCount;
  messages.set(messages.messageCount, " ");
  openMessageBox(x, y);
  toolkit_.console.setTextColour(toolkit_.colours.boxFg);
  toolkit_.console.setBackground(toolkit_.colours.boxBg);
  toolkit_.input.answer =
      toolkit_.editor.editLine(boxLeft + 2, boxTop + messages.messageCount, messages.messageWidth);
  toolkit_.screens.popScreen();
}

// Paints the whole row between the frame's sides, blanks first and the text over them. The bar has
// to be taken off before menuSelection changes, or the old row would stay highlighted.
void MessageBoxes::drawSelectionRow(bool highlighted) {
  Console& console = toolkit_.console;
  const ColourScheme& colours = toolkit_.colours;
  const MessageLines& messages = toolkit_.messages;
  console.moveCursor(boxLeft + 1, boxTop + menuSelection);
  console.setTextColour(highlighted ? colours.highlightFg : colours.boxFg);
  console.setBackground(highlighted ? colours.highlightBg : colours.boxBg);
  for (int i = 0; i < messages.messageWidth + 2; ++i) console.writeChar(' ');
  console.moveCursor(boxLeft + 2, boxTop + menuSelection);
  console.writeText(messages.line(menuSelection).bytes());
}

// Covers the same columns as the selection bar: with boxLeft 10 and a width of 20, columns 11 to
// 32.
int MessageBoxes::pointedLine(int count) const {
  const Input& input = toolkit_.input;
  const int line = input.pointerRow - boxTop;
  const int column = input.pointerColumn;
  const bool across = column > boxLeft && column <= boxLeft + toolkit_.messages.messageWidth + 2;
  return across && line >= 1 && line <= count ? line : 0;
}

// Leaves the choice in menuSelection and the key that ended it in currentKey. Any key that is no
// step or movement ends it, so the caller must tell Enter from the rest.
void MessageBoxes::selectInBox(int x, int y) {
  Input& input = toolkit_.input;
  const MessageLines& messages = toolkit_.messages;
  openMessageBox(x, y);
  // Checked only once the box is open, as messageCount is not measured before.
  if (menuSelection < 1 || menuSelection > messages.messageCount) menuSelection = 1;
  do {
    drawSelectionRow(true);
    toolkit_.hideCursor();
    input.currentKey = upperCased(input.readPointing());
    const int pointed = pointedLine(messages.messageCount);
    // The pointer moved and the bar stays: nothing to hear or draw.
    if (input.currentKey == KEY_NONE && (pointed == 0 || pointed == menuSelection)) continue;
    if (input.currentKey != MOUSE_RIGHT && input.currentKey != MOUSE_LEFT) {
      toolkit_.sound.clickSound();
    }
    drawSelectionRow(false);
    // The bar comes to the entry the pointer moves onto, and a click opens the entry under it.
    if (input.currentKey == KEY_NONE) menuSelection = static_cast<std::int16_t>(pointed);
    if (input.currentKey == MOUSE_LEFT_BUTTON && pointed != 0) {
      menuSelection = static_cast<std::int16_t>(pointed);
    }
    // The arrows move the bar as the wheel does.
    if (input.currentKey == Key::scan(SCAN_UP)) input.currentKey = MOUSE_UP;
    if (input.currentKey == Key::scan(SCAN_DOWN)) input.currentKey = MOUSE_DOWN;
    if (input.currentKey == Key::scan(SCAN_RIGHT)) input.currentKey = MOUSE_RIGHT;
    if (input.currentKey == Key::scan(SCAN_LEFT)) input.currentKey = MOUSE_LEFT;
    const int steps = std::max(1, std::abs(input.wheelNotches));
    for (int step = 0; step < steps; ++step) {
      if (input.currentKey == MOUSE_DOWN) ++menuSelection;
      if (input.currentKey == MOUSE_UP) --menuSelection;
      if (menuSelection > messages.messageCount) menuSelection = 1;
      if (menuSelection < 1) menuSelection = static_cast<std::int16_t>(messages.messageCount);
    }
    if (input.currentKey == MOUSE_LEFT_BUTTON) input.currentKey = KEY_ENTER;
    if (input.currentKey == MOUSE_RIGHT_BUTTON) input.currentKey = KEY_ESC;
  } while (input.currentKey == MOUSE_DOWN || input.currentKey == MOUSE_UP ||
           input.currentKey == MOUSE_RIGHT || input.currentKey == MOUSE_LEFT ||
           input.currentKey == KEY_NONE);
  toolkit_.screens.popScreen();
}

void MessageBoxes::showCannotReadFile(std::string_view name, std::string_view why,
                                      bool menuBehind) {
  toolkit_.clearScreen();
  MessageLines& messages = toolkit_.messages;
  messages.clearMessages();
  messages.set(1, "CANNOT READ FILE: " + std::string(name));
  messages.set(2, why);
  messages.set(3, menuBehind ? "Press any key to return to menu." : "Press any key to leave.");
  alertBox(1, -1);
  toolkit_.sound.fallingSweep();
  // Keys pressed while the sweep played must not reach the menu behind.
  toolkit_.input.flushInput();
}

}  // namespace quire::toolkit
