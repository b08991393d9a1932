#pragma once

#include "internal/base/error.h"

namespace qb::print {

// A job with that idempotency key exists already: the request was seen
// before. Both job repositories return this one value.
extern const Error ErrDuplicateIdempotencyKey;  // "duplicate idempotency key"

// A driver failure that trying again cannot mend (unknown printer, media the
// printer does not take, no permission): the spoolers fail the job at once.
bool isPermanentError(const Error& error);

}  // namespace qb::print
