// The offline orders screen's reads over a queue of 10,000 sales of about
// 1 KB each, most of them synced (see QueueFixture): its page of the 50
// newest rows, and the whole overview (that page, the counts and every row
// not yet through).
// Beside them the same 50 rows read in stored order, which no sort precedes:
// what a page costs once its order comes from an index.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/offline_queue_fixture.h"
#include "bench/ratio_reporter.h"

namespace {

using qb::bench::QueueFixture;

constexpr int kPage = 50;

BENCHMARK_DEFINE_F(QueueFixture, BM_NewestPage)(benchmark::State& state) {
  for (auto _ : state) {
    auto page = repo_->ListRecent(ctx_, kPage);
    if (!page || page->size() != kPage || page->front().ID != "ROW09999") std::abort();
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK_REGISTER_F(QueueFixture, BM_NewestPage)->Unit(benchmark::kMicrosecond);

BENCHMARK_DEFINE_F(QueueFixture, BM_Overview)(benchmark::State& state) {
  for (auto _ : state) {
    auto overview = repo_->ReadOverview(ctx_, kPage);
    if (!overview || overview->recent.size() != kPage || overview->outstanding.size() != QueueFixture::kOutstanding)
      std::abort();
    benchmark::DoNotOptimize(overview);
  }
}
BENCHMARK_REGISTER_F(QueueFixture, BM_Overview)->Unit(benchmark::kMicrosecond);

// The page's columns and rows, in the table's own order.
BENCHMARK_DEFINE_F(QueueFixture, BM_StoredOrderPage)(benchmark::State& state) {
  for (auto _ : state) {
    auto rows = db_->Query(ctx_,
                           "SELECT id, idempotency_key, local_ref, store_id, "
                           "payload, status, attempts, last_error, "
                           "stock_flagged, synced_order_id, "
                           "synced_order_number, created_at, synced_at "
                           "FROM offline_orders ORDER BY rowid DESC LIMIT ?",
                           kPage);
    if (!rows) std::abort();
    int read = 0;
    while (rows->Next()) {
      benchmark::DoNotOptimize(rows->Current().Values().data());
      ++read;
    }
    if (read != kPage) std::abort();
  }
}
BENCHMARK_REGISTER_F(QueueFixture, BM_StoredOrderPage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(
      argc, argv,
      qb::bench::RatioReporter(
          {{"QueueFixture/BM_NewestPage", "QueueFixture/BM_StoredOrderPage", "newest page / stored-order page"},
           {"QueueFixture/BM_Overview", "QueueFixture/BM_StoredOrderPage", "overview / stored-order page"}}));
}
