#include "shell/program.h"

#include "toolkit/program_end.h"

namespace quire::shell {

Program::Program(Platform platform)
    : toolkit({platform.terminal, platform.clock, platform.tone, platform.utf8}),
      window(toolkit, book.resumePending),
      launcher(toolkit, platform.runner),
      viewer(toolkit, window, launcher, book, platform.printer),
      menu(toolkit, book, window, viewer) {}

int Program::run(std::span<const std::string> arguments) {
  try {
    start(arguments);
    return 0;
  } catch (const toolkit::ProgramEnd& end) {
    breakSignal_ = end.signal;
    return end.exitCode;
  }
}

void Program::start(std::span<const std::string> arguments) {
  toolkit.initToolkit();

  book.bookTitle = PRODUCT_NOTICE;
  book.resumePending = false;
  book.lastChapter = 1;
  for (ChapterEntry& entry : book.chapters) {
    entry.title.clear();
    entry.fileName.clear();
  }
  book.configLoaded = false;
  toolkit.input.currentKey = toolkit::KEY_NONE;

  if (arguments.empty()) {
    loadConfig("book.cfg");
  } else {
    window.workLine = arguments[0];
    for (std::uint8_t& c : window.workLine.mutableBytes()) c = toolkit::upperCased(c);
    if (window.workLine.view().find(".CFG") != std::string_view::npos) {
      loadConfig(window.workLine.view());
    }
  }
  toolkit.boxes.menuSelection = book.lastChapter;

  if (book.configLoaded) {
    toolkit.sound.risingSweep();
    while (toolkit.input.currentKey != toolkit::KEY_ESC) {
      if (menu.mainMenu() == menu::MenuResult::Quit) shutdown();
    }
    throw toolkit::ProgramEnd{0};
  }

  if (arguments.empty()) shutdown();
  viewer.currentChapter = 1;
  toolkit.sound.soundOn = false;
  // Opened exactly as typed, at most 255 characters.
  const toolkit::BoundedString<255> name(arguments[0]);
  viewer.openChapter(name.view());
  shutdown();
}

void Program::shutdown() {
  toolkit::Console& console = toolkit.console;
  console.setBackground(0);
  console.setTextColour(book.noticeOnExit ? 12 : 7);
  console.setWindow(1, 1, 80, 25);
  console.clearWindow();
  if (book.noticeOnExit) {
    console.writeText(NOTICE_LINE_1);
    console.newLine();
    console.writeText(NOTICE_LINE_2);
    console.newLine();
  }
  console.setTextColour(7);
  toolkit.showCursor();
  if (book.noticeOnExit) {
    console.moveCursor(1, 3);
    console.writeText(" ");
    console.moveCursor(1, 3);
  }
  console.present();
  if (book.configLoaded) saveConfig();
  throw toolkit::ProgramEnd{0};
}

}  // namespace quire::shell
