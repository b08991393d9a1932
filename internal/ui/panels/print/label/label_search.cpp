/*
 * Connects the synced catalogue with the label screen. A search or a sync is sent to the product,
 * material or asset mirror that the mode names, and the records found are reshaped for the form,
 * the result list and the card of the picked item. Manual mode has no catalogue, so it searches
 * and syncs nothing. The reshaping functions are overloaded by record type and keep no state.
 */
#include "internal/ui/panels/print/label/label_search.h"

#include "internal/base/text.h"
#include "internal/modules/connect/module.h"
#include "internal/money/currency.h"
#include "internal/utf8/white_space.h"

namespace qb::print_panels {

namespace {

// The item's name on the label: its label title, else its name.
std::string labelName(const std::string& title, const std::string& name) { return title.empty() ? name : title; }

// Shared by products and materials, whose fields have the same names. Price and currency stay
// unset; the product overload fills them in afterwards.
template <typename Item>
LabelFill catalogueFill(const Item& item) {
  return {.productName = labelName(item.LabelTitle, item.Name),
          .price = {},
          .currency = std::nullopt,
          .title = item.LabelTitle,
          .description = item.LabelDescription,
          .barcode = item.Barcode,
          .barcodeType = detectBarcodeType(item.Barcode)};
}

// An unknown type falls back to 0, the first entry, so the result can be used as an index as long
// as the list is not empty.
int barcodeIndex(std::string_view type) {
  for (std::size_t i = 0; i < kLabelBarcodes.size(); ++i) {
    if (kLabelBarcodes[i].type == type) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace

Result<CatalogueHits> SearchCatalogue(const Context& ctx, connect::Module& link, LabelMode mode, std::string query) {
  // The query is moved into the result here, so the searches below must read it from there and not
  // from the emptied parameter.
  CatalogueHits hits{.mode = mode, .query = std::move(query)};
  switch (mode) {
    case LabelMode::kProduct: {
      auto found = link.ProductSync()->SearchProducts(ctx, hits.query, kSearchFetched);
      if (!found) return std::unexpected(found.error());
      hits.products = std::move(*found);
      break;
    }
    case LabelMode::kMaterial: {
      auto found = link.MaterialSync()->SearchMaterials(ctx, hits.query, kSearchFetched);
      if (!found) return std::unexpected(found.error());
      hits.materials = std::move(*found);
      break;
    }
    case LabelMode::kAsset: {
      auto found = link.AssetSync()->SearchAssets(ctx, hits.query, kSearchFetched);
      if (!found) return std::unexpected(found.error());
      hits.assets = std::move(*found);
      break;
    }
    case LabelMode::kManual:
      break;
  }
  return hits;
}

// Failures are logged as warnings and not returned, so a caller cannot tell from this call whether
// the pull worked.
void SyncCatalogue(const Context& ctx, connect::Module& link, LabelMode mode, const logging::Logger& logger) {
  auto pulled = [&](const Status& status, std::string_view failure) {
    if (!status) logger.Warn(failure, {{"error", status.error()}});
  };
  switch (mode) {
    case LabelMode::kProduct:
      pulled(link.ProductSync()->Sync(ctx), "manual product sync failed");
      break;
    case LabelMode::kMaterial:
      pulled(link.MaterialSync()->Sync(ctx), "manual material sync failed");
      break;
    case LabelMode::kAsset:
      pulled(link.AssetSync()->Sync(ctx), "manual asset sync failed");
      // Assets leave here, so the batch sync below runs for products and materials alone.
      return;
    case LabelMode::kManual:
      return;
  }
  // Reached even when the product or material pull has failed, since a failure is only logged.
  pulled(link.BatchSync()->Sync(ctx), "manual batch sync failed");
}

// An empty price gives an empty text without a currency symbol, which lets the joined details drop
// it altogether.
std::string productPriceText(const connect::LocalProduct& product) {
  if (product.Price.empty()) return "";
  std::string shown = money::CurrencySymbol(utf8::TrimWhiteSpace(product.Currency));
  const std::optional<double> amount = parsePrice(product.Price);
  // A price that cannot be parsed as a number is shown as stored, behind the symbol, and not
  // hidden.
  return shown + (amount ? formatNumber(*amount) : product.Price);
}

// Empty parts are skipped together with their separator: "A", "" and "B" give "A  ·  B", and
// nothing but empty parts gives an empty text.
std::string joinDetails(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += "  \u00b7  ";
    joined += part;
  }
  return joined;
}

LabelFill fillFrom(const connect::LocalProduct& product) {
  LabelFill fill = catalogueFill(product);
  fill.price = product.Price;
  fill.currency = currencyIndexFromCode(product.Currency);
  return fill;
}

LabelFill fillFrom(const connect::LocalMaterial& material) { return catalogueFill(material); }

// An asset's own code serves as the barcode and its type is fixed to Code 128, where products and
// materials have the type detected from the value.
LabelFill fillFrom(const connect::LocalAsset& asset) {
  return {.productName = labelName(asset.LabelTitle, asset.Name),
          .price = {},
          .currency = std::nullopt,
          .title = asset.LabelTitle,
          .description = asset.LabelDescription,
          .barcode = asset.AssetCode,
          .barcodeType = barcodeIndex(print::kBarcodeCode128)};
}

ResultRow resultRowOf(const connect::LocalProduct& product) {
  return {product.Name, product.CategoryName, productPriceText(product), true};
}

ResultRow resultRowOf(const connect::LocalMaterial& material) {
  return {material.Name, material.CategoryName, material.Unit, false};
}

ResultRow resultRowOf(const connect::LocalAsset& asset) {
  return {asset.Name, asset.CategoryName, asset.AssetCode, true};
}

ItemCard itemCardOf(const connect::LocalProduct& product) {
  return {product.Name, joinDetails({productPriceText(product), product.CategoryName}), ""};
}

ItemCard itemCardOf(const connect::LocalMaterial& material) {
  return {material.Name, joinDetails({material.CategoryName, material.Unit}), ""};
}

ItemCard itemCardOf(const connect::LocalAsset& asset) {
  // Joined first so that the prefix is added only if at least one of the three parts is present.
  const std::string maker = joinDetails({asset.SerialNumber, asset.Manufacturer, asset.ModelName});
  return {asset.Name, joinDetails({asset.AssetCode, asset.CategoryName, asset.Status}),
          maker.empty() ? "" : "S/N: " + maker};
}

}  // namespace qb::print_panels
