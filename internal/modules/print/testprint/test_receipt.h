#pragma once

#include <chrono>

#include "internal/modules/print/receipt/receipt_payload.h"

namespace qb::print::testprint {

// The sample receipt of a receipt printer's test print: a store, four line
// items (one with options), tax, a cash payment with change and a footer,
// dated `now` in the machine's zone.
ReceiptPayload TestReceiptPayload(std::chrono::system_clock::time_point now);

}  // namespace qb::print::testprint
