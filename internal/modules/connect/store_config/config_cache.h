#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/endpoints/brenk_config.h"

namespace qb::store {
class Store;
}

// The store configuration as the database keeps it, so that a till started
// without the backend routes, taxes and prints as before: the stations table
// and a few settings rows.
namespace qb::connect {

// Keys of the settings table.
inline constexpr std::string_view kTaxRulesetSetting = "tax_ruleset";
inline constexpr std::string_view kStationHostingSetting = "station_hosting";
inline constexpr std::string_view kStoreTimezoneSetting = "store_timezone";
inline constexpr std::string_view kReceiptProfileSetting = "receipt_profile";
// The store the configuration is for, as its reply named it.
inline constexpr std::string_view kConfigStoreSetting = "config_store_id";

class ConfigCache {
 public:
  ConfigCache(std::shared_ptr<store::Store> db, logging::Logger logger);

  // Replaces every station row in one transaction; on any failure (two
  // stations with one ID among them) the table keeps its previous rows.
  [[nodiscard]] Status SaveStations(const Context& ctx, const std::vector<StationConfig>& stations);
  // The stations in table order (the order they were saved in). A row whose
  // printers do not decode is left out with a warning.
  [[nodiscard]] Result<std::vector<StationConfig>> LoadStations(const Context& ctx);

  // Inserts or replaces a settings row, stamping it with the time of writing.
  [[nodiscard]] Status PutSetting(const Context& ctx, std::string_view key, std::string_view value);
  [[nodiscard]] Status DeleteSetting(const Context& ctx, std::string_view key);
  // The value of a settings row; none when it is missing or cannot be read.
  // With a `step` name, a failed query is logged as `step` and a failed read
  // of the row as "<step> scan"; without one, failures are silent.
  std::optional<std::string> ReadSetting(const Context& ctx, std::string_view key, std::string_view step = {});

 private:
  std::shared_ptr<store::Store> db_;
  logging::Logger logger_;
};

}  // namespace qb::connect
