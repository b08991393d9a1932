#pragma once

// The printer state the print service's status poll publishes.

#include "internal/events/topic.h"
#include "internal/modules/print/drivers/printer_driver.h"

namespace qb::print {

inline constexpr events::Topic<PrinterStatusEvent> kPrinterStatusChanged{"printer.status.changed"};
// A printer was added, changed or removed; subscribers read no payload.
inline constexpr events::Topic<events::NoPayload> kPrinterConfigChanged{"printer.config.changed"};

}  // namespace qb::print
