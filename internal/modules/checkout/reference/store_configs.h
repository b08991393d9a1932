#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/events/topic.h"
#include "internal/modules/connect/endpoints/tax_ruleset_wire.h"

namespace qb::connect {
class StationSync;
}

namespace qb::checkout {

// "no store configuration for this store": the configuration the till holds
// is another store's, so neither its tax nor its registrations may go on a
// sale of this one.
extern const Error ErrNoStoreConfig;

// A fetch of the store configuration for the selected store began or ended.
inline constexpr events::Topic<events::NoPayload> kStoreConfigChanged{"checkout.store_config.changed"};

// A store's enabled tax rules, none when it has none; ErrNoStoreConfig when
// the till holds no configuration for that store.
using StoreTaxRules = std::function<Result<std::optional<connect::TaxRulesetWire>>(std::string_view store_id)>;

// Which store the configuration the till holds is for, and so which sales
// may take their tax from it. The backend sends a till the configuration of
// one store; a staff member may sign in to another.
class StoreConfigs {
 public:
  // Without `held` the till has no store configuration to mix up: every
  // store sells with none. `home_store` is the till's own (paired) store,
  // whose configuration the backend sends when the reply names no store.
  StoreConfigs(std::shared_ptr<connect::StationSync> held, std::function<std::string()> home_store);

  // Whether a sale for the store may take what the till holds.
  bool Holds(std::string_view store_id) const;
  Result<std::optional<connect::TaxRulesetWire>> TaxRules(std::string_view store_id) const;
  // Asks the backend for the configuration again unless the till already
  // holds the store's; ErrNoStoreConfig when it is still another store's,
  // or the fetch's error.
  [[nodiscard]] Status Fetch(const Context& ctx, std::string_view store_id);

 private:
  std::shared_ptr<connect::StationSync> held_;
  std::function<std::string()> homeStore_;
};

}  // namespace qb::checkout
