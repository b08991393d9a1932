#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/card_reader/config.h"
#include "internal/card_reader/dresk_client.h"
#include "internal/card_reader/records.h"
#include "internal/logging/logger.h"

namespace qb::config {
class WritableProvider;
}

namespace qb::card_reader {

// "no store selected — pair this device with Quarn first".
extern const Error ErrNoStoreSelected;
// "registration code is required".
extern const Error ErrRegistrationCodeRequired;
// "backend returned no reader id": nothing was saved.
extern const Error ErrNoReaderID;
// "store id of dots only cannot name a store": such an ID ("..") would climb
// out of the card-present paths, so nothing is sent.
extern const Error ErrDotStoreID;

// Pairs a card reader to the store through the backend and keeps its
// identifiers in the configuration for the sibling apps. It holds no state
// of its own: calls may come from several tasks at once, and the
// configuration serialises its reads and writes.
class Service {
 public:
  Service(std::shared_ptr<DreskClient> client, std::shared_ptr<config::WritableProvider> cfg, logging::Logger logger);

  // The store's reader locations, in the backend's order; the backend's
  // failure unchanged.
  [[nodiscard]] Result<std::vector<Location>> ListLocations(const Context& ctx, std::string_view store_id) const;
  // Registers the reader and saves the pairing derived from the answer and
  // the request; the pairing saved. The previous pairing stays unless the
  // backend named a reader and all four keys were written.
  [[nodiscard]] Result<Config> PairReader(const Context& ctx, std::string_view store_id,
                                          const PairRequest& request) const;
  // Forgets the reader here; the backend keeps it registered.
  [[nodiscard]] Status Unpair() const;
  // The pairing as the configuration holds it now.
  Config Cached() const;

 private:
  std::shared_ptr<DreskClient> client_;
  std::shared_ptr<config::WritableProvider> cfg_;
  logging::Logger logger_;
};

}  // namespace qb::card_reader
