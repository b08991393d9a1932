// The offline sales badge (pending plus failed rows) over a queue of 10,000
// sales, most of them synced, beside a primary-key lookup of one row in the
// same database: the floor any statement on the one connection pays.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "bench/ratio_reporter.h"
#include "internal/logging/logger.h"
#include "internal/modules/offline_orders/repo.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"

namespace {

constexpr int kRows = 10000;

// 9,700 synced, 200 queued, 60 syncing and 40 failed rows.
std::shared_ptr<qb::store::SQLiteStore> FilledQueue(const std::filesystem::path& dir) {
  const auto ctx = qb::Context::Background();
  std::shared_ptr<qb::store::SQLiteStore> db =
      std::move(qb::store::Open((dir / "bench.db").string(), qb::logging::Discard()).value());
  if (!qb::store::RunMigrations(ctx, db->DB(), qb::logging::Discard())) std::abort();
  auto filled = db->Exec(ctx,
                         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                         "INSERT INTO offline_orders (id, idempotency_key, local_ref, store_id, payload, status) "
                         "SELECT printf('ROW%05d', i), printf('key-%05d', i), 'OFFLINE-0000', '42', '{}', "
                         "CASE WHEN i < 200 THEN 'queued' WHEN i < 260 THEN 'syncing' WHEN i < 300 THEN 'failed' "
                         "ELSE 'synced' END FROM n",
                         kRows - 1);
  if (!filled) std::abort();
  return db;
}

class QueueFixture : public benchmark::Fixture {
 public:
  void SetUp(const benchmark::State&) override {
    dir_ = std::filesystem::temp_directory_path() / ("qb-offline-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    db_ = FilledQueue(dir_);
    repo_ = std::make_unique<qb::offline_orders::Repo>(db_);
  }
  void TearDown(const benchmark::State&) override {
    repo_.reset();
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

 protected:
  const qb::Context ctx_ = qb::Context::Background();
  std::filesystem::path dir_;
  std::shared_ptr<qb::store::SQLiteStore> db_;
  std::unique_ptr<qb::offline_orders::Repo> repo_;
};

BENCHMARK_DEFINE_F(QueueFixture, BM_OfflineBadge)(benchmark::State& state) {
  for (auto _ : state) {
    const std::int64_t badge = repo_->CountPending(ctx_).value() + repo_->CountFailed(ctx_).value();
    if (badge != 300) std::abort();
    benchmark::DoNotOptimize(badge);
  }
}
BENCHMARK_REGISTER_F(QueueFixture, BM_OfflineBadge)->Unit(benchmark::kMicrosecond);

BENCHMARK_DEFINE_F(QueueFixture, BM_PrimaryKeyLookup)(benchmark::State& state) {
  for (auto _ : state) {
    std::string status;
    if (!db_->QueryRow(ctx_, "SELECT status FROM offline_orders WHERE id = ?", "ROW05000").Scan(status)) std::abort();
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK_REGISTER_F(QueueFixture, BM_PrimaryKeyLookup)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(argc, argv,
                                 qb::bench::RatioReporter("QueueFixture/BM_OfflineBadge",
                                                          "QueueFixture/BM_PrimaryKeyLookup",
                                                          "badge / primary-key lookup"));
}
