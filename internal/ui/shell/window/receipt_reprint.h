#pragma once

#include "internal/logging/logger.h"

namespace qb::print {
class ReceiptSpooler;
}

namespace qb::shell {

// Submits the most recently printed receipt again: one copy from this till
// under the original's key with ":reprint", so the spooler's idempotency
// decides whether a second reprint prints. Blocks on the database; only
// logs what happened.
void ReprintLastReceipt(print::ReceiptSpooler& spooler, const logging::Logger& logger);

}  // namespace qb::shell
