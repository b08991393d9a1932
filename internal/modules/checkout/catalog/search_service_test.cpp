/*
 * Checks where SearchService gets its answers and how it converts them. A test fills the catalogue
 * through Serve and Sync or by a direct insert, scripts the inventory search with ServeInventory,
 * and then looks at the results, the recorded requests or the log. The request list is what shows
 * whether the backend was asked, since a local and a remote hit have the same type.
 */
#include "internal/modules/checkout/catalog/search_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/modules/checkout/testing/catalog_fixture.h"

namespace qb::checkout {
namespace {

using ::testing::HasSubstr;
using connect::testing::Json;

class SearchServiceTest : public testing::CatalogTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, as the service is built from the base's members.
    CatalogTest::SetUp();
    search_ = std::make_unique<SearchService>(catalog_, state_, client_, log_.Logger());
  }
  // The backend's inventory search answers with these items.
  void ServeInventory(const std::string& items) {
    // The tests script this once and may look up several times, so they rely on the reply being
    // served again.
    server_->Script("GET", InventoryPath(), {Json(200, R"({"results":[)" + items + "]}")});
  }
  static std::string InventoryPath() { return "/v1/api/inventory/store/" + std::string(testing::kStoreSegment) + "/"; }
  std::vector<fakes::RecordedRequest> InventoryRequests() const { return RequestsTo(InventoryPath()); }

  std::unique_ptr<SearchService> search_;
};

TEST_F(SearchServiceTest, LocalHitsNeedNoBackendAndMissesAskItEscaped) {
  Serve(R"([{"id":"p1","name":"Oat Milk","price":"3","barcode":"123","available_stock":"8"}])");
  ASSERT_TRUE(catalog_->Sync(ctx_));
  ServeInventory(R"({"id":"r1","name":"Remote","barcode":"999"})");

  // The spaces around the code check that it is trimmed before the catalogue is asked.
  auto scan = search_->LookupBarcode(ctx_, " 123 ");
  ASSERT_TRUE(scan && *scan);
  EXPECT_EQ((*scan)->PublicID, "p1");
  // The served item names neither a currency nor a type, so these two values come from the store
  // and from the default in FromCatalogRow.
  EXPECT_EQ((*scan)->Currency, "EUR");
  EXPECT_EQ((*scan)->ProductType, "PRODUCT");
  auto typed = search_->Search(ctx_, "oat");
  ASSERT_TRUE(typed);
  ASSERT_EQ(typed->size(), 1u);
  // The backend had an item ready, so an empty list shows that both the scan and the typed search
  // were answered locally.
  EXPECT_TRUE(InventoryRequests().empty());

  // Nothing in the catalogue matches, which sends this search to the backend. Its & must arrive as
  // %26 to stay part of the query.
  auto remote = search_->Search(ctx_, "rice & beans");
  ASSERT_TRUE(remote) << remote.error().Message();
  ASSERT_EQ(remote->size(), 1u);
  EXPECT_EQ((*remote)[0].PublicID, "r1");
  ASSERT_EQ(InventoryRequests().size(), 1u);
  EXPECT_EQ(InventoryRequests()[0].query, "query=rice+%26+beans&page_size=20");

  for (const char* blank : {"", "   "}) {
    auto none = search_->Search(ctx_, blank);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
  }
  // Still the one request from before, so blank input did not reach the backend.
  EXPECT_EQ(InventoryRequests().size(), 1u);
}

TEST_F(SearchServiceTest, ScanTakesOnlyAnExactBackendBarcodeWithItsRestrictions) {
  // The restrictions are stored locally for r2, while the backend's item below carries none. The
  // 18 and "alcohol" expected later can therefore come only from enrichRestrictions.
  InsertLabelProduct("55", "r2", R"(["alcohol"])", 18, false);
  // The near match "1234" stands first, so a lookup that simply took the first item would return
  // r1 and fail.
  ServeInventory(R"({"id":"r1","name":"Longer","barcode":"1234"},{"id":"r2","name":"Wine","barcode":"123"})");
  auto scan = search_->LookupBarcode(ctx_, "123");
  ASSERT_TRUE(scan && *scan);
  EXPECT_EQ((*scan)->PublicID, "r2");
  EXPECT_EQ((*scan)->MinAge, 18);
  EXPECT_EQ((*scan)->ContentClasses, std::vector<std::string>{"alcohol"});

  ServeInventory(R"({"id":"r1","name":"Longer","barcode":"1234"})");
  auto none = search_->LookupBarcode(ctx_, "123");
  // A near match alone gives a success without a value, not an error.
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST_F(SearchServiceTest, FallbacksNeedAStoreAndWrapBackendFailures) {
  // The catalogue is still empty, so both calls below miss locally and run into this 500. The
  // prefixes tell the two failures apart.
  server_->Script("GET", InventoryPath(), {Json(500, R"({"detail":"down"})")});
  auto failed_scan = search_->LookupBarcode(ctx_, "1");
  ASSERT_FALSE(failed_scan);
  EXPECT_THAT(failed_scan.error().Message(), HasSubstr("barcode lookup: "));
  auto failed_search = search_->Search(ctx_, "x");
  ASSERT_FALSE(failed_search);
  EXPECT_THAT(failed_search.error().Message(), HasSubstr("api search: "));

  Serve(R"([{"id":"p1","name":"Tea","barcode":"9","category_id":"3"}])", R"([{"id":3,"name":"Hot","child_ids":[]}])");
  // The sync has to come before Clear, because it needs a selected store itself.
  ASSERT_TRUE(catalog_->Sync(ctx_));
  state_->Clear();
  // Neither the code nor the word is in the catalogue, so both calls need the backend and stop at
  // the missing store.
  EXPECT_EQ(search_->LookupBarcode(ctx_, "1").error().Message(), "no store selected");
  EXPECT_EQ(search_->Search(ctx_, "coffee").error().Message(), "no store selected");
  // A code the catalogue knows is found without a store, but there is then no store currency to
  // fill in.
  auto scan = search_->LookupBarcode(ctx_, "9");
  ASSERT_TRUE(scan && *scan);
  EXPECT_EQ((*scan)->Currency, "");
  auto browsed = search_->SearchByCategory(ctx_, "3");
  ASSERT_TRUE(browsed);
  EXPECT_EQ(browsed->size(), 1u);
  auto categories = search_->FetchCategories(ctx_);
  ASSERT_TRUE(categories);
  EXPECT_EQ(categories->size(), 1u);
  EXPECT_EQ(search_->ProductCount(ctx_), 1);
}

TEST_F(SearchServiceTest, AnUnreadableBackendItemIsLeftOut) {
  // Item b has text where on_demand must be a flag, which makes that one item unreadable.
  ServeInventory(R"({"id":"a","name":"Tea one"},{"id":"b","name":"Tea two","on_demand":"no"},{"id":"c","name":"Tea three"})");
  auto found = search_->Search(ctx_, "tea");
  ASSERT_TRUE(found) << found.error().Message();
  std::vector<std::string> ids;
  for (const SearchResult& result : *found) ids.push_back(result.PublicID);
  // The items on both sides of the bad one are kept, in the backend's order.
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "c"}));
  const auto logged = log_.WithMessage("unreadable list record left out");
  // One log line that names the item lets a bad record be traced.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_THAT(logged[0], HasSubstr(R"("id":"b")"));
}

TEST_F(SearchServiceTest, BackendItemsConvertWithTheirStockRules) {
  ServeInventory(R"(
    {"id":"a","barcode":"a","available_stock":"3","low_stock_threshold":"3","price":"","raw_price":"1200",
     "headline_image":{"url":"http://img"},"product_type":"TICKET","min_age":-1},
    {"id":"b","barcode":"b","available_stock":"3","low_stock_threshold":"0","allow_fractions":true},
    {"id":"c","barcode":"c","available_stock":"2.500","product_type":"","headline_image":null},
    {"id":"d","barcode":"d","available_stock":"","on_demand":false},
    {"id":"e","barcode":"e","available_stock":"lots"},
    {"id":"f","barcode":"f","available_stock":"0","on_demand":true})");
  struct Case {
    std::string code;
    StockStatus status;
    std::string line;
  };
  // In a, stock 3 is at its threshold of 3; in b, a threshold of 0 turns the low-stock rule off.
  // Item c has no threshold, so 2.5 is in stock here although a catalogue row with 2.5 would be
  // low. Empty stock in d reads as zero, "lots" in e cannot be read, and f is on demand, so its 0
  // does not matter.
  const std::vector<Case> cases = {
      {"a", StockStatus::kLowStock, "Low stock · 3 left"}, {"b", StockStatus::kInStock, "3 in stock"},
      {"c", StockStatus::kInStock, "2.5 in stock"},         {"d", StockStatus::kOutOfStock, "Out of stock"},
      {"e", StockStatus::kInStock, "In stock"},             {"f", StockStatus::kInStock, "On demand"},
  };
  for (const auto& c : cases) {
    auto found = search_->LookupBarcode(ctx_, c.code);
    ASSERT_TRUE(found && *found) << c.code;
    EXPECT_EQ((*found)->StockStatus, c.status) << c.code;
    EXPECT_EQ(StockDisplay(**found), c.line) << c.code;
  }
  auto a = search_->LookupBarcode(ctx_, "a");
  // The item's price is empty, so raw_price takes its place.
  EXPECT_EQ((*a)->Price, "1200");
  EXPECT_EQ((*a)->ImageURL, "http://img");
  EXPECT_EQ((*a)->ProductType, "TICKET");
  EXPECT_EQ((*a)->MinAge, 0);
  EXPECT_FALSE((*a)->AllowFractions);
  EXPECT_TRUE((*search_->LookupBarcode(ctx_, "b"))->AllowFractions);
  // A backend item keeps its empty type, where a catalogue row would get "PRODUCT".
  EXPECT_EQ((*search_->LookupBarcode(ctx_, "c"))->ProductType, "");
}

TEST_F(SearchServiceTest, CatalogueRowsConvertWithTheirStockRules) {
  struct Case {
    CheckoutProduct product;
    StockStatus status;
    std::string line;
  };
  // These rows use the fixed limit of 5, so 4 and 2.5 are low and 5 is the first amount that is
  // not. Empty and negative stock are both out of stock, "n/a" falls back to the plain wording,
  // and on demand wins over empty stock.
  const std::vector<Case> cases = {
      {{.AvailableStock = "4"}, StockStatus::kLowStock, "Low stock · 4 left"},
      {{.AvailableStock = "5"}, StockStatus::kInStock, "5 in stock"},
      {{.AvailableStock = "2.5"}, StockStatus::kLowStock, "Low stock · 2.5 left"},
      {{.AvailableStock = "12000"}, StockStatus::kInStock, "12,000 in stock"},
      {{.AvailableStock = ""}, StockStatus::kOutOfStock, "Out of stock"},
      {{.AvailableStock = "-1"}, StockStatus::kOutOfStock, "Out of stock"},
      {{.AvailableStock = "n/a"}, StockStatus::kInStock, "In stock"},
      {{.AvailableStock = "", .OnDemand = true}, StockStatus::kInStock, "On demand"},
  };
  for (const auto& c : cases) {
    const SearchResult result = search_->FromCatalog(c.product);
    EXPECT_EQ(result.StockStatus, c.status) << c.product.AvailableStock;
    EXPECT_EQ(StockDisplay(result), c.line) << c.product.AvailableStock;
  }
  // A currency or type on the row itself takes precedence over the store's currency and the
  // default type.
  EXPECT_EQ(search_->FromCatalog({.Currency = "USD"}).Currency, "USD");
  EXPECT_EQ(search_->FromCatalog({.ProductType = "PLAN"}).ProductType, "PLAN");
  // With no stock text there is no amount to show, so the line comes from the status alone.
  EXPECT_EQ(StockDisplay({.StockStatus = StockStatus::kLowStock}), "Low stock");
}

}  // namespace
}  // namespace qb::checkout
