#pragma once
// LPT1 as the system's default print queue, through libcups, which is loaded on first use.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "devices/printer_port.h"

namespace quire::devices {

// The status byte of a queue from its IPP state: printer-state (3 idle, 4 processing, 5 stopped),
// printer-is-accepting-jobs and printer-state-reasons (keywords separated by commas).
[[nodiscard]] std::uint8_t queueStatus(int printerState, bool accepting, std::string_view reasons);

struct CupsOptions {
  // Opened when the printer is first asked for; a library that cannot be loaded is a printer
  // that is not ready.
  std::string library = "libcups.so.2";
  // Bounds each status query, so that an unreachable server reads as "not ready" instead of
  // freezing the viewer.
  std::chrono::milliseconds answerWithin{800};
  // How long a job waits for the server before it gives up.
  std::chrono::milliseconds jobStall{10000};
};

class CupsLibrary;

class CupsPrinter final : public PrinterPort {
 public:
  explicit CupsPrinter(CupsOptions options = {});
  ~CupsPrinter() override;
  CupsPrinter(const CupsPrinter&) = delete;
  CupsPrinter& operator=(const CupsPrinter&) = delete;

  [[nodiscard]] std::uint8_t status(std::uint8_t printer) override;
  // The job must not outlive the printer: it calls into the library the printer holds.
  std::unique_ptr<PrintJob> startJob() override;

 private:
  // The library, loaded now if it was not yet; null when it cannot be.
  const CupsLibrary* library();

  CupsOptions options_;
  std::unique_ptr<CupsLibrary> library_;
};

}  // namespace quire::devices
