/*
 * Keeps a till's store configuration in memory and mirrors parts of it to the database. Sync
 * fetches a reply, replaces the in-memory copy under one write lock, then saves it and sets the
 * store clock. Hydrate fills the same members from the saved parts, taking the write lock
 * separately for each. Readers copy their answer out under the shared lock and leave the routing
 * rules to the station routing functions. The mutex is not recursive, so code that holds it must
 * not call a reader that locks again.
 */
#include "internal/modules/connect/store_config/station_sync.h"

#include <mutex>
#include <set>

#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/store_config/receipt_logo.h"
#include "internal/modules/connect/store_config/station_routing.h"

namespace qb::connect {
namespace {

// The first station ID listed twice, or "".
std::string RepeatedStationID(const std::vector<StationConfig>& stations) {
  // The views point into the list's own strings, which outlive this set.
  std::set<std::string_view> seen;
  for (const StationConfig& station : stations) {
    if (!seen.insert(station.ID).second) return station.ID;
  }
  return "";
}

// The store a configuration's reply names; "" for none.
std::string NamedStore(const BrenkConfig& config) {
  // An ID of 7 becomes "7"; zero and negative numbers count as no store.
  return config.StoreID > 0 ? std::to_string(config.StoreID) : std::string();
}

}  // namespace

StationSync::StationSync(std::shared_ptr<APIClient> api, std::shared_ptr<store::Store> db, logging::Logger logger,
                         std::shared_ptr<ReceiptLogoFetcher> logos, storetime::StoreClock& store_clock)
    : api_(std::move(api)),
      db_(std::move(db)),
      logger_(std::move(logger)),
      logos_(std::move(logos)),
      storeClock_(store_clock) {
  // Passes the member because the parameter logger has been moved from by now.
  if (db_ != nullptr) cache_.emplace(db_, logger_);
}

Status StationSync::Sync(const Context& ctx) {
  auto fetched = api_->GetConfig(ctx);
  if (!fetched) return Fail(fetched.error());
  BrenkConfig& fresh = *fetched;
  // ReceiptProfile() takes the read lock and still gives the previous profile here; called under
  // the write lock below, it would deadlock.
  if (logos_ != nullptr) PrepareConfigLogo(ctx, *logos_, fresh, ReceiptProfile(), logger_);

  // Two stations with one ID cannot be stored; routing from memory keeps to
  // what a restart would read back.
  const std::string repeated = RepeatedStationID(fresh.Stations);
  {
    std::unique_lock lock(mu_);
    if (!repeated.empty()) {
      logger_.Warn("station config names a station twice; keeping the previous stations", {{"station_id", repeated}});
      // Put back before the copies are made, so config_ and stations_ hold the same list.
      fresh.Stations = stations_;
    }
    config_ = fresh;
    stations_ = fresh.Stations;
    taxRuleset_ = fresh.Tax;
    configStore_ = NamedStore(fresh);
  }
  // The flag is false on a repeated ID, which leaves the saved stations as they were while the
  // other parts are still written.
  persist(ctx, fresh, repeated.empty());
  applyTimezone(ctx, fresh.Timezone);
  logger_.Debug("station config synced", {{"stations", fresh.Stations.size()}});
  return Ok();
}

// Each step logs its own failure and the next one still runs, so one failed write does not hold
// back the rest.
void StationSync::persist(const Context& ctx, const BrenkConfig& fresh, bool stations) {
  if (!cache_) return;
  auto warn = [&](std::string_view step, const Status& status) {
    if (!status) logger_.Warn(step, {{"error", status.error().Message()}});
  };
  if (stations) warn("persist stations", cache_->SaveStations(ctx, fresh.Stations));
  // Missing rules delete the saved ones, since Hydrate would otherwise bring back rules the store
  // has dropped. Disabled rules are saved too and are filtered out on reading.
  warn("persist tax ruleset", fresh.Tax ? cache_->PutSetting(ctx, kTaxRulesetSetting, EncodeTaxRulesetWire(*fresh.Tax))
                                        : cache_->DeleteSetting(ctx, kTaxRulesetSetting));
  warn("persist station hosting",
       cache_->PutSetting(ctx, kStationHostingSetting, EncodeStationHosting({fresh.Device, fresh.StationPrinting})));
  warn("persist receipt profile",
       cache_->PutSetting(ctx, kReceiptProfileSetting, EncodeReceiptProfile(fresh.ReceiptProfile)));
  const std::string store = NamedStore(fresh);
  // A reply that names no store clears the saved ID, so a restart does not return to an earlier
  // store.
  warn("persist config store", store.empty() ? cache_->DeleteSetting(ctx, kConfigStoreSetting)
                                             : cache_->PutSetting(ctx, kConfigStoreSetting, store));
}

void StationSync::applyTimezone(const Context& ctx, const std::string& zone) {
  // A reply without a zone leaves both the clock and the saved zone alone.
  if (zone.empty()) return;
  if (Status applied = storeClock_.SetLocation(zone); !applied) {
    logger_.Warn("store timezone not applied", {{"timezone", zone}, {"error", applied.error().Message()}});
    return;
  }
  if (!cache_) return;
  // Reached only after the clock took the zone, so a refused name never replaces the saved one.
  if (Status saved = cache_->PutSetting(ctx, kStoreTimezoneSetting, zone); !saved) {
    logger_.Warn("persist store timezone", {{"timezone", zone}, {"error", saved.error().Message()}});
  }
}

Status StationSync::Hydrate(const Context& ctx) {
  if (!cache_) return Ok();
  auto stations = cache_->LoadStations(ctx);
  if (!stations) return Fail(stations.error());
  const std::size_t count = stations->size();
  {
    std::unique_lock lock(mu_);
    stations_ = std::move(*stations);
  }
  hydrateTaxRuleset(ctx);
  hydrateTimezone(ctx);
  // Needs stations_ already loaded, because it may copy them into a new config_.
  hydrateStationHosting(ctx);
  hydrateReceiptProfile(ctx);
  hydrateConfigStore(ctx);
  logger_.Info("station config hydrated from db", {{"stations", count}});
  return Ok();
}

void StationSync::hydrateTaxRuleset(const Context& ctx) {
  auto stored = cache_->ReadSetting(ctx, kTaxRulesetSetting, "hydrate tax ruleset");
  if (!stored) return;
  auto ruleset = ParseTaxRulesetWire(*stored);
  if (!ruleset) {
    logger_.Warn("hydrate tax ruleset json", {{"error", ruleset.error().Message()}});
    return;
  }
  std::unique_lock lock(mu_);
  taxRuleset_ = std::move(*ruleset);
}

void StationSync::hydrateTimezone(const Context& ctx) {
  auto zone = cache_->ReadSetting(ctx, kStoreTimezoneSetting, "hydrate store timezone");
  if (!zone) return;
  if (Status applied = storeClock_.SetLocation(*zone); !applied) {
    logger_.Warn("cached store timezone not applied", {{"timezone", *zone}, {"error", applied.error().Message()}});
    return;
  }
  logger_.Info("store timezone hydrated", {{"timezone", *zone}});
}

void StationSync::hydrateStationHosting(const Context& ctx) {
  auto stored = cache_->ReadSetting(ctx, kStationHostingSetting);
  if (!stored) return;
  auto hosting = DecodeStationHosting(*stored);
  if (!hosting) {
    logger_.Warn("hydrate station hosting json", {{"error", hosting.error().Message()}});
    return;
  }
  std::unique_lock lock(mu_);
  // On a fresh start config_ is still empty, so a bare one is made around the loaded stations; an
  // existing one has just its two hosting parts replaced.
  if (!config_) {
    config_.emplace();
    config_->Stations = stations_;
  }
  config_->Device = std::move(hosting->Device);
  config_->StationPrinting = std::move(hosting->StationPrinting);
}

void StationSync::hydrateReceiptProfile(const Context& ctx) {
  auto stored = cache_->ReadSetting(ctx, kReceiptProfileSetting);
  if (!stored) return;
  auto profile = DecodeReceiptProfile(*stored);
  if (!profile) return;
  std::unique_lock lock(mu_);
  if (!config_) config_.emplace();
  config_->ReceiptProfile = std::move(*profile);
}

void StationSync::hydrateConfigStore(const Context& ctx) {
  auto stored = cache_->ReadSetting(ctx, kConfigStoreSetting, "hydrate config store");
  if (!stored) return;
  std::unique_lock lock(mu_);
  configStore_ = std::move(*stored);
}

std::vector<StationConfig> StationSync::GetStations() const {
  std::shared_lock lock(mu_);
  return stations_;
}

std::optional<StationConfig> StationSync::FindStation(std::string_view station_id) const {
  std::shared_lock lock(mu_);
  const StationConfig* station = FindStationIn(stations_, station_id);
  if (station == nullptr) return std::nullopt;
  // The pointer leads into stations_, so the copy must be made while the lock is held.
  return *station;
}

std::string StationSync::FindPrinterForStation(std::string_view station_id, std::string_view role) {
  std::shared_lock lock(mu_);
  return PrinterForStation(stations_, station_id, role);
}

StationRoute StationSync::RouteStation(std::string_view station_id) const {
  std::shared_lock lock(mu_);
  return RouteOf(stations_, station_id);
}

std::vector<HostedStation> StationSync::HostedStations(std::string_view device_id) const {
  // Searches a copy, so the lock is already released by then.
  return StationsHostedBy(GetStations(), device_id);
}

std::optional<StationPrintingConfig> StationSync::StationPrinting() const {
  std::shared_lock lock(mu_);
  if (!config_) return std::nullopt;
  return config_->StationPrinting;
}

bool StationSync::DistributedPrinting() const {
  auto printing = StationPrinting();
  return printing && printing->Mode == "distributed";
}

std::string StationSync::DeviceID() const {
  std::shared_lock lock(mu_);
  if (!config_ || !config_->Device) return "";
  return config_->Device->ID;
}

std::optional<TaxRulesetWire> StationSync::GetTaxRuleset() const {
  std::shared_lock lock(mu_);
  // Disabled rules are hidden here, though they stay in memory and in the database.
  if (!taxRuleset_ || !taxRuleset_->Enabled) return std::nullopt;
  return taxRuleset_;
}

std::optional<BrenkConfig> StationSync::GetConfig() const {
  std::shared_lock lock(mu_);
  return config_;
}

std::optional<ReceiptProfile> StationSync::ReceiptProfile() const {
  std::shared_lock lock(mu_);
  if (!config_) return std::nullopt;
  return config_->ReceiptProfile;
}

std::string StationSync::ConfigStoreID() const {
  std::shared_lock lock(mu_);
  // With a reply store of 7 this gives "7"; the profile is asked only when the reply named none.
  if (!configStore_.empty()) return configStore_;
  if (!config_ || !config_->ReceiptProfile) return "";
  return config_->ReceiptProfile->StoreID;
}

}  // namespace qb::connect
