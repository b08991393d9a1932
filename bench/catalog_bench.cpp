// The register's hot paths over a large catalogue, each beside the plain
// prepared statement on the same file through the SQLite C API:
//   - Browse through the search service in the shapes the register asks for
//     (a word typed key by key, a term that matches nothing, a scanned code
//     typed in, a word within a category, a category, everything), each
//     from a cold page cache (aim: within 3x the plain statement and under
//     15 ms a query at 50,000 products), beside "name LIKE ? ORDER BY name
//     LIMIT 500" (or its category form) asked the same texts;
//   - a scan through the search service (aim: under 2 ms), beside
//     "barcode = ?";
//   - a sync of 10,000 products with options from the fake backend on
//     loopback (aim: under 1.5 s), beside a bulk insert of the same rows in
//     one transaction.
// A quarter of the products take their age restrictions from the label
// catalogue.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/loopback_till.h"
#include "bench/ratio_reporter.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/catalog/search_service.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"
#include "tests/fakes/http_fake.h"

namespace {

namespace checkout = qb::checkout;
using qb::Context;

// A migrated catalogue file with the real search service over it, answered
// by the fake backend.
struct Till {
  // The member initialisers have run before this body, so the directory and the fake server exist
  // when the base till is built from them. The order below follows the dependencies: the search
  // service needs the catalogue, which needs the store, the session state and the client.
  explicit Till(int products) {
    auto base = qb::bench::NewLoopbackTill(ctx, dir.path(), server->BaseUrl());
    db = base.db;
    client = base.client;
    client->SetUserToken("id-token");
    client->SetSessionToken("session");
    // Store ID 7 is also part of the paths that BM_Sync scripts on the server; the two must change
    // together.
    state->SetSession("session", qb::auth::UserInfo{.ID = "1"}, qb::auth::StoreInfo{.ID = "7", .Currency = "EUR"});
    catalog = std::make_shared<checkout::CheckoutProductStore>(db, state, client, qb::logging::Discard());
    search = std::make_unique<checkout::SearchService>(catalog, state, client, qb::logging::Discard());
    Seed(products);
    // This second connection serves the plain statements. The file name must be the one the store
    // uses, since SQLite creates a missing file and would then show no seeded tables.
    sqlite3_open((dir.path() / "brenk.db").string().c_str(), &raw);
  }
  // Runs before the members are destroyed, so this connection is closed while the temporary
  // directory still exists.
  ~Till() { sqlite3_close(raw); }

  // Every fourth product has no classes of its own and a label-catalogue row.
  void Seed(int products) {
    (void)db->Tx(ctx, [&](qb::store::Transaction& tx) -> qb::Status {
      // 7919 is prime and shares no factor with 20,000 or 50,000, so the name numbers are a
      // shuffle without repeats: at 20,000 products, row 3 is "Product 3757" (23757 % 20000).
      // Names therefore don't follow insertion order, while barcodes do. With 0 products the loop,
      // and with it the modulo, is skipped.
      for (int i = 0; i < products; ++i) {
        const std::string id = "p" + std::to_string(i);
        // NULL classes mark the products that need the label catalogue; "[]" is a product's own,
        // empty list. Category 7 holds rows 7, 47, 87 and so on, none divisible by 4, so the
        // category shapes meet no fallback product.
        const bool fallback = i % 4 == 0;
        (void)tx.Exec(ctx,
                      "INSERT INTO checkout_products (product_id, name, price, barcode, category_id, product_type, "
                      "available_stock, content_classes) VALUES (?, ?, '2.50', ?, ?, 'PRODUCT', '9', ?)",
                      id, "Product " + std::to_string(i * 7919 % products), std::to_string(4000000 + i),
                      std::to_string(i % 40), fallback ? std::optional<std::string>() : std::optional<std::string>("[]"));
        if (fallback) {
          (void)tx.Exec(ctx,
                        "INSERT INTO products (id, public_id, name, content_classes, min_age) VALUES (?, ?, 'x', "
                        "'[\"alcohol\"]', 18)",
                        std::to_string(i), id);
        }
      }
      return qb::Ok();
    });
  }

  Context ctx = Context::Background();
  // Declared before the store, so it is destroyed after the till's own hold on the database is
  // released.
  qb::testsupport::TempDir dir;
  std::unique_ptr<qb::fakes::HttpFake> server = qb::fakes::HttpFake::Start();
  std::shared_ptr<qb::store::SQLiteStore> db;
  std::shared_ptr<qb::connect::APIClient> client;
  std::shared_ptr<qb::auth::AuthState> state = std::make_shared<qb::auth::AuthState>();
  std::shared_ptr<checkout::CheckoutProductStore> catalog;
  std::unique_ptr<checkout::SearchService> search;
  sqlite3* raw = nullptr;
};

// Keeps one till per size until the program ends. The library may call a benchmark several times
// to settle its iteration count, and the service and plain variants ask for the same size, so all
// of them share one seeding and the same rows.
Till& TillOf(int products) {
  static std::map<int, std::unique_ptr<Till>> tills;
  auto& till = tills[products];
  if (!till) till = std::make_unique<Till>(products);
  return *till;
}

// One thing the register asks: the texts it browses for, in order, within
// a category or none.
struct BrowseShape {
  const char* name;
  std::vector<std::string> texts;
  // Empty means no category, which also selects the plain statement without the category
  // condition.
  std::string category;
};

// Every prefix of `word`, as typed.
std::vector<std::string> Keystrokes(const std::string& word) {
  // "abc" gives "a", "ab", "abc"; an empty word gives nothing. The cut is by byte, so words should
  // be ASCII.
  std::vector<std::string> typed;
  for (std::size_t length = 1; length <= word.size(); ++length) typed.push_back(word.substr(0, length));
  return typed;
}

// A shape's position here is the second benchmark argument and ends up in the benchmark's name.
// The list is a function-local static because BrowseArgs already reads it while the benchmarks
// register during static initialisation.
const std::vector<BrowseShape>& BrowseShapes() {
  static const std::vector<BrowseShape> shapes = {
      {"word", Keystrokes("Product 4999"), ""},
      {"nothing", {"Zebra"}, ""},
      {"code", {"4001234"}, ""},
      {"category_word", Keystrokes("Product 49"), "7"},
      {"category", {""}, "7"},
      {"everything", {""}, ""},
  };
  return shapes;
}

// Empties both connections' page caches, outside the timing.
void CoolCaches(benchmark::State& state, Till& till) {
  // Called once per iteration, not per text: only the first text of a shape starts cold, and later
  // keystrokes profit from pages the earlier ones read. The operating system's file cache is left
  // as it is.
  state.PauseTiming();
  (void)till.db->Exec(till.ctx, "PRAGMA shrink_memory");
  sqlite3_exec(till.raw, "PRAGMA shrink_memory", nullptr, nullptr, nullptr);
  state.ResumeTiming();
}

void CountQueries(benchmark::State& state, const BrowseShape& shape) {
  // The inverted rate gives seconds per query: 12 texts in an iteration of 24 ms show as 2 ms.
  state.counters["per_query"] = benchmark::Counter(static_cast<double>(shape.texts.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void BM_Browse(benchmark::State& state) {
  Till& till = TillOf(static_cast<int>(state.range(0)));
  const BrowseShape& shape = BrowseShapes()[static_cast<std::size_t>(state.range(1))];
  state.SetLabel(shape.name);
  for (auto _ : state) {
    CoolCaches(state, till);
    for (const std::string& text : shape.texts) {
      benchmark::DoNotOptimize(till.search->Browse(till.ctx, text, shape.category).value().size());
    }
  }
  CountQueries(state, shape);
}

void BM_PlainBrowse(benchmark::State& state) {
  Till& till = TillOf(static_cast<int>(state.range(0)));
  const BrowseShape& shape = BrowseShapes()[static_cast<std::size_t>(state.range(1))];
  state.SetLabel(shape.name);
  sqlite3_stmt* stmt = nullptr;
  // Prepared once, outside the timing. The leading wildcard rules out an index search on the name,
  // and an empty text becomes '%%', which matches every name. "Product 4999" finds 1 row at 20,000
  // products and 11 at 50,000 (4999 and 49990 to 49999).
  sqlite3_prepare_v2(till.raw,
                     shape.category.empty()
                         ? "SELECT product_id, name, price, barcode FROM checkout_products "
                           "WHERE name LIKE '%' || ? || '%' ORDER BY name LIMIT 500"
                         : "SELECT product_id, name, price, barcode FROM checkout_products "
                           "WHERE name LIKE '%' || ? || '%' AND category_id = ? ORDER BY name LIMIT 500",
                     -1, &stmt, nullptr);
  for (auto _ : state) {
    CoolCaches(state, till);
    for (const std::string& text : shape.texts) {
      // No copy is needed: the texts belong to the static shape list and outlive the statement.
      sqlite3_bind_text(stmt, 1, text.c_str(), -1, SQLITE_STATIC);
      if (!shape.category.empty()) sqlite3_bind_text(stmt, 2, shape.category.c_str(), -1, SQLITE_STATIC);
      int rows = 0;
      // SQLite produces rows only as they are stepped, so the loop must run to the end to time the
      // whole result.
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
        ++rows;
      }
      // Without the reset, the next bind on this stepped statement would be refused.
      sqlite3_reset(stmt);
      benchmark::DoNotOptimize(rows);
    }
  }
  sqlite3_finalize(stmt);
  CountQueries(state, shape);
}

// Applied to both browse benchmarks, so each service run has a plain run with identical arguments,
// as BrowseRatios expects.
void BrowseArgs(benchmark::internal::Benchmark* bench) {
  for (int products : {20000, 50000}) {
    for (int shape = 0; shape < static_cast<int>(BrowseShapes().size()); ++shape) bench->Args({products, shape});
  }
}

void BM_ScanLookup(benchmark::State& state) {
  Till& till = TillOf(static_cast<int>(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    // The offsets run 0, 4, 8 and wrap at the product count, giving 5,000 different codes at
    // 20,000 products. Both sizes are multiples of 4, so the codes still hit fallback products
    // after a wrap.
    const std::string code = std::to_string(4000000 + (i++ * 4 % state.range(0)));  // a fallback product
    benchmark::DoNotOptimize(till.search->LookupBarcode(till.ctx, code).value());
  }
}

void BM_PlainBarcodeSelect(benchmark::State& state) {
  Till& till = TillOf(static_cast<int>(state.range(0)));
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(till.raw, "SELECT product_id, name, price, barcode FROM checkout_products WHERE barcode = ?", -1,
                     &stmt, nullptr);
  int i = 0;
  for (auto _ : state) {
    // The same sequence of codes as in BM_ScanLookup, so both look up the same products.
    const std::string code = std::to_string(4000000 + (i++ * 4 % state.range(0)));
    // SQLite copies the text, because the binding outlasts this iteration's string.
    sqlite3_bind_text(stmt, 1, code.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
}

// Sets the row count for both the sync and the plain insert, which keeps the two comparable.
constexpr int kSyncProducts = 10000;

std::string SyncProducts() {
  std::string list = "[";
  for (int i = 0; i < kSyncProducts; ++i) {
    if (i > 0) list += ",";
    // The raw strings supply the JSON quotes, so row 0 begins {"id":"s0","name":"Synced 0".
    // Nothing is escaped; the inserted values are digits only.
    list += R"({"id":"s)" + std::to_string(i) + R"(","name":"Synced )" + std::to_string(i) +
            R"(","price":"1.50","barcode":")" + std::to_string(9000000 + i) +
            R"(","category_id":"3","available_stock":"4","content_classes":[]})";
  }
  return list + "]";
}

std::string SyncOptions() {
  std::string object = "{";
  // Every second product gets one option group, 5,000 in all, keyed by the product ids that
  // SyncProducts writes.
  for (int i = 0; i < kSyncProducts; i += 2) {
    if (i > 0) object += ",";
    object += R"("s)" + std::to_string(i) +
              R"(":{"size":{"name":"Size","min_select":1,"max_select":1,"options":[{"id":"l","name":"Large","price":"0.50"}]}})";
  }
  return object + "}";
}

void BM_Sync(benchmark::State& state) {
  // A till without seeded products, shared with BM_PlainBulkInsert. The first iteration can meet
  // an empty catalogue, while later ones meet the rows of the sync before.
  Till& till = TillOf(0);
  auto json = [](std::string body) {
    return qb::fakes::Reply{.status = 200, .body = std::move(body), .content_type = "application/json"};
  };
  till.server->Script("GET", "/v1/api/orders/7/checkout-products/", {json(SyncProducts())});
  till.server->Script("GET", "/v1/api/product_categories/7/checkout-categories/",
                      {json(R"([{"id":3,"name":"C","child_ids":[]}])")});
  till.server->Script("GET", "/v1/api/product-options/7/products/all/", {json(SyncOptions())});
  for (auto _ : state) (void)till.catalog->Sync(till.ctx).value();
}

void BM_PlainBulkInsert(benchmark::State& state) {
  Till& till = TillOf(0);
  sqlite3_stmt* stmt = nullptr;
  for (auto _ : state) {
    // The explicit transaction spares a commit per row. The delete is part of the timing and
    // clears what the previous iteration, or BM_Sync on the same till, left behind.
    sqlite3_exec(till.raw, "BEGIN; DELETE FROM checkout_products;", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(till.raw,
                       "INSERT INTO checkout_products (product_id, name, price, barcode, category_id, "
                       "available_stock, content_classes) VALUES (?, ?, '1.50', ?, '3', '4', '[]')",
                       -1, &stmt, nullptr);
    for (int i = 0; i < kSyncProducts; ++i) {
      const std::string id = "s" + std::to_string(i), name = "Synced " + std::to_string(i),
                        code = std::to_string(9000000 + i);
      sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 3, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(stmt);
      sqlite3_reset(stmt);
    }
    // The statement is prepared anew in each iteration, so it has to be released in each one too.
    sqlite3_finalize(stmt);
    sqlite3_exec(till.raw, "COMMIT", nullptr, nullptr, nullptr);
  }
}

BENCHMARK(BM_Browse)->Apply(BrowseArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBrowse)->Apply(BrowseArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanLookup)->Arg(20000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBarcodeSelect)->Arg(20000)->Arg(50000)->Unit(benchmark::kMicrosecond);
// A fixed count keeps the library from repeating these long runs to reach its minimum time.
BENCHMARK(BM_Sync)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainBulkInsert)->Unit(benchmark::kMillisecond)->Iterations(3);

std::vector<qb::bench::Ratio> BrowseRatios() {
  std::vector<qb::bench::Ratio> ratios;
  for (int products : {20000, 50000}) {
    for (int shape = 0; shape < static_cast<int>(BrowseShapes().size()); ++shape) {
      // Must match the names the library forms from the arguments, such as BM_Browse/20000/0.
      // Options that add to a name, such as UseRealTime, would have to be added here too.
      const std::string args = "/" + std::to_string(products) + "/" + std::to_string(shape);
      ratios.push_back({"BM_Browse" + args, "BM_PlainBrowse" + args,
                        "Browse / plain, " + std::string(BrowseShapes()[shape].name) + " at " +
                            std::to_string(products)});
    }
  }
  return ratios;
}

}  // namespace

// Only the browse pairs get a ratio; the scan and sync pairs are compared from their own result
// lines.
int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(argc, argv, qb::bench::RatioReporter(BrowseRatios()));
}
