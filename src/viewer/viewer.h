#pragma once
// One chapter on the full screen: 24 rows of text and the status row, moved by keys and mouse.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/file_error.h"
#include "book/book_config.h"
#include "devices/printer_port.h"
#include "launcher/launcher.h"
#include "toolkit/toolkit.h"
#include "viewer/autoscroll.h"
#include "viewer/compressed_input.h"
#include "viewer/find.h"
#include "viewer/global_search.h"
#include "viewer/help.h"
#include "viewer/line_window.h"
#include "viewer/print.h"

namespace quire::viewer {

// How openChapter ended: single-file mode fails on a chapter it could not read or start.
enum class Opened : std::uint8_t { Viewed, NotListed, Unreadable, Launched, NotStarted };

class Viewer {
 public:
  // The viewer reads the book's records; find sets its resume flag for a moment.
  Viewer(toolkit::Toolkit& toolkit, LineWindow& window, launcher::Launcher& launcher,
         book::BookConfig& book, devices::PrinterPort& printerPort)
      : finder(*this, toolkit, window, book),
        search(*this, toolkit, window, book, launcher),
        scroller(*this, toolkit, window),
        help(toolkit, window, book),
        printer(toolkit, window, printerPort),
        toolkit_(toolkit),
        window_(window),
        launcher_(launcher),
        book_(book) {}

  // Launches, reports or views the chapter; returns when the reader has left it.
  Opened openChapter(std::string_view fileName);
  // Why the last chapter that openChapter found Unreadable could not be opened.
  [[nodiscard]] const base::FileError& openError() const { return openError_; }
  // The same in words, for a line on standard error: a compressed one's too.
  [[nodiscard]] std::string openWhy() const {
    return unreadableWhy_.empty() ? openError_.why() : unreadableWhy_;
  }
  // Why the last compressed chapter left could not be read to its end; "" when it could.
  [[nodiscard]] const std::string& brokenOff() const { return brokenOff_; }
  // The shared library that decompresses: a test names one that is missing.
  std::string decompressionLibrary = std::string(base::Decompressor::LIBRARY);
  // The file at `path` opened as the chapter, to show a match a search found in it: decompressed
  // when compressed. False when it cannot be now (a box says why where the viewer's would).
  bool openFound(const std::string& path);
  void viewChapter();
  void seekToLine(bool enterLoop);
  // The next seek is to a top line (+N) rather than to a saved bottom one: where lines wrap, the
  // page is then laid out down from that line, so that it shows on the top row.
  bool seekToTopLine = false;
  void viewerLoop();
  void redrawPage();
  // The page after lines came from standard input: on the last while following, filled while
  // the first page is short, else as it was.
  void showArrived();

  std::int16_t currentChapter = 0;
  // A book is read, rather than one file (or standard input) alone.
  [[nodiscard]] bool inBook() const { return book_.configLoaded; }
  // What the file alone is called where the viewer names it; a book's chapter goes by its title.
  std::string fileShownAs;
  // The chapter's name as the status row shows it.
  [[nodiscard]] std::string chapterName() const;

  // What the rows of the command table run; each leaves in currentKey the key the loop goes on
  // with.
  Finder finder;
  GlobalSearch search;
  Autoscroll scroller;
  HelpScreen help;
  ChapterPrinter printer;

 private:
  void closeChapter();
  // The page's bottom put where slot `top` is the page's top line, as many lines after it as fit.
  void showFromTop(int top);
  // A compressed chapter is read through a spool of its own, from the one open now; false when
  // it cannot be read (the box said why) or the reader left while its first page came.
  enum class Decompressed : std::uint8_t { Plain, Opened, Unreadable, Left };
  Decompressed openDecompressed(std::string_view shownAs);
  // A compressed chapter that broke off says so once, in the status row.
  void tellBrokenOff();

  toolkit::Toolkit& toolkit_;
  LineWindow& window_;
  launcher::Launcher& launcher_;
  book::BookConfig& book_;
  base::FileError openError_;
  std::string unreadableWhy_;
  std::string brokenOff_;
  std::unique_ptr<CompressedInput> compressed_;  // the compressed chapter open, if any
  bool brokenOffTold_ = false;
};

}  // namespace quire::viewer
