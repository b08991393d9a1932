/*
 * Tests the product mirror end to end: scripted HTTP replies go in, and stored rows, log records
 * and the `since` of later requests come out. The request queries are the main evidence for cursor
 * handling, as they show where each run started. Several tests call Sync more than once on the
 * same database, so the order of the calls and of the scripted replies belongs together. Once the
 * script runs out, its last reply is served again, which the paging and cursor tests depend on.
 */
#include "internal/modules/connect/mirrors/product_sync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/modules/connect/testing/mirror_fixture.h"

namespace qb::connect::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::string kProductsPath = "/v1/api/brenk/catalog/products/";

// A product "p-<id>"; `extra` members take the place of the defaults.
std::string Product(int id, const std::string& name, const std::string& updated_at, const std::string& extra = "") {
  std::string json =
      R"({"public_id":"p-)" + std::to_string(id) + R"(","name":")" + name + R"(","updated_at":")" + updated_at + "\"";
  // The quotes are part of the search, so a mention of `public_id` in `extra` does not count as an
  // id.
  if (extra.find("\"id\"") == std::string::npos) json += ",\"id\":" + std::to_string(id);
  if (extra.find("\"enabled\"") == std::string::npos) json += ",\"enabled\":true";
  // `extra` is placed straight before the closing brace and therefore has to begin with a comma.
  return json + extra + "}";
}

class ProductSyncTest : public MirrorTest {
 protected:
  // A failed query is reported and gives an empty list, so the caller's comparison still runs.
  std::vector<std::string> Names(const Result<std::vector<LocalProduct>>& products) {
    EXPECT_TRUE(products) << products.error().Message();
    std::vector<std::string> names;
    if (products) {
      for (const auto& product : *products) names.push_back(product.Name);
    }
    return names;
  }

  // The base set-up comes first, because the mirror is built from the fixture's `db_`, `client_`
  // and `log_`.
  void SetUp() override {
    MirrorTest::SetUp();
    sync_ = std::make_unique<ProductSync>(db_, client_, log_.Logger());
  }

  std::unique_ptr<ProductSync> sync_;
};

TEST_F(ProductSyncTest, PagesAreStoredOnceAndTheNextRunResumesFromTheNewestStamp) {
  // The second page is empty but claims a successor, which a run tolerates for a while. The third
  // brings product 1 again under id 99, and its stamps are older than the newest one on page 1.
  server_->Script(
      "GET", kProductsPath,
      {Json(200,
            Page({Product(1, "Oat milk", "2025-01-02T00:00:00Z"), Product(2, "Rye", "2025-01-03T00:00:00Z")}, true)),
       Json(200, Page({}, true)),
       Json(200, Page({Product(3, "Tea", "2025-01-01T00:00:00Z"),
                       Product(1, "Oat milk 1L", "2025-01-02T00:00:00Z", R"(,"id":99)")},
                      false)),
       Json(200, Page({}, false))});
  ASSERT_TRUE(sync_->Sync(ctx_));
  // Four rows arrive over three pages, 2 + 0 + 2, but product 1 comes twice, so three are stored.
  EXPECT_EQ(Count("products"), 3);
  EXPECT_EQ(Cell("SELECT id || ' ' || name FROM products WHERE public_id = 'p-1'"), "1 Oat milk 1L")
      << "an upsert keeps the first id";
  EXPECT_THAT(log_.WithMessage("product sync complete"), ElementsAre(HasSubstr(R"("synced":4)")));
  EXPECT_THAT(log_.WithMessage("product sync run"), ElementsAre(HasSubstr(R"("pages":3,"rows":4)")));
  EXPECT_FALSE(log_.Has("product sync stopped"));
  EXPECT_EQ(Cell("SELECT COUNT(*) FROM settings WHERE key = 'product_content_backfill_done'"), "0")
      << "a fresh database needs no backfill";

  // The new run starts from the largest stamp in the table, 2025-01-03, although the last page
  // stored held nothing newer than 2025-01-02.
  ASSERT_TRUE(sync_->Sync(ctx_));
  EXPECT_THAT(Queries(kProductsPath), ElementsAre("page=1&limit=100", "page=2&limit=100", "page=3&limit=100",
                                          "page=1&limit=100&since=2025-01-03T00%3A00%3A00Z"));
  EXPECT_EQ(log_.WithMessage("product sync complete").size(), 1u) << "an empty run says nothing at info level";
  EXPECT_TRUE(sync_->LastSyncAt(ctx_).has_value());
}

TEST_F(ProductSyncTest, AFailedPageKeepsTheEarlierPagesAndTheOldCursor) {
  // The seeded row supplies the starting cursor. Its content_classes is set because a NULL would
  // trigger the backfill and drop `since` from the first request.
  ASSERT_TRUE(db_->Exec(ctx_,
                        "INSERT INTO products (id, public_id, name, updated_at, content_classes) "
                        "VALUES ('9', 'p-9', 'Old', '2025-01-01', '[]')"));
  // Product 3 reuses id 1, which page 1 gave to p-1. Product 2 on the same page is valid, so its
  // absence afterwards proves the rollback.
  server_->Script(
      "GET", kProductsPath,
      {Json(200, Page({Product(1, "Oat milk", "2025-03-01")}, true)),
       Json(200, Page({Product(2, "Rye", "2025-03-02"), Product(3, "Bad", "2025-03-03", R"(,"id":1)")}, true)),
       Json(500, R"({"message":"backend down"})"), Json(200, Page({}, false))});
  auto failed = sync_->Sync(ctx_);
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error().Message(), HasSubstr("UNIQUE constraint failed: products.id"));
  EXPECT_EQ(Cell("SELECT group_concat(public_id) FROM (SELECT public_id FROM products ORDER BY public_id)"), "p-1,p-9")
      << "the refused page is rolled back whole";
  EXPECT_THAT(log_.WithMessage("product sync stopped"), ElementsAre(HasSubstr(R"("step":"write page","page":2)")));

  // This run fails on its first page, and the cursor held by the run before has to survive it.
  auto down = sync_->Sync(ctx_);
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().Message(), "get products: backend down");
  // The empty reply completes this run and releases the held cursor. The one after it falls back
  // to the newest stored stamp, 2025-03-01 from p-1.
  ASSERT_TRUE(sync_->Sync(ctx_));
  ASSERT_TRUE(sync_->Sync(ctx_));
  EXPECT_THAT(Queries(kProductsPath),
              ElementsAre("page=1&limit=100&since=2025-01-01", "page=2&limit=100&since=2025-01-01",
                          "page=1&limit=100&since=2025-01-01", "page=1&limit=100&since=2025-01-01",
                          "page=1&limit=100&since=2025-03-01"))
      << "only a complete run moves the cursor";
}

TEST_F(ProductSyncTest, RowsFromBeforeTheRestrictionColumnsGetOneFullPull) {
  // Leaving out content_classes stores NULL, the sign of a row from before those columns.
  ASSERT_TRUE(db_->Exec(ctx_,
                        "INSERT INTO products (id, public_id, name, updated_at) VALUES ('1', 'p-1', 'Old', "
                        "'2025-01-05')"));
  server_->Script(
      "GET", kProductsPath,
      {Json(200, Page({Product(1, "Wine", "2025-01-05", R"(,"content_classes":["alcohol"],"min_age":18)")}, false)),
       Json(200, Page({}, false))});
  ASSERT_TRUE(sync_->Sync(ctx_));
  EXPECT_EQ(Cell("SELECT content_classes || ' ' || min_age FROM products"), R"(["alcohol"] 18)");
  EXPECT_EQ(Cell("SELECT value FROM settings WHERE key = 'product_content_backfill_done'"), "1");
  // The column is emptied again so that the marker alone can keep the second run from being a full
  // pull; that run then sends `since`.
  ASSERT_TRUE(db_->Exec(ctx_, "UPDATE products SET content_classes = NULL"));
  ASSERT_TRUE(sync_->Sync(ctx_));
  EXPECT_THAT(Queries(kProductsPath), ElementsAre("page=1&limit=100", "page=1&limit=100&since=2025-01-05"))
      << "once marked, the backfill is not considered again";
}

TEST_F(ProductSyncTest, StoredFieldsAndTheLabelScreenQueries) {
  // The four products cover an age of zero, a negative one and a missing one, and a class list
  // that is null or absent.
  server_->Script(
      "GET", kProductsPath,
      {Json(200, Page({Product(1, "Beer", "t", R"(,"min_age":0,"category_id":"c1","price":"2.50","currency":"EUR")"),
                       Product(2, "Bread", "t", R"(,"min_age":-4,"content_classes":null,"category_id":"c1")"),
                       Product(3, "Bean", "t", R"(,"enabled":false,"category_id":"c1")"),
                       Product(4, "100%_pure", "t", R"(,"label_title":"Pure")")},
                      false))});
  ASSERT_TRUE(sync_->Sync(ctx_));
  EXPECT_EQ(Cell("SELECT COUNT(*) FROM products WHERE min_age IS NULL AND content_classes = '[]'"), "4");

  // Bean also contains the letter but is disabled, and the lower-case b still finds the capital
  // one.
  EXPECT_THAT(Names(sync_->SearchProducts(ctx_, "b", 0)), ElementsAre("Beer", "Bread")) << "disabled and case";
  EXPECT_THAT(Names(sync_->SearchProducts(ctx_, "B_ea", 0)), ElementsAre("Bread")) << "_ is a wildcard";
  // The pattern becomes %%_% and matches every name that is not empty. The limit of 1 then keeps
  // the first by name, and digits sort before letters.
  EXPECT_THAT(Names(sync_->SearchProducts(ctx_, "%_", 1)), ElementsAre("100%_pure"));
  EXPECT_THAT(Names(sync_->GetProductsByCategory(ctx_, "c1", 0)), ElementsAre("Beer", "Bread"));
  EXPECT_THAT(Names(sync_->GetAllProducts(ctx_, 0)), ElementsAre("100%_pure", "Beer", "Bread"));

  auto beer = sync_->GetProduct(ctx_, "p-1").value();
  ASSERT_TRUE(beer);
  EXPECT_EQ(beer->Price, "2.50");
  EXPECT_EQ(beer->Currency, "EUR");
  EXPECT_EQ(beer->ProductType, "");
  auto bread = sync_->GetProduct(ctx_, "p-2").value();
  ASSERT_TRUE(bread);
  EXPECT_EQ(bread->Price, "") << "a missing price reads as empty text";
  auto bean = sync_->GetProduct(ctx_, "p-3").value();
  ASSERT_TRUE(bean);
  // A lookup by public id returns disabled products too, unlike the list queries above.
  EXPECT_FALSE(bean->Enabled);
  EXPECT_FALSE(sync_->GetProduct(ctx_, "p-404").value());

  // On an empty table MAX(synced_at) is NULL, which has to read as no time at all.
  ASSERT_TRUE(db_->Exec(ctx_, "DELETE FROM products"));
  EXPECT_FALSE(sync_->LastSyncAt(ctx_));
}

TEST_F(ProductSyncTest, SearchReturnsTwentyByDefault) {
  std::vector<std::string> items;
  // Adding 100 keeps the numbers equally long, from Item 100 to Item 124. With 25 matches, both
  // the default of 20 and the explicit 22 really cut the list.
  for (int i = 0; i < 25; ++i) items.push_back(Product(i, "Item " + std::to_string(100 + i), "t"));
  server_->Script("GET", kProductsPath, {Json(200, Page(items, false))});
  ASSERT_TRUE(sync_->Sync(ctx_));
  EXPECT_EQ(Names(sync_->SearchProducts(ctx_, "Item", 0)).size(), 20u);
  EXPECT_EQ(Names(sync_->SearchProducts(ctx_, "Item", 22)).size(), 22u);
}

TEST_F(ProductSyncTest, PagingAlwaysEnds) {
  // `requests` is the exact number of calls expected before the run gives up.
  struct Case {
    std::string name;
    PullLimits limits;
    std::string page;
    std::size_t requests;
    std::string error;
  };
  // The first case runs with the default limits and ends at the third empty page. The second sends
  // a row on each page, so the empty streak stays at zero and the page limit has to stop it.
  for (const Case& c : std::vector<Case>{
           {"empty pages", {}, Page({}, true), 3, "product sync stopped after 3 empty pages that claimed more"},
           {"page limit",
            {.max_pages = 4},
            Page({Product(1, "Tea", "2025-02-01")}, true),
            4,
            "product sync stopped after 4 pages"},
       }) {
    SCOPED_TRACE(c.name);
    // A fresh server per case keeps the request counts apart, while the database and the log are
    // shared.
    auto server = fakes::HttpFake::Start();
    // One scripted reply answers each request, so the backend claims a next page without end.
    server->Script("GET", kProductsPath, {Json(200, c.page)});
    ProductSync sync(db_, NewClient(server->BaseUrl()), log_.Logger(), c.limits);
    auto stopped = sync.Sync(ctx_);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().Message(), c.error);
    EXPECT_EQ(server->Requests().size(), c.requests);
    // The held cursor is still empty although the second case stored a product stamped 2025-02-01;
    // using that stamp would skip whatever the stopped run never reached.
    EXPECT_EQ(Cell("SELECT cursor FROM supply_sync_state WHERE name = 'products'"), "") << "held where it started";
  }
  // The log spans both cases, one stop record from each.
  EXPECT_EQ(log_.WithMessage("product sync stopped").size(), 2u);
}

}  // namespace
}  // namespace qb::connect::testing
