/*
 * Reads the till's product catalogue from the local database. The product reads differ in the
 * filter and order text they hand to QueryProducts, which puts it behind the shared SELECT and
 * turns each row into a product through ReadProduct. Categories, option groups, stations and the
 * count have queries of their own. A failed query or an unreadable row fails the whole call,
 * except in Count, which answers 0, and in enrichRestrictions, which leaves that result as it was.
 */
#include "internal/modules/checkout/catalog/checkout_product_store.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <utility>

#include "internal/base/text.h"
#include "internal/modules/checkout/cart/age_checks.h"
#include "internal/modules/checkout/catalog/catalog_json.h"
#include "internal/modules/checkout/catalog/catalog_query.h"
#include "internal/store/errors.h"

namespace qb::checkout {

namespace {

// Zero and negative limits mean "not given": LimitOr(0, 20) is 20, LimitOr(7, 20) is 7. A negative
// one must not reach the query, since SQLite reads it as no limit at all.
int LimitOr(int limit, int fallback) { return limit <= 0 ? fallback : limit; }

// Scan fills its arguments by position, so they must follow the column order of
// kCheckoutProductSelect. A null in a column other than the ID and the name becomes an empty text,
// false or 0.
Result<CheckoutProduct> ReadProduct(const store::Rows& rows) {
  std::optional<std::string> price, currency, barcode, category, type, stock, minimum, maximum, image, station,
      classes;
  std::optional<std::int64_t> variable, fractions, on_demand, min_age, is_explicit;
  CheckoutProduct product;
  if (auto read = rows.Scan(product.ProductID, product.Name, price, currency, barcode, category, type, stock, variable,
                            minimum, maximum, fractions, on_demand, image, station, classes, min_age, is_explicit);
      !read) {
    return Fail(read.error());
  }
  product.Price = std::move(price).value_or("");
  product.Currency = std::move(currency).value_or("");
  product.Barcode = std::move(barcode).value_or("");
  product.CategoryID = std::move(category).value_or("");
  product.ProductType = std::move(type).value_or("");
  product.AvailableStock = std::move(stock).value_or("");
  // An empty optional never equals 1, so null reads as false, as does a number other than 1.
  product.VariablePrice = variable == 1;
  product.MinimumPrice = std::move(minimum).value_or("");
  product.MaximumPrice = std::move(maximum).value_or("");
  product.AllowFractions = fractions == 1;
  product.OnDemand = on_demand == 1;
  product.ImageURL = std::move(image).value_or("");
  product.StationID = std::move(station).value_or("");
  if (classes) product.ContentClasses = decodeContentClasses(*classes);
  // A negative age is dropped like a null one and leaves 0, no restriction.
  if (min_age && *min_age > 0) product.MinAge = *min_age;
  product.IsExplicit = is_explicit == 1;
  return product;
}

}  // namespace

CheckoutProductStore::CheckoutProductStore(std::shared_ptr<store::Store> db, std::shared_ptr<auth::AuthState> auth,
                                           std::shared_ptr<connect::APIClient> client, logging::Logger logger)
    : db_(std::move(db)), auth_(std::move(auth)), client_(std::move(client)), logger_(std::move(logger)) {}

// `where_and_order` becomes part of the SQL, so it must be fixed text, with typed or scanned
// values passed in `args`. `limit` only sizes the vector, as the text carries its own LIMIT. It
// must not be negative, because the cast to size_t would then ask for a huge block; the callers
// pass LimitOr's result or 1.
Result<std::vector<CheckoutProduct>> CheckoutProductStore::QueryProducts(const Context& ctx,
                                                                         std::string_view where_and_order,
                                                                         std::span<const store::Value> args,
                                                                         int limit) {
  auto rows = db_->Query(ctx, fmt::format("{} {}", kCheckoutProductSelect, where_and_order), args);
  if (!rows) return Fail(rows.error());
  std::vector<CheckoutProduct> products;
  // Room for a full page of the register's list at most, whatever is asked.
  products.reserve(static_cast<std::size_t>(std::min(limit, 500)));
  while (rows->Next()) {
    auto product = ReadProduct(*rows);
    if (!product) return Fail(product.error());
    products.push_back(std::move(*product));
  }
  // Tells a loop that ended on a read failure from one that ran out of rows; without it a cut-off
  // list would pass for a full one.
  if (auto failed = rows->Err(); !failed) return Fail(failed.error());
  return products;
}

Result<std::vector<CheckoutProduct>> CheckoutProductStore::Search(const Context& ctx, std::string_view query,
                                                                  int limit) {
  const int rows = LimitOr(limit, 20);
  const std::array<store::Value, 2> args{query, rows};
  // An empty query leaves the pattern '%%', which matches each name, so the first products by name
  // come back.
  return QueryProducts(ctx, "WHERE c.name LIKE '%' || ? || '%' ORDER BY c.name LIMIT ?", args, rows);
}

Result<std::vector<CheckoutProduct>> CheckoutProductStore::Browse(const Context& ctx, std::string_view query,
                                                                  std::string_view category_id, int limit) {
  // The barcode comparison is exact, so blanks around the code would spoil a match. A query of
  // blanks alone counts as no query.
  const std::string_view trimmed = TrimSpace(query);
  // The marks are numbered, ?1 the text, ?2 the category and ?3 the limit, so the four variants
  // share one argument array. SQLite counts parameters up to the highest number used, and ?3 is in
  // each variant, so three values can be bound even where ?1 or ?2 does not occur.
  std::string where = category_id.empty() ? "WHERE 1 = 1" : "WHERE c.category_id = ?2";
  if (!trimmed.empty() && !category_id.empty()) {
    // The category's index fetches every row of the category anyway, so one
    // scan tests both the name and the code: the same rows as the two index
    // scans below, without looking each up and sorting it a second time.
    where = "WHERE c.category_id = ?2 AND (c.name LIKE '%' || ?1 || '%' OR c.barcode = ?1)";
  } else if (!trimmed.empty()) {
    // "name LIKE ? OR barcode = ?" in one scan fetches the row of every name
    // index entry to test its barcode. The name matches come from the index
    // alone, the barcode matches from their own index; ordered together
    // they are the same rows, ties in row order as the name index has them.
    where =
        "WHERE c.rowid IN (SELECT rowid FROM (SELECT rowid FROM checkout_products WHERE name LIKE '%' || ?1 || '%' "
        "ORDER BY name, rowid LIMIT ?3) UNION SELECT rowid FROM checkout_products WHERE barcode = ?1)";
  }
  where += " ORDER BY c.name, c.rowid LIMIT ?3";
  // The plain text search uses this limit twice. With limit 2, name matches A, B and D and a
  // barcode match C, the inner query keeps A and B, the union adds C, and the outer limit returns
  // A and B. The inner cut loses nothing: a name match it drops already has 2 rows before it in
  // the same order. UNION also merges a row that matches both ways.
  const int rows = LimitOr(limit, 500);
  const std::array<store::Value, 3> args{trimmed, category_id, rows};
  return QueryProducts(ctx, where, args, rows);
}

Result<std::optional<CheckoutProduct>> CheckoutProductStore::LookupBarcode(const Context& ctx,
                                                                           std::string_view barcode) {
  const std::array<store::Value, 1> args{barcode};
  auto found = QueryProducts(ctx, "WHERE c.barcode = ? LIMIT 1", args, 1);
  if (!found) return Fail(found.error());
  // An unknown barcode is an ordinary answer, kept apart from a failed read.
  if (found->empty()) return std::optional<CheckoutProduct>();
  return std::optional<CheckoutProduct>(std::move(found->front()));
}

Result<std::vector<CheckoutProduct>> CheckoutProductStore::GetByCategory(const Context& ctx,
                                                                         std::string_view category_id, int limit) {
  const int rows = LimitOr(limit, 50);
  const std::array<store::Value, 2> args{category_id, rows};
  // Matches this one category; products filed under its child categories are not included.
  return QueryProducts(ctx, "WHERE c.category_id = ? ORDER BY c.name LIMIT ?", args, rows);
}

Result<std::vector<CheckoutProduct>> CheckoutProductStore::GetAll(const Context& ctx, int limit) {
  const int rows = LimitOr(limit, 500);
  const std::array<store::Value, 1> args{rows};
  return QueryProducts(ctx, "ORDER BY c.name LIMIT ?", args, rows);
}

Result<std::vector<CheckoutCategory>> CheckoutProductStore::Categories(const Context& ctx) {
  auto rows = db_->Query(ctx, "SELECT category_id, name, slug, child_ids FROM checkout_categories ORDER BY name");
  if (!rows) return Fail(rows.error());
  std::vector<CheckoutCategory> categories;
  while (rows->Next()) {
    CheckoutCategory category;
    std::optional<std::string> slug;
    std::string children;
    if (auto read = rows->Scan(category.ID, category.Name, slug, children); !read) return Fail(read.error());
    category.Slug = slug.value_or("");
    // nlohmann throws both for broken JSON and for a value that is not a list of numbers. Text
    // such as [4,7] gives two child IDs; one bad row fails the whole list.
    try {
      category.ChildIDs = nlohmann::json::parse(children).get<std::vector<std::int64_t>>();
    } catch (const nlohmann::json::exception& failure) {
      return Fail(fmt::format("decode category {} children: {}", category.ID, failure.what()));
    }
    categories.push_back(std::move(category));
  }
  if (auto failed = rows->Err(); !failed) return Fail(failed.error());
  return categories;
}

Result<std::vector<ProductOptionGroup>> CheckoutProductStore::Options(const Context& ctx,
                                                                      std::string_view product_id) {
  std::string text;
  Status read =
      db_->QueryRow(ctx, "SELECT options_json FROM checkout_product_options WHERE product_id = ?", product_id)
          .Scan(text);
  if (!read) {
    // A product without a stored options row simply has no options, so this is an empty list and
    // not an error.
    if (read.error().Is(store::ErrNoRows)) return std::vector<ProductOptionGroup>();
    return Fail(read.error());
  }
  auto groups = catalog_json::DecodeOptionGroups(text);
  if (!groups) return FailWrap(groups.error(), fmt::format("decode product {} options", product_id));
  return groups;
}

Result<std::map<std::string, std::string>> CheckoutProductStore::GetStationMap(
    const Context& ctx, std::span<const std::string> product_ids) {
  std::map<std::string, std::string> stations;
  // Returns before the query is built, as there would be no marks to put in the IN list.
  if (product_ids.empty()) return stations;
  std::string marks;
  std::vector<store::Value> args;
  for (const auto& id : product_ids) {
    // Three IDs give "?,?,?": only the marks enter the SQL and the IDs are bound. Their number
    // must stay within SQLite's limit on bound parameters, or the query fails.
    marks += marks.empty() ? "?" : ",?";
    args.emplace_back(id);
  }
  auto rows = db_->Query(ctx,
                         fmt::format("SELECT product_id, station_id FROM checkout_products WHERE product_id IN ({}) "
                                     "AND station_id IS NOT NULL AND station_id != ''",
                                     marks),
                         args);
  if (!rows) return Fail(rows.error());
  while (rows->Next()) {
    std::string product, station;
    if (auto read = rows->Scan(product, station); !read) return Fail(read.error());
    // Products with no station have no entry, so a caller must read a missing key as "no station".
    // An ID passed twice does not repeat its row, since IN only tests membership.
    stations.emplace(std::move(product), std::move(station));
  }
  if (auto failed = rows->Err(); !failed) return Fail(failed.error());
  return stations;
}

std::int64_t CheckoutProductStore::Count(const Context& ctx) {
  std::int64_t count = 0;
  // A failed read also gives 0, which a caller cannot tell from an empty catalogue.
  if (!db_->QueryRow(ctx, "SELECT COUNT(*) FROM checkout_products").Scan(count)) return 0;
  return count;
}

// Fills in missing age restrictions from the products table, in place and with one query per
// result looked up. What a result already carries is kept: classes are added only to an empty
// list, an age only where it is 0, and IsExplicit can be turned on but never off.
void CheckoutProductStore::enrichRestrictions(const Context& ctx, std::vector<SearchResult>& results) {
  if (!db_) return;
  for (auto& result : results) {
    const bool plain = result.ProductType.empty() || AsciiEqualFold(result.ProductType, "PRODUCT");
    // A result with both classes and an age needs no lookup; with only one of them it is still
    // looked up for the other.
    if (!plain || (!result.ContentClasses.empty() && result.MinAge > 0)) continue;
    std::optional<std::string> classes;
    std::optional<std::int64_t> min_age;
    std::int64_t is_explicit = 0;
    Status read = db_->QueryRow(ctx,
                                "SELECT content_classes, min_age, is_explicit FROM products "
                                "WHERE id = ? OR public_id = ? LIMIT 1",
                                result.PublicID, result.PublicID)
                      .Scan(classes, min_age, is_explicit);
    // No matching row and a failed read are treated alike: the result stays unchanged and the loop
    // goes on.
    if (!read) continue;
    if (result.ContentClasses.empty() && classes) result.ContentClasses = decodeContentClasses(*classes);
    // With 18 in the row, a result at 0 becomes 18, while a result at 16 stays at 16.
    if (result.MinAge == 0 && min_age && *min_age > 0) result.MinAge = *min_age;
    result.IsExplicit = result.IsExplicit || is_explicit == 1;
  }
}

}  // namespace qb::checkout
