/*
 * Builds the error for a JSON value whose kind differs from the one wanted.
 */
#include "internal/modules/auth/backend/json_kind_error.h"

#include <fmt/format.h>

namespace qb::auth {

Error KindError(const jsonx::Value& value, std::string_view wanted) {
  return Error(fmt::format("cannot read {} as {}", jsonx::KindName(value.GetKind()), wanted));
}

}  // namespace qb::auth
