#pragma once

#include "internal/base/error.h"

namespace qb::print {

// A job with this idempotency key is already stored; both job repositories
// answer it, and callers treat it as "nothing to do".
inline const Error ErrDuplicateIdempotencyKey = Error::Sentinel("duplicate idempotency key");

}  // namespace qb::print
