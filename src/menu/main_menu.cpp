/*
 * Takes the reader through one pass, from the resume offer to a chapter or to leaving. The picker
 * and the question boxes answer through menuSelection and currentKey, which are shared, so the
 * order in which they are read and overwritten matters. The last entry of the chapter list is the
 * way out, not a chapter.
 */
#include "menu/main_menu.h"

#include <algorithm>

namespace quire::menu {

namespace {
using namespace toolkit;
}  // namespace

std::string_view MainMenu::fileNameOf(int entry) const {
  // A saved chapter number can name no entry at all; that reads as an empty name.
  return book_.chapterFile(entry);
}

MenuResult MainMenu::mainMenu() {
  Input& input = toolkit_.input;
  MessageLines& messages = toolkit_.messages;
  MessageBoxes& box = toolkit_.boxes;
  Sound& sound = toolkit_.sound;

  if (book_.resumePending && (book_.resumeLine > 25 || book_.lastChapter > 1)) {
    messages.set(1, "Resume at previous location? (y/n)");
    box.askYesNo(-1, -1);
    if (input.currentKey == Key::character('Y')) {
      viewer_.currentChapter = book_.lastChapter;
      viewer_.openChapter(fileNameOf(book_.lastChapter));
    } else {
      viewer_.currentChapter = 1;
    }
  }
  // Cleared even when nothing was asked, so coming back to the menu does not by itself bring the
  // question up again.
  book_.resumePending = false;

  toolkit_.hideCursor();
  toolkit_.clearScreen();
  for (int i = 0; i < 3; ++i) messages.line(i + 1) = book_.headerLines[static_cast<std::size_t>(i)];
  messages.centreMessages = true;
  // Must follow the filling of the lines and precede the box, whose column comes from
  // messageWidth.
  messages.measureMessages();
  // The widest header line (76) would put the box left of the screen: it starts in column 1.
  box.openMessageBox(std::max(1, 38 - messages.messageWidth / 2), 2);

  do {
    picker.chapterPicker();
  } while (input.currentKey != KEY_ENTER && input.currentKey != KEY_ESC);

  // With 10 entries, 1 to 9 are remembered for resuming and 10, which quits, is not.
  if (input.currentKey == KEY_ENTER && box.menuSelection < book_.chapterCount) {
    book_.lastChapter = static_cast<std::uint8_t>(box.menuSelection);
  }
  if (input.currentKey == KEY_ESC) {
    messages.set(1, "Quit? (y/n)");
    sound.risingSweep();
    box.alertBox(-1, -1);
    toolkit_.console.delayMs(100);
    sound.fallingSweep();
    const Key key = input.currentKey;
    // Either button anywhere but on the n.
    const bool clicked = (input.leftButton || input.rightButton) && key != Key::character('N');
    if (upperCased(key) == Key::character('Y') || key == KEY_ENTER || key == KEY_ESC || clicked) {
      sound.fallingSweep();
      return MenuResult::Quit;
    }
    input.flushInput();
  }
  if (input.currentKey == KEY_ENTER && box.menuSelection == book_.chapterCount) {
    sound.fallingSweep();
    return MenuResult::Quit;
  }
  viewer_.currentChapter = box.menuSelection;
  toolkit_.screens.popScreen();
  // With KEY_NONE no chapter is opened, and the pass still returns Continue.
  if (input.currentKey != KEY_NONE) viewer_.openChapter(fileNameOf(box.menuSelection));
  return MenuResult::Continue;
}

}  // namespace quire::menu
