#pragma once

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace qb::print {
class ActivityReports;
}

namespace qb::connect {

class APIClient;
class AuthStore;

// One pass of the print activity upload: the ledger's pending rows of this
// paired store and device go to the backend, and each is acknowledged at the
// revision sent (a row that changed meanwhile stays pending). Rows carrying
// station evidence stay pending while the backend answers a
// "station_evidence_version" of 0 or less.
[[nodiscard]] Status SyncPrintActivity(const Context& ctx, AuthStore& auth, APIClient& api,
                                       print::ActivityReports& ledger);

}  // namespace qb::connect
