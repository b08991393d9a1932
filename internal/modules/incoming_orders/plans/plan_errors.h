#pragma once

#include "internal/base/error.h"

// The meal-plan counter's own failures, which callers tell apart with Is().
namespace qb::incoming_orders {

// "pass response belongs to another store".
extern const Error ErrPassOtherStore;
// "server returned no pass authorization; scan again".
extern const Error ErrPassNotAuthorized;
// "server result incomplete; retry the same request to recover": the action
// may have been done; its journal row stays for a retry.
extern const Error ErrScheduledResultIncomplete;
// "local recovery storage unavailable": no journal, so no action is sent.
extern const Error ErrRecoveryStorageUnavailable;

}  // namespace qb::incoming_orders
