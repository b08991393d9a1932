// What each pass of the two offline sync loops reads first: the batch of
// waiting receipts and of waiting sales, each table holding 100,000 rows,
// most of them synced, beside a primary-key read of one row in the same
// database: the floor any statement on the one connection pays.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "bench/ratio_reporter.h"
#include "internal/clock/real_clock.h"
#include "internal/logging/logger.h"
#include "internal/modules/offline_orders/repo.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"

namespace {

constexpr int kRows = 100000;
// Both the limit asked for and the row count the benchmarks insist on. It has to stay within the
// 200 waiting receipts and 200 queued sales that FilledTables inserts, or a full batch is no
// longer certain.
constexpr std::size_t kBatch = 100;

// Binds the last row number, 99,999, to the statement's single placeholder, the one in the shared
// row generator. A failed insert aborts, since times over a partly filled table would mean
// nothing.
void Fill(qb::store::SQLiteStore& db, const std::string& statement) {
  if (!db.Exec(qb::Context::Background(), statement, kRows - 1)) std::abort();
}

// Receipts: 90,000 local ones uploaded, 9,700 the backend sent (never
// uploaded), 200 local ones waiting and 100 given up after ten failures.
// Sales: 99,500 synced, 200 queued, 60 syncing, 240 failed.
std::shared_ptr<qb::store::SQLiteStore> FilledTables(const std::filesystem::path& dir) {
  std::shared_ptr<qb::store::SQLiteStore> db =
      std::move(qb::store::Open((dir / "bench.db").string(), qb::logging::Discard()).value());
  if (!qb::store::RunMigrations(qb::Context::Background(), db->DB(), qb::logging::Discard())) std::abort();
  // Yields i from 0 to 99,999, both ends included. Both inserts derive their columns from i alone,
  // so the data is the same on each run.
  const std::string rows = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?) ";
  // The ranges of i make the groups: below 90000 uploaded, 90000 to 99699 from the cloud, 99700 to
  // 99899 waiting, and from 99900 on given up. The CASE for synced_at has no ELSE, so it is NULL
  // from 90000 on. Row 99950, for example, is local and printed, with no synced_at and 10
  // attempts.
  Fill(*db, rows +
                "INSERT INTO receipt_jobs (id, idempotency_key, printer_id, status, payload, synced_at, sync_attempts, "
                "source, created_at, updated_at) "
                "SELECT printf('JOB%06d', i), printf('key-%06d', i), 'P1', "
                "CASE WHEN i < 90000 THEN 'synced' ELSE 'printed' END, '{\"order_id\":\"A1\"}', "
                "CASE WHEN i < 90000 THEN '2025-01-01 10:00:00' END, CASE WHEN i >= 99900 THEN 10 ELSE 0 END, "
                "CASE WHEN i < 90000 OR i >= 99700 THEN 'local' ELSE 'cloud' END, "
                "datetime('2025-01-01', printf('+%d seconds', i)), datetime('2025-01-01', printf('+%d seconds', i)) "
                "FROM n");
  // The first matching branch wins: 99500 to 99699 are queued, 99700 to 99759 syncing and the last
  // 240 failed with 12 attempts each. Rows are one second apart, so the outstanding sales are also
  // the newest.
  Fill(*db, rows +
                "INSERT INTO offline_orders (id, idempotency_key, local_ref, store_id, payload, status, attempts, "
                "created_at) "
                "SELECT printf('ROW%06d', i), printf('key-%06d', i), 'OFFLINE-0000', '42', '{}', "
                "CASE WHEN i < 99500 THEN 'synced' WHEN i < 99700 THEN 'queued' WHEN i < 99760 THEN 'syncing' "
                "ELSE 'failed' END, CASE WHEN i >= 99760 THEN 12 ELSE 0 END, "
                "datetime('2025-01-01', printf('+%d seconds', i)) FROM n");
  return db;
}

// Holds both tables in one database file, so the batch reads and the primary-key read they are
// compared with run against the same data. The tables are rebuilt for each run of a benchmark
// body, outside the timed loop.
class SyncTablesFixture : public benchmark::Fixture {
 public:
  void SetUp(const benchmark::State&) override {
    // The process id keeps two benchmark processes running at once out of each other's files.
    dir_ = std::filesystem::temp_directory_path() / ("qb-offline-sync-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    db_ = FilledTables(dir_);
    receipts_ = std::make_unique<qb::print::ReceiptJobRepo>(*db_, clock_);
    sales_ = std::make_unique<qb::offline_orders::Repo>(db_);
  }
  void TearDown(const benchmark::State&) override {
    // The receipt repo was built from a plain reference to the database, which does not keep it
    // alive, so both repos go before db_. The folder is deleted once the fixture has let go of the
    // database.
    receipts_.reset();
    sales_.reset();
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

 protected:
  const qb::Context ctx_ = qb::Context::Background();
  std::filesystem::path dir_;
  // Declared before receipts_, which is built with a reference to it, so that it is destroyed
  // after the repo.
  qb::clock::RealClock clock_;
  std::shared_ptr<qb::store::SQLiteStore> db_;
  std::unique_ptr<qb::print::ReceiptJobRepo> receipts_;
  std::unique_ptr<qb::offline_orders::Repo> sales_;
};

BENCHMARK_DEFINE_F(SyncTablesFixture, BM_UnsyncedReceipts)(benchmark::State& state) {
  for (auto _ : state) {
    auto jobs = receipts_->ListUnsynced(ctx_, kBatch);
    // A short batch would be a cheaper read under the same name, so it stops the run instead of
    // yielding a flattering time.
    if (!jobs || jobs->size() != kBatch) std::abort();
    benchmark::DoNotOptimize(jobs);
  }
}
BENCHMARK_REGISTER_F(SyncTablesFixture, BM_UnsyncedReceipts)->Unit(benchmark::kMicrosecond);

BENCHMARK_DEFINE_F(SyncTablesFixture, BM_UnsyncedSales)(benchmark::State& state) {
  for (auto _ : state) {
    auto rows = sales_->ListUnsynced(ctx_, kBatch);
    // The 200 queued sales are enough to fill the batch by themselves, whatever happens to the
    // syncing and failed ones.
    if (!rows || rows->size() != kBatch) std::abort();
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK_REGISTER_F(SyncTablesFixture, BM_UnsyncedSales)->Unit(benchmark::kMicrosecond);

BENCHMARK_DEFINE_F(SyncTablesFixture, BM_PrimaryKeyRead)(benchmark::State& state) {
  for (auto _ : state) {
    std::string status;
    // The key belongs to i = 50000, in the middle of the uploaded receipts. A missing row aborts,
    // so a failed lookup cannot pass as the floor.
    if (!db_->QueryRow(ctx_, "SELECT status FROM receipt_jobs WHERE id = ?", "JOB050000").Scan(status)) std::abort();
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK_REGISTER_F(SyncTablesFixture, BM_PrimaryKeyRead)->Unit(benchmark::kMicrosecond);

}  // namespace

// Fixture benchmarks are registered as class/method, and the ratio pairs have to use those full
// names. Both pairs divide by the same primary-key read.
int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(
      argc, argv,
      qb::bench::RatioReporter({{"SyncTablesFixture/BM_UnsyncedReceipts", "SyncTablesFixture/BM_PrimaryKeyRead",
                                 "waiting receipts / primary-key read"},
                                {"SyncTablesFixture/BM_UnsyncedSales", "SyncTablesFixture/BM_PrimaryKeyRead",
                                 "waiting sales / primary-key read"}}));
}
