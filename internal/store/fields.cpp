/*
 * Looks up a row's names and values without failing on a bad index, and words the errors that the
 * reading templates return.
 */
#include "internal/store/fields.h"

#include <fmt/format.h>

namespace qb::store {

std::string_view Fields::Name(std::size_t index) const {
  if (!names_ || index >= names_->size()) return "";
  return (*names_)[index];
}

// The result is a reference, so the NULL for a bad index is a static that outlives the call.
const Value& Fields::At(std::size_t index) const {
  static const Value kNull;
  return index < values_.size() ? values_[index] : kNull;
}

Error Fields::OutOfRange(std::size_t index) const {
  return Error(fmt::format("column {} out of range ({} columns)", index, values_.size()));
}

// Column 1 called "weight" gives "column 1 (weight)"; without a known name, just "column 1".
Error Fields::ColumnError(std::size_t index, const Error& cause) const {
  std::string_view name = Name(index);
  return name.empty() ? Wrap(cause, fmt::format("column {}", index))
                      : Wrap(cause, fmt::format("column {} ({})", index, name));
}

Error Fields::CountMismatch(std::size_t destinations) const {
  return Error(fmt::format("scan: {} destinations for {} columns", destinations, values_.size()));
}

}  // namespace qb::store
