// Sync of the sale catalogue: three backend lists, read item by item, and
// one transaction that writes only what changed.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <ranges>
#include <string>
#include <utility>
#include <vector>

#include "internal/jsonx/record_list.h"
#include "internal/jsonx/value.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/cart/age_checks.h"
#include "internal/modules/checkout/catalog/catalog_json.h"
#include "internal/modules/checkout/catalog/checkout_product_store.h"
#include "internal/modules/checkout/catalog/row_diff.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/store/transaction.h"
#include "internal/urlx/escape.h"

namespace qb::checkout {

namespace {

using nlohmann::json;
using catalog_json::Flag;
using catalog_json::Text;

// Syncs that lose the race to another one start again, this many times.
constexpr int kAttempts = 3;

const Error ErrCatalogueMoved = Error::Sentinel("another sync changed the checkout catalogue meanwhile");

// A catalogue table: its key column and the columns a sync writes, in the
// order of the values it offers.
struct Table {
  std::string_view name, key, columns, what;

  std::string Select() const { return fmt::format("SELECT {}, {} FROM {}", key, columns, name); }
  std::string Remove() const { return fmt::format("DELETE FROM {} WHERE {} = ?", name, key); }
  std::string Upsert() const {
    std::string placeholders = "?", updates;
    for (auto column : std::views::split(columns, std::string_view(", "))) {
      const std::string_view written(column.begin(), column.end());
      placeholders += ", ?";
      updates += fmt::format("{} = excluded.{}, ", written, written);
    }
    return fmt::format(
        "INSERT INTO {0} ({1}, {2}, synced_at) VALUES ({3}, datetime('now')) "
        "ON CONFLICT({1}) DO UPDATE SET {4}synced_at = excluded.synced_at",
        name, key, columns, placeholders, updates);
  }
};

constexpr Table kProducts{
    "checkout_products", "product_id",
    "name, price, currency, barcode, category_id, product_type, available_stock, variable_price, "
    "minimum_price_point, maximum_price_point, allow_fractions, on_demand, headline_image_url, station_id, "
    "content_classes, min_age, is_explicit",
    "product ID"};
constexpr Table kCategories{"checkout_categories", "category_id", "name, slug, child_ids", "category ID"};
constexpr Table kOptions{"checkout_product_options", "product_id", "options_json", "options product ID"};

std::optional<std::string> NonEmptyText(const json& object, const char* key) {
  std::string text = Text(object, key);
  if (text.empty()) return std::nullopt;
  return text;
}

// One product row as written, in the order of kProducts.
std::vector<store::Value> DecodeProduct(const json& item) {
  std::string product_type = Text(item, "product_type");
  const bool allow_fractions = catalog_json::AllowFractions(item, product_type);
  if (product_type.empty()) product_type = "PRODUCT";
  std::optional<std::string> content_classes;
  if (auto classes = item.find("content_classes"); classes != item.end() && !classes->is_null()) {
    content_classes = encodeContentClasses(classes->get<std::vector<std::string>>());
  }
  std::optional<std::int64_t> min_age;
  if (auto age = item.find("min_age"); age != item.end() && !age->is_null() && age->get<std::int64_t>() > 0) {
    min_age = age->get<std::int64_t>();
  }
  return {Text(item, "id"),
          Text(item, "name"),
          Text(item, "price"),
          std::string(),  // the store currency applies
          Text(item, "barcode"),
          Text(item, "category_id"),
          std::move(product_type),
          Text(item, "available_stock"),
          Flag(item, "variable_price"),
          Text(item, "minimum_price_point"),
          Text(item, "maximum_price_point"),
          allow_fractions,
          Flag(item, "on_demand"),
          NonEmptyText(item, "headline_image_url"),
          NonEmptyText(item, "station_id"),
          content_classes,
          min_age,
          Flag(item, "is_explicit")};
}

std::vector<store::Value> DecodeCategory(const json& item) {
  auto children = item.find("child_ids");
  return {std::to_string(catalog_json::Integer(item, "id")), Text(item, "name"), Text(item, "slug"),
          children == item.end() || children->is_null() ? "[]"
                                                        : json(children->get<std::vector<std::int64_t>>()).dump()};
}

// The product's option groups, each with its key as its ID.
std::vector<store::Value> DecodeOptions(std::string_view product_id, const json& groups) {
  json stored = groups;
  for (auto& [key, group] : stored.items()) group["id"] = key;
  return {std::string(product_id), stored.dump()};
}

// The catalogue as stored, to which the backend's lists are offered.
struct Catalogue {
  RowDiff products, categories, options;
  std::int64_t received = 0;  // products
};

Result<Catalogue> LoadStored(const Context& ctx, store::Querier& db) {
  auto products = RowDiff::Load(ctx, db, kProducts.Select());
  if (!products) return Fail(products.error());
  auto categories = RowDiff::Load(ctx, db, kCategories.Select());
  if (!categories) return Fail(categories.error());
  auto options = RowDiff::Load(ctx, db, kOptions.Select());
  if (!options) return Fail(options.error());
  return Catalogue{std::move(*products), std::move(*categories), std::move(*options)};
}

// Reads every item of the list at `path` into `diff` by `decode`. An item
// that cannot be read is left out and logged, so that one bad record never
// costs the register its whole catalogue; an item of an object list is named
// by its key. A list none of whose items can be read fails, as the other
// backend lists do, rather than emptying the catalogue.
template <typename Decode>
Status FetchInto(const Context& ctx, connect::APIClient& client, const std::string& path, RowDiff& diff,
                 const jsonx::RecordListLog& log, Decode decode) {
  jsonx::RecordTally tally(log);
  std::size_t index = 0;
  Status fetched = client.GetItems(ctx, path, [&](std::string_view key, const jsonx::Value& item) -> Status {
    try {
      diff.Offer(decode(key, json::parse(item.Raw())));
      tally.Kept();
    } catch (const json::exception& failure) {
      tally.LeftOut(key.empty() ? jsonx::RecordID(item, log.id_key) : std::string(key), index, Error(failure.what()));
    }
    ++index;
    return Ok();
  });
  if (!fetched) return fetched;
  return tally.Outcome();
}

Status Fetch(const Context& ctx, connect::APIClient& client, const std::string& store_id, Catalogue& catalogue,
             const logging::Logger& logger) {
  const std::string store = urlx::PathSegmentEscape(store_id);
  Status products = FetchInto(ctx, client, fmt::format("/v1/api/orders/{}/checkout-products/", store),
                              catalogue.products, {logger, "checkout products"}, [&](std::string_view, const json& item) {
                                auto row = DecodeProduct(item);
                                ++catalogue.received;
                                return row;
                              });
  if (!products) return FailWrap(products.error(), "fetch checkout products");
  Status categories =
      FetchInto(ctx, client, fmt::format("/v1/api/product_categories/{}/checkout-categories/", store),
                catalogue.categories, {logger, "checkout categories"},
                [](std::string_view, const json& item) { return DecodeCategory(item); });
  if (!categories) return FailWrap(categories.error(), "fetch checkout categories");
  Status options = FetchInto(ctx, client, fmt::format("/v1/api/product-options/{}/products/all/", store),
                             catalogue.options, {logger, "checkout product options"}, DecodeOptions);
  if (!options) return FailWrap(options.error(), "fetch checkout product options");
  return Ok();
}

Status Apply(const Context& ctx, store::Transaction& tx, const Catalogue& catalogue) {
  for (const auto& [table, diff] : {std::pair{&kProducts, &catalogue.products},
                                    std::pair{&kCategories, &catalogue.categories},
                                    std::pair{&kOptions, &catalogue.options}}) {
    if (diff->Duplicate()) return Fail(fmt::format("duplicate {} {}", table->what, *diff->Duplicate()));
    if (auto applied = diff->Apply(ctx, tx, table->Upsert(), table->Remove()); !applied) return applied;
  }
  return Ok();
}

}  // namespace

Status CheckoutProductStore::Sync(const Context& ctx) {
  const auto selected = auth_->Store();
  if (!selected || selected->ID.empty()) return Fail("no store selected");
  for (int attempt = 1;; ++attempt) {
    Status synced = syncOnce(ctx, selected->ID);
    if (synced || !Is(synced.error(), ErrCatalogueMoved) || attempt == kAttempts) return synced;
  }
}

Status CheckoutProductStore::syncOnce(const Context& ctx, const std::string& store_id) {
  // Read before the stored rows: a sync that writes in between makes this
  // one start again rather than write what it compared with older rows.
  const std::uint64_t writes = writes_.load();
  auto catalogue = LoadStored(ctx, *db_);
  if (!catalogue) return FailWrap(catalogue.error(), "read checkout catalogue");
  if (auto fetched = Fetch(ctx, *client_, store_id, *catalogue, logger_); !fetched) return fetched;
  Status stored = db_->Tx(ctx, [&](store::Transaction& tx) -> Status {
    // Transactions run one at a time; a failed commit only costs another
    // sync a fresh start.
    if (writes_.load() != writes) return Fail(ErrCatalogueMoved);
    ++writes_;
    return Apply(ctx, tx, *catalogue);
  });
  if (!stored) return Is(stored.error(), ErrCatalogueMoved) ? stored : FailWrap(stored.error(), "store checkout products");
  const std::size_t changed = catalogue->products.Changed() + catalogue->products.Gone().size();
  logger_.Info("checkout products synced",
               {{"count", catalogue->received}, {"changed", static_cast<std::int64_t>(changed)}});
  return Ok();
}

}  // namespace qb::checkout
