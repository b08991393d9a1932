/*
 * Copies the default of each key in the key table into the store.
 */
#include "internal/config/defaults.h"

#include "internal/config/keys.h"

namespace qb::config {

void LoadDefaults(Store& store) {
  for (const KeySpec& spec : Keys()) store.insert_or_assign(spec.key, spec.value);
}

}  // namespace qb::config
