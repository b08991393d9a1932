// The offline sales badge (pending plus failed rows) over a queue of 10,000
// sales, most of them synced (see QueueFixture), beside a primary-key lookup
// of one row in the same database: the floor any statement on the one
// connection pays.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/offline_queue_fixture.h"
#include "bench/ratio_reporter.h"

namespace {

using qb::bench::QueueFixture;

BENCHMARK_DEFINE_F(QueueFixture, BM_OfflineBadge)(benchmark::State& state) {
  for (auto _ : state) {
    const std::int64_t badge = repo_->CountPending(ctx_).value() + repo_->CountFailed(ctx_).value();
    if (badge != QueueFixture::kOutstanding) std::abort();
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
  return qb::bench::RunWithRatio(
      argc, argv,
      qb::bench::RatioReporter("QueueFixture/BM_OfflineBadge", "QueueFixture/BM_PrimaryKeyLookup",
                               "badge / primary-key lookup"));
}
