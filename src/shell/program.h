#pragma once
// One run of quire: owns every long-lived record and runs from the command line to the end.
// main builds one on the real platform; a test builds one per scenario on doubles.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/decompressor.h"
#include "base/pipe_spool.h"
#include "book/book_config.h"
#include "book/book_file.h"
#include "devices/printer_port.h"
#include "devices/tone_generator.h"
#include "launcher/launcher.h"
#include "menu/main_menu.h"
#include "programs/process_runner.h"
#include "terminal/terminal.h"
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
  terminal::Terminal& terminal;
  base::Clock& clock;
  devices::ToneGenerator& tone;
  programs::ProcessRunner& runner;
  devices::PrinterPort& printer;
  bool utf8 = true;
};

// What the command line adds to the arguments that choose the book or file.
struct StartOptions {
  text::LineNumber topLine = 0;  // the chapter line on the page's top row (+N); 0: the first page
  int input = -1;                // a descriptor shown as the file, read as it is read; -1: none
  // Where `input` is kept; the program's own when none. Closing a large one takes long, so main
  // keeps it until the terminal has been given back.
  base::PipeSpool* spool = nullptr;
  // Where the places in books that cannot be written back are kept; "": nowhere.
  std::string_view placesFile = {};
  // The shared library that decompresses: a test names one that is missing.
  std::string_view decompressionLibrary = base::Decompressor::LIBRARY;
};

// The exit status when the book or the file could not be read or started.
inline constexpr int EXIT_UNREADABLE = 1;

class Program {
 public:
  explicit Program(Platform platform);

  // The arguments after the program's name. Returns the exit code; ProgramEnd.signal of a break
  // is kept in breakSignal().
  int run(std::span<const std::string> arguments, const StartOptions& options = {});
  [[nodiscard]] int breakSignal() const { return breakSignal_; }
  // What could not be read or started, for standard error once the terminal is given back;
  // empty after a normal end.
  [[nodiscard]] const std::string& failure() const { return failure_; }
  // What standard error is told besides, such as the files a book of files left out; "" for
  // nothing.
  [[nodiscard]] const std::string& notice() const { return notice_; }

  [[noreturn]] void shutdown();
  // Reads the book and hands its settings to the pieces that use them. Does not return when the
  // file cannot be opened.
  void loadConfig(std::string_view fileName);
  // Takes the settings back from those pieces and writes the book back.
  void saveConfig();
  // The book file read, and how it is written back.
  [[nodiscard]] const book::BookFile& bookFile() const { return bookFile_; }

  toolkit::Toolkit toolkit;
  book::BookConfig book;
  viewer::LineWindow window;
  launcher::Launcher launcher;
  viewer::Viewer viewer;
  menu::MainMenu menu;

 private:
  void start(std::span<const std::string> arguments);
  [[noreturn]] void showSingleFile(std::string_view fileName, std::string_view shownAs);
  [[noreturn]] void showInput();
  // Compressed standard input is read on through a decompressor into the spool made afresh.
  void decompressInput(const std::string& directory);
  // A book of these files, only read. Returns how many were left out past its last entry.
  std::size_t listFiles(std::span<const std::string> paths);
  // The folder's book, read in the folder, or else a book of its files.
  void openFolder(const std::string& folder);
  // Standard input that failed (and so ended early) is said to have failed.
  void failOnInput();
  void fail(std::string text);
  // The book could not be read (bookError_ says why).
  void failOnMissingBook();
  // The book as the places file names it: its absolute path.
  [[nodiscard]] std::string bookKey() const;

  terminal::Terminal& terminal_;
  book::BookFile bookFile_;
  base::FileError bookError_;
  StartOptions options_;
  std::string typedName_;  // the first argument as typed, for the failure line
  std::string failure_;
  std::string notice_;
  bool bookWanted_ = false;  // a book is being opened
  int breakSignal_ = 0;
  base::PipeSpool ownSpool_;
  base::PipeSpool* spool_ = nullptr;  // standard input's, while it is shown
  // Compressed standard input's, its source once the first bytes have told.
  std::unique_ptr<base::Decompressor> inputDecompressor_;
  base::Compression inputCompression_ = base::Compression::None;
};

}  // namespace quire::shell
