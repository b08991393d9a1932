/*
 * Builds errors whose identity is kept apart from their text. Sentinel gives each new error a
 * number of its own, Wrapped and Retexted copy the numbers and the detail into an error with other
 * text, and Is compares numbers only.
 */
#include "internal/base/error.h"

#include <algorithm>
#include <atomic>

namespace qb {

Error Error::Sentinel(std::string message) {
  // Local to the function, so it is ready even when a sentinel in another file is built during
  // static initialization.
  static std::atomic<std::uint64_t> next_identity{1};
  Error error(std::move(message));
  error.identities_.push_back(next_identity.fetch_add(1));
  return error;
}

bool Error::Is(const Error& sentinel) const {
  // An error without a number matches nothing; front() below needs at least one.
  if (sentinel.identities_.empty()) return false;
  return std::any_of(identities_.begin(), identities_.end(), [&](std::uint64_t id) {
    return id == sentinel.identities_.front();
  });
}

Error Error::Wrapped(std::string_view context) const {
  Error wrapped(std::string(context) + ": " + message_);
  wrapped.identities_ = identities_;
  wrapped.detail_ = detail_;
  return wrapped;
}

Error Error::Retexted(std::string message) const {
  Error retexted(std::move(message));
  retexted.identities_ = identities_;
  retexted.detail_ = detail_;
  return retexted;
}

Error Error::WithDetail(std::shared_ptr<const ErrorDetail> detail) const {
  Error detailed = *this;
  detailed.detail_ = std::move(detail);
  return detailed;
}

}  // namespace qb
