#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/reference/reference_cache.h"
#include "internal/modules/checkout/reference/sign_in.h"
#include "internal/store/store.h"

namespace qb::jsonx {
class Value;
struct RecordListLog;
}

namespace qb::checkout {

// A way a sale is fulfilled (in store, delivery, ...).
struct FulfillmentChannel {
  std::string ID;
  std::string Name;
  std::string Code;
  bool IsActive = false;

  bool operator==(const FulfillmentChannel&) const = default;
};

// Reads a list of channels, bare or under "results"; a channel that cannot
// be read is left out and logged.
[[nodiscard]] Result<std::vector<FulfillmentChannel>> FulfillmentChannelsFromJSON(const jsonx::Value& reply,
                                                                                 const jsonx::RecordListLog& log);

// The selected store's active fulfilment channels, fetched once per store and
// mirrored into "fulfillment_channels_cache" for a till without a connection.
class FulfillmentService {
 public:
  // `db` may be null: then nothing is mirrored or read back.
  FulfillmentService(std::shared_ptr<SignIn> sign_in, std::shared_ptr<store::Store> db, logging::Logger logger);

  [[nodiscard]] Result<std::vector<FulfillmentChannel>> FetchChannels(const Context& ctx);
  // Fills memory from the cache table for the selected store.
  void Hydrate(const Context& ctx);
  void ClearCache() { channels_.Clear(); }

 private:
  Result<std::vector<FulfillmentChannel>> fetchActive(const Context& ctx, const std::string& store_id);
  void persist(const Context& ctx, const std::string& store_id, const std::vector<FulfillmentChannel>& channels);
  std::vector<FulfillmentChannel> load(const Context& ctx, const std::string& store_id);

  std::shared_ptr<SignIn> signIn_;
  std::shared_ptr<store::Store> db_;
  logging::Logger logger_;
  StoreList<FulfillmentChannel> channels_;
};

}  // namespace qb::checkout
