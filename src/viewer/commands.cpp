/*
 * Ties keys to actions in one table and runs the action for the current key. runCommands looks the
 * key up: a plain key's action runs at once, while an extended key goes through runExtended, which
 * brings the colours into range between the colour steps and the page moves. Actions talk back
 * through the shared CommandContext, above all through currentKey, which may hold a further key to
 * act on when they return. The same table, help texts included, is handed out by viewerCommands.
 */
#include "viewer/commands.h"

#include "viewer/colour_keys.h"
#include "viewer/control_keys.h"
#include "viewer/notices.h"
#include "viewer/page_moves.h"
#include "viewer/viewer.h"

namespace quire::viewer {

namespace {
using namespace terminal::keys;
using toolkit::ColourScheme;
using Stage = Command::Stage;

void showHelp(CommandContext& c) {
  c.viewer.help.showHelp();
}

// G searches the book; a file alone has no book to search, and g and G go to its ends instead.
void bookSearchOrEnds(CommandContext& c) {
  // One table entry serves both cases of the letter, so c.typed is what tells g from G; anything
  // but a small g goes to the end.
  if (c.viewer.inBook()) {
    c.viewer.search.globalSearch();
  } else if (c.typed == Key::character('g')) {
    asExtended<SCAN_HOME>(c);
  } else {
    asExtended<SCAN_END>(c);
  }
}

// Both lookups go from the top and take the first match, so where two entries accept the same key
// the earlier one wins. An entry with a null run is there for its help text and is passed over by
// commandFor.
constexpr Command COMMANDS[] = {
    // Wherever it comes from (the key, the right button, a search, a slide's drain), the loop
    // ends the chapter on Esc once the page is drawn.
    {KEY_ESC, nullptr, {7, 0, "[Esc] : To Exit chapter or Exit to DOS"}},
    {Key::character('P'),
     [](CommandContext& c) {
       c.viewer.printer.printChapter();
       // Whatever key is there after printing is dropped, so that nothing later takes it for a
       // command.
       c.toolkit.input.currentKey = KEY_NONE;
     },
     {13, 0, "[P] : Print file to paper"}},
    {Key::character('S'),
     [](CommandContext& c) { c.viewer.finder.findInChapter(); },
     {11, 0, "[S] : Search for a particular word or phrase"}},
    {Key::character('G'), &bookSearchOrEnds, {11, 53, "[G] : Global Search"}},
    {Key::character('Q'), [](CommandContext& c) { c.leave = true; }},
    {Key::character('T'),
     [](CommandContext& c) { c.toolkit.sound.soundOn = !c.toolkit.sound.soundOn; },
     {19, 0, "[T] : Turn off/on sound"}},
    {controlKey('E'), &asExtended<SCAN_UP>},
    {controlKey('X'), &asExtended<SCAN_DOWN>},
    {controlKey('R'), &asExtended<SCAN_PGUP>},
    {controlKey('K'), &ctrlKPrefix},
    {controlKey('Q'), &ctrlQPrefix},
    {CommandKeys::anyWayCodes('1', '9'),
     [](CommandContext& c) { c.viewer.scroller.autoscroll(); },
     {17, 0, "[1] through [9]  Autoscroll at various speeds. (Try it!) Any key to stop"}},
    {CommandKeys::anyWayCodes('J', 'J'), &showHelp},
    // The keys of a pager's user, on keys left free.
    {Key::character(' '), &asExtended<SCAN_PGDN>, {6, 0, "[Space] & [B] : Pg Dn & Pg Up"}},
    {Key::character('B'),
     &asExtended<SCAN_PGUP>,
     {6, 34, "[g] & [G] : Home & End, in a file alone"}},
    {Key::character('/'),
     [](CommandContext& c) { c.viewer.finder.findInChapter(); },
     {12, 0, "[/] : Search too"}},
    {Key::character('N'),
     [](CommandContext& c) { c.viewer.finder.findAgain(c.typed == Key::character('n')); },
     {12, 34, "[n] & [N] : Next & previous match"}},
    {Key::character('H'), &showHelp, {10, 0, "[H] : Help too"}},
    {Key::character('='), &showPlace, {10, 34, "[=] : Where am I, in the status row"}},
    {Key::character('M'),
     &toggleMouse,
     {20, 0, "[M] : Mouse off & on; the terminal selects text while off, or with Shift"}},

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
    {Key::scan(SCAN_UP),
     &lineUp,
     {5, 0, "[Pg Up], [Pg Dn], [Home], [End], & arrow keys : Scrolling"},
     Stage::Move},
    {Key::scan(SCAN_DOWN), &lineDown, {}, Stage::Move},
    {Key::scan(SCAN_PGDN), &pageDown, {}, Stage::Move},
    {Key::scan(SCAN_PGUP), &pageUp, {}, Stage::Move},
    {Key::scan(SCAN_HOME), &firstPage, {}, Stage::Move},
    {Key::scan(SCAN_END), &lastPage, {}, Stage::Move},
};

// Matches the whole key, not just its code, and gives null for a key without an action.
const Command* commandFor(Key key) {
  for (const Command& command : COMMANDS) {
    if (command.run != nullptr && command.keys.holds(key)) return &command;
  }
  return nullptr;
}

// Looks at the code alone, so an extended key can find a plain key's entry: Alt-N carries the code
// of 1 and so means the first autoscroll speed. The result is run without a null check on run, so
// an entry that takes codes this way must have one.
const Command* anyWayCommandFor(KeyCode code) {
  for (const Command& command : COMMANDS) {
    if (command.keys.takesCode(code)) return &command;
  }
  return nullptr;
}

// The order matters. A colour key may step out of range, and applyColours must wrap it before
// anything is drawn: F4 takes a text background of 7 to 8, which becomes 0. command may be null,
// since an extended key without an entry still has the colours applied.
void runExtended(CommandContext& c, const Command* command) {
  if (command != nullptr && command->stage == Stage::BeforeColours) command->run(c);
  // Every extended key, a colour key or not, brings the colours into range and onto the text.
  applyColours(c);
  // Moves wait until the console has the text's colours. They may also change currentKey, which is
  // why it is read afresh below instead of being passed in.
  if (command != nullptr && command->stage == Stage::Move) command->run(c);
  // What the key leaves, itself or the last key typed during End's slides, goes on by its code.
  if (const Command* then = anyWayCommandFor(c.toolkit.input.currentKey.code)) then->run(c);
}
}  // namespace

// The table is static, so the span stays valid for as long as the program runs.
std::span<const Command> viewerCommands() {
  return COMMANDS;
}

void runCommands(CommandContext& context) {
  // Copied, because the action may overwrite currentKey while it runs.
  const Key key = context.toolkit.input.currentKey;
  const Command* command = commandFor(key);
  if (key.extended) {
    // Passed on even when null, unlike a plain key, which does nothing without an entry.
    runExtended(context, command);
  } else if (command != nullptr) {
    command->run(context);
  }
}

void runSecondKey(CommandContext& context) {
  const Key key = context.toolkit.input.currentKey;
  // Lets through extended keys and codes that count whichever way they come. Any other plain key
  // is ignored here, even if it has an action of its own when typed alone.
  if (key.extended || anyWayCommandFor(key.code) != nullptr) runCommands(context);
}

}  // namespace quire::viewer
