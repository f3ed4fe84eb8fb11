#include "viewer/help.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "book/book_config.h"
#include "text/linux_text.h"
#include "toolkit/toolkit.h"
#include "viewer/commands.h"
#include "viewer/line_window.h"

namespace quire::viewer {

namespace {
// The lines that name no command; the even lines between the ones given stay blank.
constexpr std::array<std::pair<int, std::string_view>, 3> FRAME_LINES = {{
    {2, "_______________________________ HELP SCREEN _______________________________"},
    {3, "The Following keys do:"},
    {21, "                                               Press any key to continue"},
}};

// Under the colour keys, in Linux text only: a code page 437 chapter's help stays as it was.
constexpr int LINUX_TEXT_LINE = 16;
constexpr std::array<std::string_view, 16> COLOUR_NAMES = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
    "light red", "light magenta", "yellow",    "white"};

// The widest box whose centred frame still starts on the screen.
constexpr int WIDEST_CENTRED = 75;

// Puts text at a column of the line, with blanks before it where the line is shorter.
void place(toolkit::MessageLines::Line& line, std::size_t column, std::string_view text) {
  std::string placed(line.view());
  placed.resize(std::max(placed.size(), column + text.size()), ' ');
  placed.replace(column, text.size(), text);
  line = placed;
}
}  // namespace

std::string linuxTextHelpLine(int textFg, int textBg) {
  auto name = [&](std::uint8_t look) {
    const int colour = text::coloursOf({look, text::LOOK_OWN}, textFg, textBg).fg;
    return std::string(COLOUR_NAMES[static_cast<std::size_t>(colour) & 15]);
  };
  return "Linux text: bold shows " + name(text::LOOK_OWN_BRIGHT) + ", underline " +
         name(text::LOOK_UNDERLINED);
}

void HelpScreen::fillLines() {
  toolkit::MessageLines& messages = toolkit_.messages;
  messages.clearMessages();  // closed boxes leave them empty; a stray line would stretch the box
  messages.centreMessages = false;
  messages.set(1, book_.bookTitle.view());
  for (const auto& [n, text] : FRAME_LINES) messages.set(n, text);
  for (const Command& command : viewerCommands()) {
    const HelpText& help = command.help;
    if (help.line == 0) continue;
    place(messages.line(help.line), static_cast<std::size_t>(help.column), help.text);
  }
  if (window_.linuxText()) {
    const toolkit::ColourScheme& colours = toolkit_.colours;
    messages.set(LINUX_TEXT_LINE, linuxTextHelpLine(colours.textFg, colours.textBg));
  }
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
