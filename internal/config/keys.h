#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/config/value.h"

namespace qb::config {

// One key of the configuration: its default and how the file shows it. The
// table of them is the one statement of both the defaults and the commented
// template written on first start.
struct KeySpec {
  std::string key;  // "section.name"
  Value value;      // the default
  // What the key means. The template writes it above the key, one "# " line
  // per line of it; a key without one follows the key before it with no blank
  // line between. The README's configuration section shows it too.
  std::string comment = {};
  bool persisted = true;     // written by every rewrite of the file
  bool in_template = true;   // shown in the template
  std::string written = {};  // the value as the template writes it, when not in the rewrite's form
  bool installed = false;    // supplied by the installation, not by staff: a reset keeps it
};

// Every declared key, in the order the template and the rewrite write them.
// Values that come with an installation (service keys, the analytics
// endpoint) are empty here; the configuration file supplies them.
const std::vector<KeySpec>& Keys();

// The declared default of `key`; an empty text for an undeclared key.
const Value& DefaultOf(std::string_view key);
// The same as an integer, for counts.
std::int64_t DefaultInt(std::string_view key);

// A key the code reads on purpose without declaring it: to its reader an
// absent key means "not set", which a default would hide.
struct UndeclaredKey {
  std::string_view key;      // "section.name"
  std::string_view meaning;  // what it sets, and what an absent key means
};
const std::vector<UndeclaredKey>& UndeclaredKeys();

// Whether a reset to the defaults keeps the key's value: the installation's
// own keys (the device's identity, its service addresses, the card-reader
// pairing) and the undeclared keys, which no screen can enter again.
bool KeptByReset(std::string_view key);

}  // namespace qb::config
