// Sync of the sale catalogue: three backend lists, one replacement.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "internal/jsonx/value.h"
#include "internal/modules/auth/auth_state.h"
#include "internal/modules/checkout/cart/age_checks.h"
#include "internal/modules/checkout/catalog/catalog_json.h"
#include "internal/modules/checkout/catalog/checkout_product_store.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/store/transaction.h"
#include "internal/urlx/escape.h"

namespace qb::checkout {

namespace {

using nlohmann::json;
using catalog_json::Flag;
using catalog_json::Text;

// One product row as written.
struct ProductRow {
  std::string id, name, price, barcode, category_id, product_type, available_stock, minimum, maximum;
  bool variable_price = false, allow_fractions = false, on_demand = false, is_explicit = false;
  std::optional<std::string> image, station, content_classes;
  std::optional<std::int64_t> min_age;
};

std::optional<std::string> NonEmptyText(const json& object, const char* key) {
  std::string text = Text(object, key);
  if (text.empty()) return std::nullopt;
  return text;
}

ProductRow DecodeProduct(const json& item) {
  ProductRow row{.id = Text(item, "id"),
                 .name = Text(item, "name"),
                 .price = Text(item, "price"),
                 .barcode = Text(item, "barcode"),
                 .category_id = Text(item, "category_id"),
                 .product_type = Text(item, "product_type"),
                 .available_stock = Text(item, "available_stock"),
                 .minimum = Text(item, "minimum_price_point"),
                 .maximum = Text(item, "maximum_price_point"),
                 .variable_price = Flag(item, "variable_price"),
                 .on_demand = Flag(item, "on_demand"),
                 .is_explicit = Flag(item, "is_explicit"),
                 .image = NonEmptyText(item, "headline_image_url"),
                 .station = NonEmptyText(item, "station_id"),
                 .content_classes = std::nullopt,
                 .min_age = std::nullopt};
  row.allow_fractions = catalog_json::AllowFractions(item, row.product_type);
  if (row.product_type.empty()) row.product_type = "PRODUCT";
  if (auto classes = item.find("content_classes"); classes != item.end() && !classes->is_null()) {
    row.content_classes = encodeContentClasses(classes->get<std::vector<std::string>>());
  }
  if (auto age = item.find("min_age"); age != item.end() && !age->is_null() && age->get<std::int64_t>() > 0) {
    row.min_age = age->get<std::int64_t>();
  }
  return row;
}

struct CategoryRow {
  std::string id, name, slug, child_ids;
};

struct Catalogue {
  std::vector<ProductRow> products;
  std::vector<CategoryRow> categories;
  std::vector<std::pair<std::string, std::string>> options;  // product ID, options JSON
};

// GETs `path` and hands its JSON to `decode`; an empty reply decodes nothing.
Status FetchJson(const Context& ctx, connect::APIClient& client, const std::string& path,
                 const std::function<void(const json&)>& decode) {
  return client.Get(ctx, path, [&](const jsonx::Value& reply) -> Status {
    try {
      decode(json::parse(reply.Raw()));
    } catch (const json::exception& failure) {
      return Fail(failure.what());
    }
    return Ok();
  });
}

Result<Catalogue> FetchCatalogue(const Context& ctx, connect::APIClient& client, const std::string& store_id) {
  const std::string store = urlx::PathSegmentEscape(store_id);
  Catalogue catalogue;
  Status products = FetchJson(ctx, client, fmt::format("/v1/api/orders/{}/checkout-products/", store),
                              [&](const json& list) {
                                for (const auto& item : list) catalogue.products.push_back(DecodeProduct(item));
                              });
  if (!products) return FailWrap(products.error(), "fetch checkout products");
  Status categories =
      FetchJson(ctx, client, fmt::format("/v1/api/product_categories/{}/checkout-categories/", store),
                [&](const json& list) {
                  for (const auto& item : list) {
                    auto children = item.find("child_ids");
                    catalogue.categories.push_back(
                        {.id = std::to_string(catalog_json::Integer(item, "id")),
                         .name = Text(item, "name"),
                         .slug = Text(item, "slug"),
                         .child_ids = children == item.end() || children->is_null()
                                          ? "[]"
                                          : json(children->get<std::vector<std::int64_t>>()).dump()});
                  }
                });
  if (!categories) return FailWrap(categories.error(), "fetch checkout categories");
  Status options = FetchJson(ctx, client, fmt::format("/v1/api/product-options/{}/products/all/", store),
                             [&](const json& object) {
                               for (auto [product_id, groups] : object.items()) {
                                 json stored = groups;
                                 for (auto& [key, group] : stored.items()) group["id"] = key;
                                 catalogue.options.emplace_back(product_id, stored.dump());
                               }
                             });
  if (!options) return FailWrap(options.error(), "fetch checkout product options");
  return catalogue;
}

Status Replace(const Context& ctx, store::Transaction& tx, const Catalogue& catalogue) {
  for (const char* table : {"checkout_products", "checkout_categories", "checkout_product_options"}) {
    if (auto cleared = tx.Exec(ctx, fmt::format("DELETE FROM {}", table)); !cleared) return Fail(cleared.error());
  }
  for (const auto& p : catalogue.products) {
    auto inserted = tx.Exec(
        ctx,
        "INSERT INTO checkout_products (product_id, name, price, currency, barcode, category_id, product_type, "
        "available_stock, variable_price, minimum_price_point, maximum_price_point, allow_fractions, on_demand, "
        "headline_image_url, station_id, content_classes, min_age, is_explicit, synced_at) "
        "VALUES (?, ?, ?, '', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, datetime('now'))",
        p.id, p.name, p.price, p.barcode, p.category_id, p.product_type, p.available_stock, p.variable_price,
        p.minimum, p.maximum, p.allow_fractions, p.on_demand, p.image, p.station, p.content_classes, p.min_age,
        p.is_explicit);
    if (!inserted) return Fail(inserted.error());
  }
  for (const auto& c : catalogue.categories) {
    auto inserted = tx.Exec(ctx,
                            "INSERT INTO checkout_categories (category_id, name, slug, child_ids, synced_at) "
                            "VALUES (?, ?, ?, ?, datetime('now'))",
                            c.id, c.name, c.slug, c.child_ids);
    if (!inserted) return Fail(inserted.error());
  }
  for (const auto& [product_id, options_json] : catalogue.options) {
    auto inserted = tx.Exec(ctx,
                            "INSERT INTO checkout_product_options (product_id, options_json, synced_at) "
                            "VALUES (?, ?, datetime('now'))",
                            product_id, options_json);
    if (!inserted) return Fail(inserted.error());
  }
  return Ok();
}

}  // namespace

Status CheckoutProductStore::Sync(const Context& ctx) {
  const auto selected = auth_->Store();
  if (!selected || selected->ID.empty()) return Fail("no store selected");
  auto catalogue = FetchCatalogue(ctx, *client_, selected->ID);
  if (!catalogue) return Fail(catalogue.error());
  Status stored = db_->Tx(ctx, [&](store::Transaction& tx) { return Replace(ctx, tx, *catalogue); });
  if (!stored) return FailWrap(stored.error(), "store checkout products");
  logger_.Info("checkout products synced", {{"count", static_cast<std::int64_t>(catalogue->products.size())}});
  return Ok();
}

}  // namespace qb::checkout
