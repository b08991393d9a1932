#pragma once

#include "internal/base/error.h"

namespace qb::checkout {

// What staff are told when the backend did not take their decision on a
// cancel: a fixed text per kind of failure, or the backend's own message for
// a refusal when it is a short plain sentence.
Error decisionError(const Error& failure);

}  // namespace qb::checkout
