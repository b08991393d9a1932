#pragma once

#include <string>

#include "internal/base/error.h"

namespace qb::config {
class Provider;
class WritableProvider;
}  // namespace qb::config

namespace qb::card_reader {

// The paired reader, the "stripe_terminal" section of the configuration
// file; every field is empty while no reader is paired.
struct Config {
  std::string ReaderID;
  std::string ReaderLabel;
  std::string LocationID;
  std::string StoreID;

  // A reader ID other than white space.
  bool IsPaired() const;

  friend bool operator==(const Config&, const Config&) = default;
};

// The four keys, the IDs trimmed and the label as it stands.
Config Load(const config::Provider& cfg);

// The four keys in one rewrite of the file: a failed write leaves the
// previous pairing whole, never a new reader beside the old location.
[[nodiscard]] Status Save(const Config& pairing, config::WritableProvider& cfg);

}  // namespace qb::card_reader
