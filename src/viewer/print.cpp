#include "viewer/print.h"

#include "toolkit/toolkit.h"

namespace quire::viewer {

void ChapterPrinter::printChapter() {}

bool ChapterPrinter::printerReady(std::uint8_t printer) {
  const std::uint8_t s = port_.status(printer);
  return (s & platform::PRINTER_NOT_BUSY) != 0 && (s & platform::PRINTER_SELECTED) != 0 &&
         (s & platform::PRINTER_IO_ERROR) == 0;
}

bool ChapterPrinter::paperOut(std::uint8_t printer) {
  return (port_.status(printer) & platform::PRINTER_OUT_OF_PAPER) != 0;
}

std::uint8_t ChapterPrinter::printerStatus() {
  if (printerReady(0)) return paperOut(0) ? 2 : 1;
  return 3;
}

}  // namespace quire::viewer
