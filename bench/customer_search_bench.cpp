// One keystroke of the customer search over a large store's cached list,
// beside a plain find loop over ready lower-case names: the floor that the
// search's locking, phone comparison and copying of matches add to.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/plain_find_loop.h"
#include "bench/ratio_reporter.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/reference/customer_service.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/utf8/letter_case.h"

namespace {

namespace checkout = qb::checkout;

constexpr int kCustomers = 20000;
const char* const kNames[] = {"Ada", "Bola", "Chidi", "Dayo", "Emeka", "Funke", "Gbenga", "Halima"};

// The number makes each name distinct while the first names repeat every eight: 9 gives "Bola
// Customer 9".
std::string NameOf(int i) { return std::string(kNames[i % 8]) + " Customer " + std::to_string(i); }

// A selected store and no backend: the search answers from the hydrated list.
class StoreOnly final : public checkout::SignIn {
 public:
  // The id must stay the one HydratedService inserts its rows under.
  std::optional<qb::auth::StoreInfo> Store() const override {
    qb::auth::StoreInfo store;
    store.ID = "42";
    return store;
  }
  std::optional<qb::auth::UserInfo> User() const override { return std::nullopt; }
  qb::analytics::Facade Analytics() const override { return {}; }
  // A reference cannot stand for "no client", so a call that reaches for the backend ends the run.
  qb::connect::APIClient& Client() const override { std::abort(); }
};

// Fills the table, then loads it through Hydrate. The count check at the end stops the run if the
// list is short, since a search over fewer customers would look too fast.
std::unique_ptr<checkout::CustomerService> HydratedService(const std::filesystem::path& dir) {
  const auto ctx = qb::Context::Background();
  std::shared_ptr<qb::store::SQLiteStore> db =
      std::move(qb::store::Open((dir / "bench.db").string(), qb::logging::Discard()).value());
  if (!qb::store::RunMigrations(ctx, db->DB(), qb::logging::Discard())) std::abort();
  // One transaction holds all the inserts, which spares a commit for each row. The first failed
  // insert returns its error and the run aborts.
  auto filled = db->Tx(ctx, [&](qb::store::Transaction& tx) -> qb::Status {
    for (int i = 0; i < kCustomers; ++i) {
      // The phone numbers keep one length: 7 gives "+234 8010000007", and the last, 19999, gives
      // "+234 8010019999".
      auto row = tx.Exec(ctx, "INSERT INTO customers_cache (store_id, customer_id, name, phone) VALUES ('42', ?, ?, ?)",
                         std::to_string(i), NameOf(i), "+234 80" + std::to_string(10000000 + i));
      if (!row) return qb::Fail(row.error());
    }
    return qb::Ok();
  });
  if (!filled) std::abort();
  auto service = std::make_unique<checkout::CustomerService>(std::make_shared<StoreOnly>(), db, qb::logging::Discard());
  service->Hydrate(ctx);
  if (service->CustomerCount() != kCustomers) std::abort();
  return service;
}

void BM_CustomerSearchKeystroke(benchmark::State& state) {
  // The process id keeps two runs at the same time out of each other's database.
  const auto dir = std::filesystem::temp_directory_path() / ("qb-customer-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto service = HydratedService(dir);
  const auto ctx = qb::Context::Background();
  // No generated name or phone contains "zz", so no early match can shorten the work.
  for (auto _ : state) benchmark::DoNotOptimize(service->Search(ctx, "zz"));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CustomerSearchKeystroke)->Unit(benchmark::kMicrosecond);

void BM_PlainFindLoop(benchmark::State& state) {
  std::vector<std::string> names;
  // Names are lowered before the timing starts, so the loop pays only for finding, with the same
  // needle as the search.
  for (int i = 0; i < kCustomers; ++i) names.push_back(qb::utf8::LowerEachRune(NameOf(i)));
  qb::bench::PlainFindLoop(state, names, "zz");
}
BENCHMARK(BM_PlainFindLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The names must match the registered benchmarks: the search is divided by the plain loop.
  qb::bench::RatioReporter reporter("BM_CustomerSearchKeystroke", "BM_PlainFindLoop", "search / plain loop");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
