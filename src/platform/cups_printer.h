#pragma once
// LPT1 as the system's default print queue, through libcups.
#include "platform/printer_port.h"

namespace quire::platform {

class CupsPrinter final : public PrinterPort {
 public:
  [[nodiscard]] std::uint8_t status(std::uint8_t printer) override;
  std::unique_ptr<PrintJob> startJob() override;
};

}  // namespace quire::platform
