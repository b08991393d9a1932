#pragma once

#include <string>
#include <vector>

#include "internal/config/value.h"

namespace qb::config {

// One compiled-in default.
struct DefaultEntry {
  std::string key;
  Value value;
  bool persisted;  // written by every rewrite of the file
};

// The defaults table, in the order the rewrite writes the persisted keys.
// Values that come with an installation (service keys, the analytics
// endpoint) are empty here; the configuration file supplies them.
const std::vector<DefaultEntry>& Defaults();

// Puts every default into the store, replacing what is there.
void LoadDefaults(Store& store);

}  // namespace qb::config
