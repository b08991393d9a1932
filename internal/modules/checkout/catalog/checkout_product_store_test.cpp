/*
 * Drives the catalogue store through scripted backend replies and checks what ends up in the
 * database and what the read methods return. A typical test queues the three lists with Serve,
 * calls Sync, then reads back through the store's own methods or by plain SQL on its tables. Some
 * tests bypass Sync and insert rows directly, where the row order or a broken value matters. Two
 * tests run Sync on a second thread, to pin down how it behaves beside another sync and beside
 * readers.
 */
#include "internal/modules/checkout/catalog/checkout_product_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "internal/base/text.h"
#include "internal/modules/checkout/catalog/catalog_query.h"
#include "internal/modules/checkout/testing/catalog_fixture.h"

namespace qb::checkout {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using connect::testing::Json;
using namespace std::chrono_literals;

// Adds helpers to the shared catalogue fixture. Column and RowsChanged ask the database itself, so
// a test can see NULLs, row keys and write counts that the store's methods do not show.
class CheckoutProductStoreTest : public testing::CatalogTest {
 protected:
  // Column values of one catalogue row, NULL as "NULL".
  std::string Column(const std::string& product_id, const std::string& column) {
    // The optional keeps SQL NULL apart from empty text, and the row rules need both: an unsent
    // currency is stored as "" but an empty station_id as NULL. The cast lets integer columns be
    // compared as text, so min_age 18 reads as "18". The column name is joined into the statement
    // because SQL cannot bind an identifier.
    std::optional<std::string> value;
    Status read = db_->QueryRow(ctx_, "SELECT CAST(" + column + " AS TEXT) FROM checkout_products WHERE product_id = ?",
                                product_id)
                      .Scan(value);
    EXPECT_TRUE(read) << read.error().Message();
    return value.value_or("NULL");
  }
  // Takes the whole result rather than the list, so that a failed read reports its own message
  // here and then yields no names, instead of being dereferenced.
  std::vector<std::string> Names(const Result<std::vector<CheckoutProduct>>& products) {
    EXPECT_TRUE(products) << products.error().Message();
    std::vector<std::string> names;
    if (products) {
      for (const auto& product : *products) names.push_back(product.Name);
    }
    return names;
  }
  // Rows the connection has changed so far (SQLite's own count).
  std::int64_t RowsChanged() {
    // SQLite counts rows inserted, updated and deleted since the connection was opened, so one
    // reading means little; tests take the difference of two readings around a sync.
    std::int64_t changed = -1;
    EXPECT_TRUE(db_->QueryRow(ctx_, "SELECT total_changes()").Scan(changed));
    return changed;
  }
  // `count` products "<prefix>-<n>" with barcodes "<prefix><n>", in category 1.
  static std::string ProductList(const std::string& prefix, int count) {
    std::string list = "[";
    for (int i = 0; i < count; ++i) {
      if (i > 0) list += ",";
      // IDs and barcodes have no dash but names do: prefix "old" and i = 1 give ID and barcode
      // "old1" and name "old-1". A test can therefore find a product's name in the text without
      // hitting its ID.
      list += R"({"id":")" + prefix + std::to_string(i) + R"(","name":")" + prefix + "-" + std::to_string(i) +
              R"(","barcode":")" + prefix + std::to_string(i) + R"(","category_id":"1"})";
    }
    return list + "]";
  }
};

TEST_F(CheckoutProductStoreTest, SyncWritesEachRowByTheRowRules) {
  // Each product exercises different rules: p1 has an empty type and nearly every field set, t1
  // has empty values, t2 has null and negative values, and s1 leaves most fields out.
  Serve(R"([
    {"id":"p1","name":"Cola","price":"2.50","barcode":"111","category_id":"4","product_type":"","available_stock":"12",
     "variable_price":true,"minimum_price_point":"1","maximum_price_point":"9","on_demand":true,
     "headline_image_url":"http://img/1","station_id":"bar","content_classes":["alcohol"],"min_age":18,"is_explicit":true},
    {"id":"t1","name":"Ticket","product_type":" ticket ","content_classes":[],"min_age":0,"headline_image_url":"","station_id":""},
    {"id":"t2","name":"Plan","product_type":"PLAN","allow_fractions":true,"content_classes":null,"min_age":-3},
    {"id":"s1","name":"Service","product_type":"SERVICE","headline_image_url":null}
  ])",
        R"([{"id":4,"name":"Drinks","slug":"drinks","child_ids":[5,6]}])",
        R"({"p1":{"size":{"name":"Size","options":[]}}})");
  ASSERT_TRUE(catalog_->Sync(ctx_));

  struct Case {
    std::string product, column, want;
  };
  // An empty type is stored as PRODUCT, while " ticket " keeps its spaces and case yet still
  // counts as a ticket, with fractions off. PLAN gets fractions because its record asks for them.
  // An age of 0 or -3 becomes NULL. An empty class list stays "[]" while null or absent becomes
  // NULL; the difference matters later, since a stored empty list stops the fallback to the label
  // catalogue.
  const std::vector<Case> cases = {
      {"p1", "product_type", "PRODUCT"},  {"p1", "currency", ""},           {"p1", "variable_price", "1"},
      {"p1", "allow_fractions", "1"},     {"p1", "on_demand", "1"},         {"p1", "headline_image_url", "http://img/1"},
      {"p1", "station_id", "bar"},        {"p1", "content_classes", R"(["alcohol"])"},
      {"p1", "min_age", "18"},            {"p1", "is_explicit", "1"},       {"p1", "available_stock", "12"},
      {"t1", "product_type", " ticket "}, {"t1", "allow_fractions", "0"},   {"t1", "content_classes", "[]"},
      {"t1", "min_age", "NULL"},          {"t1", "headline_image_url", "NULL"}, {"t1", "station_id", "NULL"},
      {"t2", "allow_fractions", "1"},     {"t2", "content_classes", "NULL"}, {"t2", "min_age", "NULL"},
      {"s1", "allow_fractions", "1"},     {"s1", "content_classes", "NULL"}, {"s1", "headline_image_url", "NULL"},
      {"s1", "available_stock", ""},      {"s1", "is_explicit", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Column(c.product, c.column), c.want) << c.product << " " << c.column;

  auto categories = catalog_->Categories(ctx_);
  ASSERT_TRUE(categories);
  ASSERT_EQ(categories->size(), 1u);
  EXPECT_EQ((*categories)[0].ID, 4);
  EXPECT_EQ((*categories)[0].Slug, "drinks");
  EXPECT_THAT((*categories)[0].ChildIDs, ElementsAre(5, 6));
  auto options = catalog_->Options(ctx_, "p1");
  ASSERT_TRUE(options);
  ASSERT_EQ(options->size(), 1u);
  // The served group has no ID field; its key in the options object, "size", becomes the ID.
  EXPECT_EQ((*options)[0].ID, "size");
  EXPECT_EQ(catalog_->Count(ctx_), 4);
  EXPECT_EQ(log_.WithMessage("checkout products synced").size(), 1u);
  EXPECT_THAT(log_.WithMessage("checkout products synced")[0], HasSubstr(R"("count":4)"));
}

TEST_F(CheckoutProductStoreTest, SyncAsksForTheSelectedStoreWithItsIDAsOneSegment) {
  Serve("[]");
  ASSERT_TRUE(catalog_->Sync(ctx_));
  std::vector<std::string> paths;
  for (const auto& request : server_->Requests()) paths.push_back(request.path);
  // ElementsAre fixes order as well as content: products, then categories, then options, each
  // requested once.
  EXPECT_THAT(paths, ElementsAre(Path(kProductsPath), Path(kCategoriesPath), Path(kOptionsPath)));

  // With the selection cleared, Sync has no store to ask for and must return an error rather than
  // succeed with nothing done.
  state_->Clear();
  Status unsigned_sync = catalog_->Sync(ctx_);
  ASSERT_FALSE(unsigned_sync);
  EXPECT_EQ(unsigned_sync.error().Message(), "no store selected");
}

TEST_F(CheckoutProductStoreTest, FailedSyncKeepsThePreviousCatalogue) {
  // The baseline puts rows in all three tables, so that every failure below has something to lose
  // in each of them.
  Serve(ProductList("old", 3), R"([{"id":1,"name":"Old","child_ids":[]}])", R"({"old0":{"g":{"name":"G"}}})");
  ASSERT_TRUE(catalog_->Sync(ctx_));

  struct Case {
    std::string name, products, categories;
    int options_status;
    std::string want;
  };
  // The cases fail at different stages. The options request is the last of the three, so its
  // failure comes after the other lists have arrived. A list in which no product can be read is an
  // error, not an empty catalogue. The duplicate IDs are readable records and fail only in the
  // storing step, as the message prefix shows.
  const std::vector<Case> cases = {
      {"options request fails", ProductList("new", 2), "[]", 500, "fetch checkout product options: "},
      {"no product readable", R"([{"id":"x","name":"A","min_age":"adult"}])", "[]", 200, "fetch checkout products: "},
      {"duplicate product ID", R"([{"id":"x","name":"A"},{"id":"x","name":"B"}])", "[]", 200,
       "store checkout products: "},
      {"duplicate category ID", ProductList("new", 2), R"([{"id":2,"name":"A"},{"id":2,"name":"B"}])", 200,
       "store checkout products: "},
  };
  for (const auto& c : cases) {
    Serve(c.products, c.categories);
    // Scripted after Serve, so that this status and body answer the options request instead of the
    // reply Serve set up.
    server_->Script("GET", Path(kOptionsPath), {Json(c.options_status, c.options_status == 200 ? "{}" : R"({"detail":"down"})")});
    Status synced = catalog_->Sync(ctx_);
    ASSERT_FALSE(synced) << c.name;
    EXPECT_THAT(synced.error().Message(), HasSubstr(c.want)) << c.name;
    EXPECT_THAT(Names(catalog_->GetAll(ctx_, 0)), ElementsAre("old-0", "old-1", "old-2")) << c.name;
    auto categories = catalog_->Categories(ctx_);
    ASSERT_TRUE(categories);
    ASSERT_EQ(categories->size(), 1u) << c.name;
    EXPECT_EQ((*categories)[0].Name, "Old");
    auto options = catalog_->Options(ctx_, "old0");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->size(), 1u) << c.name;
  }
}

// A product, category or option group the till cannot read is left out and
// logged with its ID; the rest of the catalogue loads.
TEST_F(CheckoutProductStoreTest, ARecordThatCannotBeReadIsLeftOutAndTheRestLoad) {
  Serve(R"([{"id":"a","name":"Apple"},{"id":"bad","name":"Bad","min_age":"eighteen"},{"id":"c","name":"Cherry"}])",
        R"([{"id":1,"name":"Fruit","child_ids":[]},{"id":2,"name":"Broken","child_ids":"none"}])",
        R"({"a":{"g":{"name":"G"}},"c":"no groups"})");
  // Sync still succeeds, because each list has at least one readable record. Compare the failing
  // case above, where the only product was unreadable.
  ASSERT_TRUE(catalog_->Sync(ctx_));
  // Cherry stays although its options could not be read: only the option groups of "c" are
  // dropped, not the product.
  EXPECT_THAT(Names(catalog_->GetAll(ctx_, 0)), ElementsAre("Apple", "Cherry"));
  auto categories = catalog_->Categories(ctx_);
  ASSERT_TRUE(categories);
  ASSERT_EQ(categories->size(), 1u);
  EXPECT_EQ((*categories)[0].Name, "Fruit");
  auto options = catalog_->Options(ctx_, "a");
  ASSERT_TRUE(options);
  EXPECT_EQ(options->size(), 1u);
  const auto left_out = log_.WithMessage("unreadable list record left out");
  // The entries follow the order in which the lists are read: product, category, option group. The
  // size must hold before the indexing below.
  ASSERT_EQ(left_out.size(), 3u);
  EXPECT_THAT(left_out[0], HasSubstr(R"("id":"bad")"));
  EXPECT_THAT(left_out[1], HasSubstr(R"("id":"2")"));
  EXPECT_THAT(left_out[2], HasSubstr(R"("id":"c")"));
}

TEST_F(CheckoutProductStoreTest, AHundredThousandProductsSyncFromOneReplyReadItemByItem) {
  std::string list = "[";
  for (int i = 0; i < 100'000; ++i) {
    if (i > 0) list += ",";
    const std::string n = std::to_string(i);
    // Pads the number to 12 digits so that the IDs have the length of real UUIDs: 42 becomes ten
    // zeros and "42". The largest number, 99999, has five digits, so the padding length cannot go
    // below zero. Products name 40 different categories though only category 1 is served, and they
    // are stored all the same.
    list += R"({"id":"6f1c2e0a-5d3b-4e8f-9a7c-)" + std::string(12 - n.size(), '0') + n + R"(","name":"Product )" + n +
            R"(","price":")" + std::to_string(i % 10) + R"(.50","barcode":")" + std::to_string(4'000'000'000LL + i) +
            R"(","category_id":")" + std::to_string(i % 40) +
            R"(","product_type":"PRODUCT","available_stock":"12","variable_price":false,"on_demand":false,)"
            R"("headline_image_url":"https://img.example/p/)" + n +
            R"(.webp","station_id":null,"content_classes":[],"min_age":null,"is_explicit":false})";
  }
  list += "]";
  ASSERT_GT(list.size(), 30u << 20) << "a reply many times the old 4 MiB bound";
  Serve(list, R"([{"id":1,"name":"All","child_ids":[]}])");
  Status synced = catalog_->Sync(ctx_);
  ASSERT_TRUE(synced) << synced.error().Message();
  EXPECT_EQ(catalog_->Count(ctx_), 100'000);
  // The last item is i = 99999: barcode 4000000000 + 99999 = 4000099999, and price 99999 % 10 = 9
  // followed by ".50". Finding it shows that the reply was read to its end.
  auto last = catalog_->LookupBarcode(ctx_, "4000099999");
  ASSERT_TRUE(last && *last);
  EXPECT_EQ((*last)->Name, "Product 99999");
  EXPECT_EQ((*last)->Price, "9.50");

  // Read after the first sync, so the difference covers the second one alone. Deleting rows and
  // inserting the same ones again would count too, so zero means the rows were compared, not
  // replaced.
  const std::int64_t before = RowsChanged();
  ASSERT_TRUE(catalog_->Sync(ctx_));
  EXPECT_EQ(RowsChanged() - before, 0) << "nothing changed, nothing written";
}

TEST_F(CheckoutProductStoreTest, ASyncWritesOnlyTheRowsThatChanged) {
  const std::string categories = R"([{"id":1,"name":"Food","child_ids":[2]},{"id":2,"name":"Cakes","child_ids":[]}])";
  const std::string options = R"({"old0":{"g":{"name":"G"}},"old1":{"g":{"name":"G"}}})";
  Serve(ProductList("old", 4), categories, options);
  ASSERT_TRUE(catalog_->Sync(ctx_));
  // The rowid is SQLite's own key for a row. It survives an update or no write at all, but may
  // change when a row is deleted and inserted again.
  auto rowid = [&](const std::string& id) { return Column(id, "rowid"); };
  const std::string kept_rowid = rowid("old0");

  std::int64_t before = RowsChanged();
  Serve(ProductList("old", 4), categories, options);
  ASSERT_TRUE(catalog_->Sync(ctx_));
  EXPECT_EQ(RowsChanged() - before, 0) << "an unchanged catalogue writes no row";

  // One product renamed, one gone, one new; a category renamed; an option
  // group changed and one product's options gone.
  std::string products = ProductList("old", 3);
  // Turns the closing bracket into a comma so that one more product can be appended, together with
  // a new bracket. The list of three leaves out old3, which is how that product disappears.
  products.back() = ',';
  products += R"({"id":"new","name":"New","barcode":"n1","category_id":"1"}])";
  // Replaces the five characters of the name "old-1"; the ID and barcode are "old1", so the first
  // match is the name.
  products.replace(products.find("old-1"), 5, "Old one");
  before = RowsChanged();
  Serve(products, R"([{"id":1,"name":"Meals","child_ids":[2]},{"id":2,"name":"Cakes","child_ids":[]}])",
        R"({"old0":{"g":{"name":"H"}}})");
  ASSERT_TRUE(catalog_->Sync(ctx_));
  // Three product rows (old1 renamed, old3 deleted, new inserted), one category row (Food to
  // Meals) and two option rows (old0 changed, old1 deleted) make six.
  EXPECT_EQ(RowsChanged() - before, 6);
  // Names sort by byte value, so capitals come before small letters: "Old one" stands before
  // "old-0".
  EXPECT_THAT(Names(catalog_->GetAll(ctx_, 0)), ElementsAre("New", "Old one", "old-0", "old-2"));
  EXPECT_EQ(rowid("old0"), kept_rowid) << "an unchanged row is left as it was";
  auto categories_now = catalog_->Categories(ctx_);
  ASSERT_TRUE(categories_now);
  ASSERT_EQ(categories_now->size(), 2u);
  // Categories come back sorted by name, so Cakes is first and Meals second, whatever order the
  // backend sent.
  EXPECT_EQ((*categories_now)[1].Name, "Meals");
  auto group = catalog_->Options(ctx_, "old0");
  ASSERT_TRUE(group && group->size() == 1u);
  EXPECT_EQ((*group)[0].Name, "H");
  auto gone = catalog_->Options(ctx_, "old1");
  ASSERT_TRUE(gone);
  EXPECT_TRUE(gone->empty());
}

TEST_F(CheckoutProductStoreTest, ASyncOvertakenByAnotherComparesAgainWithWhatThatOneWrote) {
  Serve(ProductList("a", 2));
  // Replies are handed out in request order: the first sync gets list "a" after one second, the
  // second gets "b" at once, and "c" is left for a repeated fetch.
  server_->Script("GET", Path(kProductsPath),
                  {{.status = 200, .body = ProductList("a", 2), .content_type = "application/json", .delay = 1s},
                   Json(200, ProductList("b", 1)), Json(200, ProductList("c", 1))});
  Status slow;
  std::thread first([&] { slow = catalog_->Sync(ctx_); });
  // The second sync must not start before the server has the first request, or it could take the
  // delayed reply itself and the roles would be swapped.
  ASSERT_TRUE(server_->WaitForRequests(1, 5s));
  ASSERT_TRUE(catalog_->Sync(ctx_));  // the second starts later and finishes first
  // The thread writes slow, so it may be read only after the join.
  first.join();
  ASSERT_TRUE(slow) << slow.error().Message();
  // "a" would mean that the overtaken sync wrote a stale comparison, and "b" that it gave up. Only
  // "c" shows that it noticed the other write and started over.
  EXPECT_THAT(Names(catalog_->GetAll(ctx_, 0)), ElementsAre("c-0"))
      << "the later finisher fetched again rather than apply what it compared with older rows";
  // One request by the slow sync, one by the overtaking sync and one for the repeat.
  EXPECT_EQ(RequestsTo(Path(kProductsPath)).size(), 3u);
}

TEST_F(CheckoutProductStoreTest, BrowseDuringSyncSeesOneWholeCatalogue) {
  // The two catalogues differ both in size and in the first letter of their names, so a mixture of
  // them shows up in either check. Both stay below Browse's default limit of 500, so no read is
  // cut short.
  const std::string a = ProductList("a", 200), b = ProductList("b", 300);
  Serve(a);
  ASSERT_TRUE(catalog_->Sync(ctx_));
  std::atomic<bool> done = false;
  std::thread syncer([&] {
    for (int i = 0; i < 10; ++i) {
      // Starts with "b" because "a" is already stored; each round then swaps the entire catalogue.
      Serve(i % 2 == 0 ? b : a);
      EXPECT_TRUE(catalog_->Sync(ctx_));
    }
    done = true;
  });
  int reads = 0;
  // The second condition makes sure of at least one read, even if the syncs finish before this
  // loop starts.
  while (!done || reads == 0) {
    auto products = catalog_->Browse(ctx_, "", "", 0);
    ASSERT_TRUE(products) << products.error().Message();
    ASSERT_TRUE(products->size() == 200 || products->size() == 300) << products->size();
    const char first = products->front().Name[0];
    for (const auto& product : *products) ASSERT_EQ(product.Name[0], first);
    // Ties the size to the letter: 200 rows of "b" would be a half-written catalogue although each
    // of the checks above passes.
    ASSERT_EQ(products->size(), first == 'a' ? 200u : 300u);
    ++reads;
  }
  syncer.join();
}

TEST_F(CheckoutProductStoreTest, RestrictionsAreTheRowsOwnElseTheLabelCataloguesForPlainProducts) {
  // The first two arguments are the label's numeric and public IDs. The third row has "by-numeric"
  // in the numeric place, so a product is matched through either column.
  InsertLabelProduct("101", "own", R"(["tobacco"])", 21, true);
  InsertLabelProduct("102", "by-public", R"(["alcohol"])", 18, false);
  InsertLabelProduct("by-numeric", "pub-3", R"(["knives"])", 16, true);
  InsertLabelProduct("104", "ticket", R"(["alcohol"])", 18, true);
  InsertLabelProduct("105", "empty-list", R"(["alcohol"])", 18, true);
  Serve(R"([
    {"id":"own","name":"1","barcode":"1","content_classes":["energy"],"min_age":16},
    {"id":"by-public","name":"2","barcode":"2"},
    {"id":"by-numeric","name":"3","barcode":"3","product_type":"PRODUCT"},
    {"id":"ticket","name":"4","barcode":"4","product_type":"TICKET"},
    {"id":"empty-list","name":"5","barcode":"5","content_classes":[]},
    {"id":"unknown","name":"6","barcode":"6"}
  ])");
  ASSERT_TRUE(catalog_->Sync(ctx_));

  struct Case {
    std::string barcode;
    std::vector<std::string> classes;
    std::int64_t min_age;
    bool is_explicit;
  };
  // Product 1 keeps its own values whole: the label's explicit flag is not merged in, so it stays
  // false. Products 2 and 3 are filled by public and by numeric ID, 4 is a ticket and is left
  // alone, 5 has an empty list that counts as its own answer, and 6 has no label.
  const std::vector<Case> cases = {
      {"1", {"energy"}, 16, false}, {"2", {"alcohol"}, 18, false}, {"3", {"knives"}, 16, true},
      {"4", {}, 0, false},          {"5", {}, 0, false},           {"6", {}, 0, false},
  };
  for (const auto& c : cases) {
    auto found = catalog_->LookupBarcode(ctx_, c.barcode);
    ASSERT_TRUE(found && *found) << c.barcode;
    EXPECT_EQ((*found)->ContentClasses, c.classes) << c.barcode;
    EXPECT_EQ((*found)->MinAge, c.min_age) << c.barcode;
    EXPECT_EQ((*found)->IsExplicit, c.is_explicit) << c.barcode;
  }

  // A missing type and the lower-case "product" both count as a plain product, while TICKET is
  // passed over although label 104 exists. The last ID matches no label, so its result stays
  // empty.
  std::vector<SearchResult> results = {
      {.PublicID = "pub-3"}, {.PublicID = "102", .ProductType = "product"}, {.PublicID = "104", .ProductType = "TICKET"},
      {.PublicID = "101", .ContentClasses = {"energy"}, .MinAge = 12}, {.PublicID = "none"}};
  catalog_->enrichRestrictions(ctx_, results);
  EXPECT_EQ(results[0].ContentClasses, std::vector<std::string>{"knives"});
  EXPECT_EQ(results[0].MinAge, 16);
  EXPECT_TRUE(results[0].IsExplicit);
  EXPECT_EQ(results[1].MinAge, 18);
  EXPECT_TRUE(results[2].ContentClasses.empty());
  EXPECT_EQ(results[3].ContentClasses, std::vector<std::string>{"energy"});
  EXPECT_EQ(results[3].MinAge, 12);
  EXPECT_FALSE(results[3].IsExplicit);  // carries both, so the label catalogue is not read
  EXPECT_TRUE(results[4].ContentClasses.empty());
}

TEST_F(CheckoutProductStoreTest, ReadsUseIndexesNotScans) {
  // The second statement is spelled out here, so the plan checked is that of this text; a changed
  // query elsewhere has to be copied in. Its OR needs an index on both columns, since without one
  // on either side SQLite has to walk the whole table.
  const std::vector<std::string> statements = {
      std::string(kCheckoutProductSelect) + " WHERE c.barcode = '1' LIMIT 1",
      "SELECT content_classes, min_age, is_explicit FROM products WHERE id = '1' OR public_id = '1' LIMIT 1",
  };
  for (const auto& statement : statements) {
    auto rows = db_->Query(ctx_, "EXPLAIN QUERY PLAN " + statement);
    ASSERT_TRUE(rows) << rows.error().Message();
    std::string plan;
    while (rows->Next()) {
      // EXPLAIN QUERY PLAN returns four columns, and only the last holds the readable text, in
      // which SCAN marks a walk through a table or index and SEARCH a lookup.
      std::int64_t id = 0, parent = 0, unused = 0;
      std::string detail;
      ASSERT_TRUE(rows->Scan(id, parent, unused, detail));
      plan += detail + "\n";
    }
    EXPECT_THAT(plan, ::testing::Not(HasSubstr("SCAN"))) << plan;
    // SQLite gives this name to the index it creates for a table's second PRIMARY KEY or UNIQUE
    // constraint, so the check depends on the order of those constraints in the products table.
    EXPECT_THAT(plan, HasSubstr("sqlite_autoindex_products_2")) << plan;
  }
}

TEST_F(CheckoutProductStoreTest, QueriesMatchLimitAndOrderAsAsked) {
  std::string list = ProductList("item", 30);
  list.back() = ',';
  list += R"({"id":"z","name":"Zebra Cake","barcode":"4006","category_id":"2","station_id":"kitchen"},
             {"id":"y","name":"apple","barcode":"cake","category_id":"2","station_id":""}])";
  Serve(list, R"([{"id":2,"name":"B","child_ids":[]},{"id":1,"name":"A","child_ids":[3]}])",
        R"({"z":{"k2":{"name":"b"},"k1":{"name":"a","id":"own"}}})");
  ASSERT_TRUE(catalog_->Sync(ctx_));

  // All 30 items match in spite of the case, as LIKE ignores it for ASCII letters; the default
  // limit cuts them to 20.
  EXPECT_EQ(Names(catalog_->Search(ctx_, "ITEM", 0)).size(), 20u);
  // Order is by text, not number, so "item-10" comes right after "item-1".
  EXPECT_EQ(Names(catalog_->Search(ctx_, "item", 3)), (std::vector<std::string>{"item-0", "item-1", "item-10"}));
  EXPECT_EQ(Names(catalog_->Browse(ctx_, "", "", 0)).size(), 32u);
  // The spaces are trimmed first. One row matches by name and the other by its barcode "cake", and
  // both land in one list ordered by name, capital Z before small a.
  EXPECT_EQ(Names(catalog_->Browse(ctx_, " cake ", "", 0)), (std::vector<std::string>{"Zebra Cake", "apple"}));
  EXPECT_EQ(Names(catalog_->Browse(ctx_, "4006", "", 0)), std::vector<std::string>{"Zebra Cake"});
  EXPECT_EQ(Names(catalog_->Browse(ctx_, "", "2", 1)), std::vector<std::string>{"Zebra Cake"});
  EXPECT_EQ(Names(catalog_->GetByCategory(ctx_, "1", 0)).size(), 30u);
  EXPECT_EQ(Names(catalog_->GetAll(ctx_, 5)).size(), 5u);
  EXPECT_EQ(Names(catalog_->Search(ctx_, "%", 0)).size(), 20u);  // LIKE's own wildcard, as the register types it

  // "400" is only the start of the barcode "4006", so a lookup must not find it. No match is a
  // successful result holding nothing, hence the two separate checks.
  auto unknown = catalog_->LookupBarcode(ctx_, "400");
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(*unknown);

  auto categories = catalog_->Categories(ctx_);
  ASSERT_TRUE(categories);
  ASSERT_EQ(categories->size(), 2u);
  EXPECT_EQ((*categories)[0].Name, "A");

  auto options = catalog_->Options(ctx_, "z");
  ASSERT_TRUE(options);
  ASSERT_EQ(options->size(), 2u);
  EXPECT_EQ((*options)[0].Name, "a");
  EXPECT_EQ((*options)[0].ID, "k1");  // the sync keys every group by its key
  auto none = catalog_->Options(ctx_, "item0");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  // Only z has a station. An empty station (y), an unsent one (item0) and an unknown product are
  // all left out of the map rather than given an empty value.
  const std::vector<std::string> ids = {"z", "y", "item0", "missing"};
  auto stations = catalog_->GetStationMap(ctx_, ids);
  ASSERT_TRUE(stations);
  EXPECT_EQ(*stations, (std::map<std::string, std::string>{{"z", "kitchen"}}));
  auto empty = catalog_->GetStationMap(ctx_, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

// Browse once matched names and codes in one scan; whatever its plan, it
// gives the rows and the order that statement gave, ties and limits included.
TEST_F(CheckoutProductStoreTest, BrowseGivesWhatOneScanOfNamesAndCodesGave) {
  struct Row {
    std::string id, name;
    std::optional<std::string> barcode, category;
  };
  // Inserted out of ID order, so that ties show the order rows were written.
  const std::vector<Row> rows = {
      {"k", "Tea", "cake", "1"},   {"b", "Cake", "9001", "1"},      {"q", "cake", "9002", "2"},
      {"a", "Cake", "9003", "2"},  {"x", "Apple", "Cake", "1"},     {"m", "Bun", "cake", "2"},
      {"c", "Cake", "cake", "1"},  {"z", "Zest", "9001", std::nullopt}, {"d", "Cup_cake", std::nullopt, "1"},
      {"e", "100% Juice", "100", "2"}, {"f", "Wafer", "", "1"},     {"g", "Bread", "Bread", "1"},
  };
  // Inserted by SQL rather than through Sync, which gives control over the write order and allows
  // NULL barcodes and categories.
  for (const Row& row : rows) {
    ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO checkout_products (product_id, name, barcode, category_id) VALUES (?, ?, ?, ?)",
                          row.id, row.name, row.barcode, row.category));
  }
  // The reference that Browse is measured against: one statement with the filters added as needed.
  // Arguments are bound by position, so they must be added in the order of the question marks: the
  // query twice, the category, the limit.
  auto single_scan = [&](std::string_view query, const std::string& category, int limit) {
    std::string where = "WHERE 1 = 1";
    std::vector<store::Value> args;
    if (const std::string_view trimmed = TrimSpace(query); !trimmed.empty()) {
      where += " AND (c.name LIKE '%' || ? || '%' OR c.barcode = ?)";
      args.emplace_back(trimmed);
      args.emplace_back(trimmed);
    }
    if (!category.empty()) {
      where += " AND c.category_id = ?";
      args.emplace_back(category);
    }
    where += " ORDER BY c.name LIMIT ?";
    args.emplace_back(limit);
    auto found = db_->Query(ctx_, std::string(kCheckoutProductSelect) + " " + where, args);
    std::vector<std::string> ids;
    EXPECT_TRUE(found) << found.error().Message();
    while (found && found->Next()) ids.push_back(found->Get<std::string>(0).value());
    return ids;
  };
  // Compares IDs, not names, because three rows are called "Cake" and their order would be
  // invisible by name.
  auto ids = [](const Result<std::vector<CheckoutProduct>>& products) {
    std::vector<std::string> out;
    EXPECT_TRUE(products) << products.error().Message();
    if (products) {
      for (const auto& product : *products) out.push_back(product.ProductID);
    }
    return out;
  };

  struct Case {
    std::string query, category;
    int limit;
  };
  // "cake" finds some rows by name, some by barcode and row c by both, which must still appear
  // once. With limit 3 the cut falls among the three rows named Cake, so the tie order decides
  // which are returned. "%" and "_" act as LIKE wildcards, and a query of spaces filters nothing.
  // Row z has no category, so "9001" finds it only when no category is given.
  const std::vector<Case> cases = {
      {"cake", "", 500},  {"cake", "", 3},    {"cake", "", 1},    {" cake ", "1", 500}, {"cake", "2", 2},
      {"Cake", "", 500},  {"9001", "", 500},  {"9001", "1", 500}, {"9001", "", 1},      {"Bread", "", 500},
      {"Bread", "2", 500}, {"", "", 500},     {"", "", 4},        {"", "1", 500},       {"", "1", 2},
      {"   ", "", 500},   {"%", "", 500},     {"_", "", 5},       {"100%", "", 500},    {"100", "", 500},
      {"e", "", 6},       {"nothing", "", 500}, {"nothing", "3", 500}, {"", "3", 500},  {"t", "", 500},
  };
  for (const Case& c : cases) {
    // The limits are all positive because the reference binds them as they are, while Browse
    // replaces 0 by its default; a 0 here would compare no rows with up to 500.
    const std::vector<std::string> want = single_scan(c.query, c.category, c.limit);
    EXPECT_EQ(ids(catalog_->Browse(ctx_, c.query, c.category, c.limit)), want)
        << "\"" << c.query << "\" in \"" << c.category << "\" limit " << c.limit;
  }
}

TEST_F(CheckoutProductStoreTest, UndecodableStoredTextsGiveTheirErrors) {
  // Written past Sync, since the values must be broken in the table itself: "oops" is not JSON and
  // "[1" is cut off. Unlike an unreadable record in a sync, a stored text that cannot be decoded
  // fails the whole read, and the message names the row.
  ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO checkout_categories (category_id, name, child_ids) VALUES ('9', 'x', 'oops')"));
  ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO checkout_product_options (product_id, options_json) VALUES ('p', '[1')"));
  auto categories = catalog_->Categories(ctx_);
  ASSERT_FALSE(categories);
  EXPECT_THAT(categories.error().Message(), HasSubstr("decode category 9 children: "));
  auto options = catalog_->Options(ctx_, "p");
  ASSERT_FALSE(options);
  EXPECT_THAT(options.error().Message(), HasSubstr("decode product p options: "));
}

}  // namespace
}  // namespace qb::checkout
