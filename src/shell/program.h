#pragma once
// One run of quire: owns every long-lived record and runs from the command line to the end.
// main builds one on the real platform; a test builds one per scenario on doubles.
#include <span>
#include <string>
#include <string_view>

#include "launcher/launcher.h"
#include "menu/main_menu.h"
#include "platform/clock.h"
#include "platform/printer_port.h"
#include "platform/process_runner.h"
#include "platform/terminal.h"
#include "platform/tone_generator.h"
#include "shell/book_config.h"
#include "toolkit/toolkit.h"
#include "viewer/line_window.h"
#include "viewer/viewer.h"

namespace quire::shell {

// The notice line that stands in for a book's title where no book is read.
inline constexpr std::string_view PRODUCT_NOTICE =
    "quire - a text-mode book reader. Free software under the MIT licence.";
// The two lines shutdown shows when a book asks for them.
inline constexpr std::string_view NOTICE_LINE_1 =
    "Thank you for reading with quire, the text-mode book reader for terminals.";
inline constexpr std::string_view NOTICE_LINE_2 =
    "quire is free software under the MIT licence; share it and the book.";

struct Platform {
  platform::Terminal& terminal;
  platform::Clock& clock;
  platform::ToneGenerator& tone;
  platform::ProcessRunner& runner;
  platform::PrinterPort& printer;
  bool utf8 = true;
};

class Program {
 public:
  explicit Program(Platform platform);

  // The arguments after the program's name. Returns the exit code; ProgramEnd.signal of a break
  // is kept in breakSignal().
  int run(std::span<const std::string> arguments);
  [[nodiscard]] int breakSignal() const { return breakSignal_; }

  [[noreturn]] void shutdown();
  // Does not return when the file cannot be opened.
  void loadConfig(std::string_view fileName);
  void readConfig();
  void saveConfig();
  // The book as saveConfig writes it.
  [[nodiscard]] std::string configText() const;

  toolkit::Toolkit toolkit;
  BookConfig book;
  viewer::LineWindow window;
  launcher::Launcher launcher;
  viewer::Viewer viewer;
  menu::MainMenu menu;

 private:
  void start(std::span<const std::string> arguments);
  void readTextLine(std::size_t maxLength);
  std::int64_t readNumberLine();
  int breakSignal_ = 0;
};

}  // namespace quire::shell
