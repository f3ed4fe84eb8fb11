#pragma once
// Printing the open chapter on LPT1, as the viewer shows its lines.
#include <cstdint>
#include <string_view>

#include "devices/printer_port.h"

namespace quire::toolkit {
class Toolkit;
}

namespace quire::viewer {

class LineWindow;

class ChapterPrinter {
 public:
  ChapterPrinter(toolkit::Toolkit& toolkit, LineWindow& window, devices::PrinterPort& port)
      : toolkit_(toolkit), window_(window), port_(port) {}

  // The viewer's P command.
  void printChapter();
  [[nodiscard]] bool printerReady(std::uint8_t printer);
  [[nodiscard]] bool paperOut(std::uint8_t printer);
  // 1 ready, 2 ready but out of paper, 3 not ready; for LPT1.
  [[nodiscard]] std::uint8_t printerStatus();

 private:
  // The chapter from its first line to the printer; false when the printer failed part way.
  bool sendChapter();
  void reportPrinter(std::string_view problem);

  toolkit::Toolkit& toolkit_;
  LineWindow& window_;
  devices::PrinterPort& port_;
};

}  // namespace quire::viewer
