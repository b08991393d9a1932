/*
 * Keeps a sale from taking tax from another store's configuration. Holds decides whose it is;
 * TaxRules answers from it only when Holds agrees, and Fetch syncs only when Holds does not, then
 * asks once more because the reply may again be another store's.
 */
#include "internal/modules/checkout/reference/store_configs.h"

#include <utility>

#include "internal/modules/connect/store_config/station_sync.h"

namespace qb::checkout {

const Error ErrNoStoreConfig = Error::Sentinel("no store configuration for this store");

StoreConfigs::StoreConfigs(std::shared_ptr<connect::StationSync> held, std::function<std::string()> home_store)
    : held_(std::move(held)), homeStore_(std::move(home_store)) {}

bool StoreConfigs::Holds(std::string_view store_id) const {
  if (!held_) return true;
  std::string owner = held_->ConfigStoreID();
  // With no owner named and home store "7", store 7 is accepted and store 2 refused.
  if (owner.empty() && homeStore_) owner = homeStore_();
  // An unpaired till's configuration belongs to no store it could be told from.
  return owner.empty() || owner == store_id;
}

Result<std::optional<connect::TaxRulesetWire>> StoreConfigs::TaxRules(std::string_view store_id) const {
  if (!held_) return std::nullopt;
  if (!Holds(store_id)) return Fail(ErrNoStoreConfig);
  return held_->GetTaxRuleset();
}

Status StoreConfigs::Fetch(const Context& ctx, std::string_view store_id) {
  if (Holds(store_id)) return Ok();
  // held_ is not null here, since Holds returns true without it.
  if (Status synced = held_->Sync(ctx); !synced) return synced;
  if (!Holds(store_id)) return Fail(ErrNoStoreConfig);
  return Ok();
}

}  // namespace qb::checkout
