#pragma once

// The printer state the print service's status poll publishes.

#include "internal/events/topic.h"
#include "internal/modules/print/drivers/printer_driver.h"

namespace qb::print {

inline constexpr events::Topic<PrinterStatusEvent> kPrinterStatusChanged{"printer.status.changed"};

}  // namespace qb::print
