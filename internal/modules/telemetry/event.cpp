/*
 * Sets a field after a linear search from the front, which keeps insertion order and, if every
 * entry comes this way, keeps keys unique.
 */
#include "internal/modules/telemetry/event.h"

#include <algorithm>

namespace qb::telemetry {

void SetField(Fields& fields, std::string key, logging::Value value) {
  auto existing = std::find_if(fields.begin(), fields.end(), [&](const auto& field) { return field.first == key; });
  if (existing != fields.end()) {
    existing->second = std::move(value);
  } else {
    fields.emplace_back(std::move(key), std::move(value));
  }
}

}  // namespace qb::telemetry
