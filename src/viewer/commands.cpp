#include "viewer/commands.h"

#include "viewer/colour_keys.h"
#include "viewer/control_keys.h"
#include "viewer/page_moves.h"
#include "viewer/viewer.h"

namespace quire::viewer {

namespace {
using namespace terminal::keys;
using toolkit::ColourScheme;
using Key = CommandKey;

void showHelp(CommandContext& c) {
  c.viewer.help.showHelp();
}

// Each row sees the key as the rows before it left it: a row may hand a later one another key
// (Ctrl-E becomes the Up arrow) or leave none (P), so the order is part of what the keys do.
constexpr Command COMMANDS[] = {
    // Wherever it comes from (the key, the right button, a search, a slide's drain), the loop
    // ends the chapter on Esc once the page is drawn.
    {Key::typed(KEY_ESC), nullptr, {7, 0, "[Esc] : To Exit chapter or Exit to DOS"}},
    {Key::typed('P'),
     [](CommandContext& c) {
       c.viewer.printer.printChapter();
       c.toolkit.input.currentKey = KEY_NONE;
     },
     {13, 0, "[P] : Print file to paper"}},
    {Key::typed('S'),
     [](CommandContext& c) { c.viewer.finder.findInChapter(); },
     {11, 0, "[S] : Search for a particular word or phrase"}},
    {Key::typed('G'),
     [](CommandContext& c) { c.viewer.search.globalSearch(); },
     {11, 53, "[G] : Global Search"}},
    {Key::typed('Q'), [](CommandContext& c) { c.leave = true; }},
    {Key::typed('T'),
     [](CommandContext& c) { c.toolkit.sound.soundOn = !c.toolkit.sound.soundOn; },
     {19, 0, "[T] : Turn off/on sound"}},
    {Key::typed(controlKey('E')), &asExtended<SCAN_UP>},
    {Key::typed(controlKey('X')), &asExtended<SCAN_DOWN>},
    {Key::typed(controlKey('R')), &asExtended<SCAN_PGUP>},
    {Key::typed(controlKey('K')), &ctrlKPrefix},
    {Key::typed(controlKey('Q')), &ctrlQPrefix},
    // An extended key: the rows below take its scan code.
    {Key::typed(0), &readScanCode},

    {Key::scan(SCAN_F1), &showHelp, {9, 0, "[F1] : Help, This screen"}},
    {Key::scan(SCAN_F3),
     &stepColour<&ColourScheme::textBg, -1>,
     {15, 0, "[F3] through [F10] or Left & Right Arrows : Change colors"}},
    {Key::scan(SCAN_F4), &stepColour<&ColourScheme::textBg, 1>},
    {Key::scan(SCAN_F5), &stepColour<&ColourScheme::textFg, -1>},
    {Key::scan(SCAN_F6), &stepColour<&ColourScheme::textFg, 1>},
    {Key::scan(SCAN_F7), &stepColour<&ColourScheme::highlightBg, -1>},
    {Key::scan(SCAN_F8), &stepColour<&ColourScheme::highlightBg, 1>},
    {Key::scan(SCAN_F9), &stepColour<&ColourScheme::highlightFg, -1>},
    {Key::scan(SCAN_F10), &stepColour<&ColourScheme::highlightFg, 1>},
    {Key::scan(SCAN_RIGHT), &stepColour<&ColourScheme::textBg, 1>},
    {Key::scan(SCAN_LEFT), &stepColour<&ColourScheme::textBg, -1>},
    // Every extended key, a colour key or not, brings the colours into range and onto the text.
    {Key::everyScan(), &applyColours},
    {Key::scan(SCAN_UP),
     &lineUp,
     {5, 0, "[Pg Up], [Pg Dn], [Home], [End], & arrow keys : Scrolling"}},
    {Key::scan(SCAN_DOWN), &lineDown},
    {Key::scan(SCAN_PGDN), &pageDown},
    {Key::scan(SCAN_PGUP), &pageUp},
    {Key::scan(SCAN_HOME), &firstPage},
    // The last scan row: a key typed during its slides reaches the rows below still marked
    // extended.
    {Key::scan(SCAN_END), &lastPage},

    // These take the code whichever way it came: after End, and from Alt-N and Alt-M, whose scan
    // codes are those of "1" and "2".
    {Key::either('1', '9'),
     [](CommandContext& c) { c.viewer.scroller.autoscroll(); },
     {17, 0, "[1] through [9]  Autoscroll at various speeds. (Try it!) Any key to stop"}},
    {Key::either('J', 'J'), &showHelp},
};
}  // namespace

std::span<const Command> viewerCommands() {
  return COMMANDS;
}

void runCommands(CommandContext& context) {
  for (const Command& command : COMMANDS) {
    if (command.run == nullptr ||
        !command.key.answers(context.toolkit.input.currentKey, context.extended)) {
      continue;
    }
    command.run(context);
    if (context.leave) return;
  }
}

}  // namespace quire::viewer
