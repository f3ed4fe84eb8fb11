#pragma once
// LPT1 as the system's default print queue, through libcups.
#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/printer_port.h"

namespace quire::platform {

// The status byte of a queue from its IPP state: printer-state (3 idle, 4 processing, 5 stopped),
// printer-is-accepting-jobs and printer-state-reasons (keywords separated by commas).
[[nodiscard]] std::uint8_t queueStatus(int printerState, bool accepting, std::string_view reasons);

class CupsPrinter final : public PrinterPort {
 public:
  // answerWithin bounds each status query, so that an unreachable server reads as "not ready"
  // instead of freezing the viewer; a job waits jobStall for the server before it gives up.
  explicit CupsPrinter(std::chrono::milliseconds answerWithin = std::chrono::milliseconds{800},
                       std::chrono::milliseconds jobStall = std::chrono::milliseconds{10000})
      : answerWithin_(answerWithin), jobStall_(jobStall) {}

  [[nodiscard]] std::uint8_t status(std::uint8_t printer) override;
  std::unique_ptr<PrintJob> startJob() override;

 private:
  std::chrono::milliseconds answerWithin_;
  std::chrono::milliseconds jobStall_;
};

}  // namespace quire::platform
