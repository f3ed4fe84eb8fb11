#include "platform/cups_printer.h"

namespace quire::platform {

// Not ready until the print queue is reached.
std::uint8_t CupsPrinter::status(std::uint8_t /*printer*/) { return 0; }
std::unique_ptr<PrintJob> CupsPrinter::startJob() { return nullptr; }

}  // namespace quire::platform
