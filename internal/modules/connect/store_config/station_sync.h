#pragma once

#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/endpoints/brenk_config.h"
#include "internal/modules/connect/store_config/config_cache.h"
#include "internal/modules/print/cloud_ports.h"
#include "internal/storetime/storetime.h"

namespace qb::store {
class Store;
}

namespace qb::connect {

class APIClient;
class ReceiptLogoFetcher;

// The store configuration of this till: fetched from the backend, held in
// memory for fast reads from many tasks, and kept in the database so that a
// till started without the backend routes station tickets, applies tax and
// prints receipts as before. The cloud link module owns it: it runs Hydrate
// once at start and Sync on every sync pass and "config.updated" message.
//
// Every reader takes the read lock and returns a copy; the fetch, the logo
// and all database work run outside the lock.
class StationSync final : public print::StationPrinterResolver {
 public:
  // Without a store nothing is read or written. The store clock receives the
  // store's time zone.
  StationSync(std::shared_ptr<APIClient> api, std::shared_ptr<store::Store> db, logging::Logger logger,
              std::shared_ptr<ReceiptLogoFetcher> logos, storetime::StoreClock& store_clock = storetime::Process());

  // Fetches the configuration, prepares its receipt logo, swaps it in and
  // persists it, then applies the store's time zone. Returns only the fetch
  // error ("get config: ..."), which changes nothing; persistence failures
  // are logged. A configuration that names one station ID twice keeps the
  // previous stations, in memory as on disk.
  [[nodiscard]] Status Sync(const Context& ctx);
  // Loads the persisted configuration. Fails only when the stations cannot
  // be read; every other part logs its own failure.
  [[nodiscard]] Status Hydrate(const Context& ctx);

  std::vector<StationConfig> GetStations() const;
  std::optional<StationConfig> FindStation(std::string_view station_id) const;
  // The station's printer in `role` ("ticket", "receipt"); "" for none.
  std::string FindPrinterForStation(std::string_view station_id, std::string_view role) override;
  StationRoute RouteStation(std::string_view station_id) const;
  std::vector<HostedStation> HostedStations(std::string_view device_id) const;
  std::optional<StationPrintingConfig> StationPrinting() const;
  // Whether tickets print at the till that hosts each station.
  bool DistributedPrinting() const;
  // This till's ID in the store configuration; "" when unknown.
  std::string DeviceID() const;
  // The tax rules, none when there are none or they are not enabled.
  std::optional<TaxRulesetWire> GetTaxRuleset() const;
  std::optional<BrenkConfig> GetConfig() const;
  std::optional<connect::ReceiptProfile> ReceiptProfile() const;
  // The store the configuration is for: the one its reply named, else the
  // one its receipt profile belongs to; "" when neither says.
  std::string ConfigStoreID() const;

 private:
  // Applies what `fresh` says of the store's time zone; an unknown zone
  // keeps the previous one and is not persisted.
  void applyTimezone(const Context& ctx, const std::string& zone);
  void persist(const Context& ctx, const BrenkConfig& fresh, bool stations);
  void hydrateTaxRuleset(const Context& ctx);
  void hydrateTimezone(const Context& ctx);
  void hydrateStationHosting(const Context& ctx);
  void hydrateReceiptProfile(const Context& ctx);
  void hydrateConfigStore(const Context& ctx);

  std::shared_ptr<APIClient> api_;
  std::shared_ptr<store::Store> db_;
  logging::Logger logger_;
  std::shared_ptr<ReceiptLogoFetcher> logos_;
  storetime::StoreClock& storeClock_;
  std::optional<ConfigCache> cache_;  // with a store only

  mutable std::shared_mutex mu_;  // guards the four below
  std::vector<StationConfig> stations_;
  std::optional<BrenkConfig> config_;
  std::optional<TaxRulesetWire> taxRuleset_;
  std::string configStore_;  // "" when the reply named no store
};

}  // namespace qb::connect
