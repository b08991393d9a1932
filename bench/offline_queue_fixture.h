/*
 * Gives benchmarks a filled offline order database to query, built afresh around each run of a
 * benchmark body and so outside its timed loop. SetUp opens and migrates the file, inserts the
 * rows in one statement and then creates the repo over it. Bodies reach the same database through
 * repo_ or, for plain SQL, through db_. A failed migration or insert aborts the process, so no
 * time is taken on a half-built table.
 */
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "internal/logging/logger.h"
#include "internal/modules/offline_orders/repo.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"

namespace qb::bench {

// A migrated database holding an offline order queue of 10,000 sales of
// about 1 KB each, "ROW00000" to "ROW09999", one a minute from 1 January
// 2026. The newest 300 are still out (200 queued, 60 syncing, 40 failed),
// the rest synced.
class QueueFixture : public benchmark::Fixture {
 public:
  static constexpr int kRows = 10000;
  // Must match the lowest outstanding row in SetUp's SQL: 10,000 - 9,700 = 300.
  static constexpr int kOutstanding = 300;

  void SetUp(const benchmark::State&) override {
    dir_ = std::filesystem::temp_directory_path() / ("qb-offline-queue-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    db_ = std::move(store::Open((dir_ / "bench.db").string(), logging::Discard()).value());
    if (!store::RunMigrations(ctx_, db_->DB(), logging::Discard())) std::abort();
    // The bound value is the last i, 9999. CASE takes the first branch that holds, so 9800 to 9999
    // are queued, 9740 to 9799 syncing and 9700 to 9739 failed. hex() doubles the 500 zero bytes
    // into 1,000 characters.
    auto filled = db_->Exec(ctx_,
                            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT "
                            "i + 1 FROM n WHERE i < ?) "
                            "INSERT INTO offline_orders (id, idempotency_key, "
                            "local_ref, store_id, payload, status, created_at) "
                            "SELECT printf('ROW%05d', i), printf('key-%05d', "
                            "i), 'OFFLINE-0000', '42', hex(zeroblob(500)), "
                            "CASE WHEN i >= 9800 THEN 'queued' WHEN i >= 9740 "
                            "THEN 'syncing' WHEN i >= 9700 THEN 'failed' "
                            "ELSE 'synced' END, datetime('2026-01-01', "
                            "printf('+%d minutes', i)) FROM n",
                            kRows - 1);
    if (!filled) std::abort();
    repo_ = std::make_unique<offline_orders::Repo>(db_);
  }
  void TearDown(const benchmark::State&) override {
    // The repo was given the database, so it goes first; the files are removed last.
    repo_.reset();
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

 protected:
  const Context ctx_ = Context::Background();
  std::filesystem::path dir_;
  std::shared_ptr<store::SQLiteStore> db_;
  std::unique_ptr<offline_orders::Repo> repo_;
};

}  // namespace qb::bench
