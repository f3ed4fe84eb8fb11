#pragma once
// The printer "LPT1": a status byte as the PC's printer service gives it, and print jobs that take
// lines of text in code page 437.
#include <cstdint>
#include <memory>
#include <span>

namespace quire::devices {

inline constexpr std::uint8_t PRINTER_NOT_BUSY = 0x80;
inline constexpr std::uint8_t PRINTER_OUT_OF_PAPER = 0x20;
inline constexpr std::uint8_t PRINTER_SELECTED = 0x10;
inline constexpr std::uint8_t PRINTER_IO_ERROR = 0x08;

class PrintJob {
 public:
  // Cancels the job unless finish() succeeded first.
  virtual ~PrintJob() = default;
  // One line of code page 437 text; the job ends it with CR LF. False when the write failed: the
  // job is then dead and only its cancellation is left.
  virtual bool writeLine(std::span<const std::uint8_t> line) = 0;
  // Hands the whole job to the printer. False when that failed.
  virtual bool finish() = 0;
};

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  // The status byte of printer number `printer` (0 is LPT1).
  [[nodiscard]] virtual std::uint8_t status(std::uint8_t printer) = 0;
  // A new job on LPT1, or null when none can be started.
  virtual std::unique_ptr<PrintJob> startJob() = 0;
};

}  // namespace quire::devices
