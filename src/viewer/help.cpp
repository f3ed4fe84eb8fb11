#include "viewer/help.h"

#include <array>
#include <string_view>
#include <utility>

#include "book/book_config.h"
#include "toolkit/toolkit.h"
#include "viewer/line_window.h"

namespace quire::viewer {

namespace {
// Message line and text; the even lines between stay blank.
constexpr std::array<std::pair<int, std::string_view>, 11> HELP_LINES = {{
    {2, "_______________________________ HELP SCREEN _______________________________"},
    {3, "The Following keys do:"},
    {5, "[Pg Up], [Pg Dn], [Home], [End], & arrow keys : Scrolling"},
    {7, "[Esc] : To Exit chapter or Exit to DOS"},
    {9, "[F1] : Help, This screen"},
    {11, "[S] : Search for a particular word or phrase         [G] : Global Search"},
    {13, "[P] : Print file to paper"},
    {15, "[F3] through [F10] or Left & Right Arrows : Change colors"},
    {17, "[1] through [9]  Autoscroll at various speeds. (Try it!) Any key to stop"},
    {19, "[T] : Turn off/on sound"},
    {21, "                                               Press any key to continue"},
}};

// The widest box whose centred frame still starts on the screen.
constexpr int WIDEST_CENTRED = 75;
}  // namespace

void HelpScreen::fillLines() {
  toolkit::MessageLines& messages = toolkit_.messages;
  messages.clearMessages();  // closed boxes leave them empty; a stray line would stretch the box
  messages.centreMessages = false;
  messages.set(1, book_.bookTitle.view());
  for (const auto& [n, text] : HELP_LINES) messages.set(n, text);
}

void HelpScreen::showHelp() {
  toolkit_.sound.risingSweep();
  fillLines();
  toolkit::Console& console = toolkit_.console;
  console.setWindow(1, 1, 80, 25);
  console.clearWindow();
  toolkit::MessageLines& messages = toolkit_.messages;
  messages.measureMessages();
  // A full-width title would centre the frame at column 0; pin it to the corner instead.
  const int place = messages.messageWidth > WIDEST_CENTRED ? 1 : -1;
  toolkit_.boxes.alertBox(place, place);
  toolkit_.sound.fallingSweep();
  window_.showKeysStatus();
  toolkit_.input.flushInput();
}

}  // namespace quire::viewer
