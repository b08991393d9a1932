#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/mirrors/asset_sync.h"
#include "internal/modules/connect/mirrors/material_sync.h"
#include "internal/modules/connect/mirrors/product_sync.h"
#include "internal/ui/panels/print/label/label_form.h"

namespace qb::connect {
class Module;
}

// The Print Label screen's catalogue search: what it asks the cloud link's
// local catalogue, and how a found item shows and fills the form.
namespace qb::print_panels {

inline constexpr int kSearchFetched = 20;  // matches asked for
inline constexpr int kSearchShown = 10;    // rows listed
inline constexpr std::chrono::milliseconds kSearchDelay{300};
// A manual sync that hangs must not leave "Syncing..." for good.
inline constexpr std::chrono::seconds kManualSyncLimit{60};

// One search's matches; only the list of its mode is filled.
struct CatalogueHits {
  LabelMode mode = LabelMode::kProduct;
  std::string query;  // the trimmed text searched for
  std::vector<connect::LocalProduct> products;
  std::vector<connect::LocalMaterial> materials;
  std::vector<connect::LocalAsset> assets;
};

// Up to kSearchFetched items of the mode's kind matching `query`. Manual
// mode finds nothing.
Result<CatalogueHits> SearchCatalogue(const Context& ctx, connect::Module& link, LabelMode mode, std::string query);

// Pulls the mode's catalogue, and the batches in Product and Material mode;
// failures are logged as warnings and do not stop the other pull.
void SyncCatalogue(const Context& ctx, connect::Module& link, LabelMode mode, const logging::Logger& logger);

// A product's price as rows and cards show it: the symbol of its currency
// (money::CurrencySymbol, the code trimmed) and the grouped amount, or the
// symbol and the stored text when it is not a number; empty when it has no
// price.
std::string productPriceText(const connect::LocalProduct& product);

// The non-empty parts joined by "  ·  ".
std::string joinDetails(std::initializer_list<std::string_view> parts);

// What picking an item puts in the form.
struct LabelFill {
  std::string productName;
  std::string price;
  std::optional<int> currency;  // none: the currency stays as it is
  std::string title;
  std::string description;
  std::string barcode;
  int barcodeType = 0;  // index in kLabelBarcodes
};
LabelFill fillFrom(const connect::LocalProduct& product);
LabelFill fillFrom(const connect::LocalMaterial& material);
LabelFill fillFrom(const connect::LocalAsset& asset);

// One result row: the name with the category below it, and the detail on
// the right (medium weight when `strongDetail`).
struct ResultRow {
  std::string name;
  std::string category;
  std::string detail;
  bool strongDetail = false;
};
ResultRow resultRowOf(const connect::LocalProduct& product);
ResultRow resultRowOf(const connect::LocalMaterial& material);
ResultRow resultRowOf(const connect::LocalAsset& asset);

// The card of the picked item: its name, a detail line at 14/16 and a
// small line at 12/16; empty lines are left out.
struct ItemCard {
  std::string name;
  std::string detail;
  std::string small;
};
ItemCard itemCardOf(const connect::LocalProduct& product);
ItemCard itemCardOf(const connect::LocalMaterial& material);
ItemCard itemCardOf(const connect::LocalAsset& asset);

}  // namespace qb::print_panels
