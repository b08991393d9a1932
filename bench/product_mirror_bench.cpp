// The label catalogue's product pull: 10,000 products in 100 pages of 100
// from the fake backend on loopback, each page upserted in its own
// transaction by the product sync, beside plain inserts of the same rows in
// one transaction through the SQLite C API on the same file.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/loopback_till.h"
#include "bench/ratio_reporter.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/mirrors/product_sync.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"
#include "tests/fakes/http_fake.h"

namespace {

using qb::Context;

// The page count is kProducts / kPageSize in whole numbers, here 10000 / 100 = 100. Keep the first
// a multiple of the second: with 10050 products the pages would still hold 10000, while the plain
// inserts would write all 10050.
constexpr int kProducts = 10000;
constexpr int kPageSize = 100;

std::string NameOf(int i) { return "Product " + std::to_string(i); }
// Seven digits for every product: 0 gives "5000000" and 9999 gives "5009999".
std::string BarcodeOf(int i) { return std::to_string(5000000 + i); }

// Values are pasted in without JSON escaping, which holds while they contain only letters, digits,
// spaces and hyphens. Product 41 falls in category "c1", since 41 % 40 = 1.
// BM_PlainInsertOneTransaction repeats these values by hand, so a change here belongs there too.
std::string ProductJson(int i) {
  return R"({"id":)" + std::to_string(i) + R"(,"public_id":"p-)" + std::to_string(i) + R"(","name":")" + NameOf(i) +
         R"(","label_title":"Label )" + std::to_string(i) + R"(","price":"2.50","currency":"EUR","barcode":")" +
         BarcodeOf(i) + R"(","category_id":"c)" + std::to_string(i % 40) +
         R"(","product_type":"PRODUCT","enabled":true,"updated_at":"2025-01-01T00:00:00Z","content_classes":[]})";
}

// A paired till whose product sync reads 100 pages from the fake backend.
struct Till {
  Till() {
    auto base = qb::bench::NewLoopbackTill(ctx, dir.path(), server->BaseUrl());
    db = base.db;
    (void)base.auth->Save(ctx, {.DeviceID = "dev-1",
                                .StoreID = "7",
                                .AccessToken = "access",
                                .RefreshToken = "refresh",
                                .ExpiresAt = base.clock->Now() + std::chrono::hours(1),
                                .PairedAt = base.clock->Now()});
    sync = std::make_unique<qb::connect::ProductSync>(db, base.client, qb::logging::Discard());
    // Bodies are built ahead, so that serving a request costs a lookup and a copy rather than JSON
    // building inside the timed pull.
    for (int page = 0; page < kProducts / kPageSize; ++page) {
      std::string body = R"({"results":[)";
      for (int i = page * kPageSize; i < (page + 1) * kPageSize; ++i) {
        body += (i > page * kPageSize ? "," : "") + ProductJson(i);
      }
      // True for indexes 0 to 98 and false for 99, which marks the end of the list.
      pages.push_back(body + R"(],"has_next":)" + (page + 1 < kProducts / kPageSize ? "true" : "false") + "}");
    }
    // The handler captures this, so the Till has to stay at one address while the server can call
    // it.
    server->On("GET", "/v1/api/brenk/catalog/products/", [this](const qb::fakes::RecordedRequest& request) {
      // Requests count pages from 1 and the vector from 0: "page=3" reads pages[2]. stoul stops at
      // the first character that is not a digit, so further parameters may follow.
      const std::size_t page = std::stoul(request.query.substr(request.query.find("page=") + 5)) - 1;
      return qb::fakes::Reply{.status = 200, .body = pages.at(page), .content_type = "application/json"};
    });
    // A second connection, separate from the store's, so the plain inserts bypass the store's
    // code.
    sqlite3_open((dir.path() / "brenk.db").string().c_str(), &raw);
  }
  // Runs before the members are destroyed, so the connection closes while dir still exists.
  // sqlite3_close refuses while statements are open, which is why the insert benchmark finalizes
  // its own.
  ~Till() { sqlite3_close(raw); }

  Context ctx = Context::Background();
  qb::testsupport::TempDir dir;
  std::unique_ptr<qb::fakes::HttpFake> server = qb::fakes::HttpFake::Start();
  std::shared_ptr<qb::store::SQLiteStore> db;
  std::unique_ptr<qb::connect::ProductSync> sync;
  std::vector<std::string> pages;
  sqlite3* raw = nullptr;
};

// Built on the first call and shared by both benchmarks. Each calls it before its loop, which
// keeps the set-up out of the timings.
Till& TheTill() {
  static Till till;
  return till;
}

void BM_ProductSyncPages(benchmark::State& state) {
  Till& till = TheTill();
  // Nothing is deleted between pulls, so later iterations meet the products stored by earlier
  // ones.
  for (auto _ : state) {
    if (!till.sync->Sync(till.ctx)) state.SkipWithError("sync failed");
  }
  state.counters["products"] = kProducts;
}

void BM_PlainInsertOneTransaction(benchmark::State& state) {
  Till& till = TheTill();
  sqlite3_stmt* stmt = nullptr;
  for (auto _ : state) {
    // Emptying the table is part of the measured time, and it lets every iteration insert the same
    // ids again.
    sqlite3_exec(till.raw, "BEGIN; DELETE FROM products;", nullptr, nullptr, nullptr);
    // Parameters are numbered by placeholder, not by column: barcode is the seventh column but
    // parameter 5.
    sqlite3_prepare_v2(till.raw,
                       "INSERT INTO products (id, public_id, name, label_title, price, price_currency, barcode, "
                       "category_id, product_type, enabled, updated_at, content_classes) "
                       "VALUES (?, ?, ?, ?, '2.50', 'EUR', ?, ?, 'PRODUCT', 1, '2025-01-01T00:00:00Z', '[]')",
                       -1, &stmt, nullptr);
    for (int i = 0; i < kProducts; ++i) {
      const std::string id = std::to_string(i), public_id = "p-" + id, name = NameOf(i), label = "Label " + id,
                        barcode = BarcodeOf(i), category = "c" + std::to_string(i % 40);
      // SQLITE_TRANSIENT makes SQLite take its own copy, so no binding points at these strings
      // once the loop body ends.
      sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 2, public_id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 3, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 4, label.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 5, barcode.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 6, category.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(stmt) != SQLITE_DONE) state.SkipWithError("insert failed");
      // A stepped statement must be reset before it can be bound again; the old bindings stay
      // until the next pass overwrites them.
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(till.raw, "COMMIT", nullptr, nullptr, nullptr);
  }
}

// Fixing the iterations appends "/iterations:5" to the reported name, and main() looks the times
// up under that full name.
BENCHMARK(BM_ProductSyncPages)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainInsertOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(argc, argv,
                                 {"BM_ProductSyncPages/iterations:5", "BM_PlainInsertOneTransaction/iterations:5",
                                  "product sync in pages / plain inserts in one transaction"});
}
