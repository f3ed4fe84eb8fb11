#include "viewer/print.h"

#include <algorithm>

#include "text/linux_text.h"
#include "toolkit/toolkit.h"
#include "viewer/line_window.h"

namespace quire::viewer {

namespace {
constexpr std::string_view PROBLEM = "Problem with printer.";
constexpr std::string_view NO_PAPER = "Printer out of paper.";
}  // namespace

void ChapterPrinter::printChapter() {
  toolkit::Input& input = toolkit_.input;
  toolkit::MessageLines& messages = toolkit_.messages;
  toolkit_.sound.risingSweep();
  messages.centreMessages = false;
  messages.set(1, "You have selected the Print option ([P]).");
  messages.set(2, "Do you want a paper copy? (y/n)");
  toolkit_.boxes.alertBox(-1, 1);
  input.currentKey = toolkit::upperCased(input.currentKey);
  if (input.currentKey == toolkit::Key::character('Y')) {
    if (printerStatus() <= 1) {
      if (!sendChapter()) reportPrinter(PROBLEM);
    } else {
      reportPrinter(printerStatus() == 2 ? NO_PAPER : PROBLEM);
    }
  }
  window_.showKeysStatus();
}

bool ChapterPrinter::sendChapter() {
  text::TextFile& file = window_.chapterFile();
  // From a pipe, what has come when it ends or Esc stops the reading: one that goes on would
  // never let the print end.
  (void)window_.readInputToEnd();
  // The line window reads on from here afterwards (the reading above may have filled it).
  const std::uint64_t resumeAt = file.tell();
  file.keepGrowing(false);
  file.rewind();
  if (window_.scrambled() && !file.eof()) file.skipLine();
  // A job only once there is a line, so that an empty chapter sends nothing at all.
  std::unique_ptr<devices::PrintJob> job;
  bool sent = true;
  while (sent && !file.eof()) {
    toolkit_.console.checkBreak();  // each line waits on the print queue as well
    // A line of Linux text comes whole, and prints wrapped as the page wraps it; any other line is
    // one row already.
    const std::span<const std::uint8_t> line = window_.readChapterLine();
    std::size_t at = 0;
    do {
      const std::size_t row = std::min(line.size() - at, text::WRAP_COLUMNS);
      if (!job) job = port_.startJob();
      sent = job && job->writeLine(line.subspan(at, row));
      at += row;
    } while (sent && at < line.size());
  }
  file.keepGrowing(true);
  file.seek(resumeAt);
  if (sent && job) sent = job->finish();
  return sent;  // a job left unfinished cancels itself here
}

void ChapterPrinter::reportPrinter(std::string_view problem) {
  toolkit_.messages.set(1, problem);
  toolkit_.messages.set(2, "Press any key..");
  toolkit_.boxes.alertBox(-1, -1);
  toolkit_.input.flushInput();
}

bool ChapterPrinter::printerReady(std::uint8_t printer) {
  const std::uint8_t s = port_.status(printer);
  return (s & devices::PRINTER_NOT_BUSY) != 0 && (s & devices::PRINTER_SELECTED) != 0 &&
         (s & devices::PRINTER_IO_ERROR) == 0;
}

bool ChapterPrinter::paperOut(std::uint8_t printer) {
  return (port_.status(printer) & devices::PRINTER_OUT_OF_PAPER) != 0;
}

std::uint8_t ChapterPrinter::printerStatus() {
  if (printerReady(0)) return paperOut(0) ? 2 : 1;
  return 3;
}

}  // namespace quire::viewer
