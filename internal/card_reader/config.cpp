/*
 * Maps the reader pairing to and from four configuration keys. An empty or blank reader ID is what
 * marks the terminal as unpaired, so no separate flag has to be kept in step.
 */
#include "internal/card_reader/config.h"

#include "internal/base/text.h"
#include "internal/config/provider.h"

namespace qb::card_reader {

// Trims again, because a Config need not come from Load.
bool Config::IsPaired() const { return !TrimSpace(ReaderID).empty(); }

Config Load(const config::Provider& cfg) {
  return Config{.ReaderID = std::string(TrimSpace(cfg.GetString("stripe_terminal.reader_id"))),
                .ReaderLabel = cfg.GetString("stripe_terminal.reader_label"),
                .LocationID = std::string(TrimSpace(cfg.GetString("stripe_terminal.location_id"))),
                .StoreID = std::string(TrimSpace(cfg.GetString("stripe_terminal.store_id")))};
}

Status Save(const Config& pairing, config::WritableProvider& cfg) {
  // Values are written as given, so callers trim the IDs first; a default Config clears all four
  // keys.
  return cfg.SetMany({{"stripe_terminal.reader_id", pairing.ReaderID},
                      {"stripe_terminal.reader_label", pairing.ReaderLabel},
                      {"stripe_terminal.location_id", pairing.LocationID},
                      {"stripe_terminal.store_id", pairing.StoreID}});
}

}  // namespace qb::card_reader
