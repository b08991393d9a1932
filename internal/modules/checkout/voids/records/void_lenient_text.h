#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/jsonx/value.h"

namespace qb::checkout {

// Reads ids, amounts and times that the backend sends as a string, a number
// or a boolean, keeping a number's text as written; absent leaves the field,
// null empties it. The first failure is kept unprefixed, as the backend's own
// decoder reports it, and the reads after it do nothing.
class LenientText {
 public:
  explicit LenientText(const jsonx::Value& object) : object_(object) {}

  void Text(std::string_view key, std::string& field);

  const std::optional<Error>& Failure() const { return error_; }

 private:
  const jsonx::Value& object_;
  std::optional<Error> error_;
};

}  // namespace qb::checkout
