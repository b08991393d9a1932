#pragma once

#include <optional>
#include <string>
#include <vector>

#include "internal/base/error.h"

namespace qb::checkout {

// The backend's validation messages refusing a sale or a coupon. It travels
// as the detail of an Error whose text is the messages joined by line feeds;
// callers find it with Error::Detail<OrderError>().
struct OrderError final : ErrorDetail {
  std::vector<std::string> Messages;
};

Error NewOrderError(std::vector<std::string> messages);

// An OrderError when `failure` carries a backend reply with validation
// messages; nothing otherwise.
std::optional<Error> OrderErrorFromReply(const Error& failure);

// Whether the backend turned the staff member's sign-in away (401): the
// same request can pass once they have signed in again.
bool RefusesTheSignIn(const Error& failure);

}  // namespace qb::checkout
