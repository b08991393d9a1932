// What a sync of a 100,000-product sale catalogue costs in memory, through
// the real REST client from the fake backend on loopback: the peak of the
// bytes allocated while it runs, beside a reference that reads the same
// reply item by item and keeps nothing. The backend runs in a child process,
// so that its copies of the reply are not counted. A sync into an empty
// catalogue holds every row, encoded, until its one transaction; a sync with
// nothing changed holds a digest a stored row. C++ allocations are counted;
// libcurl's and SQLite's buffers come from malloc, bounded by their own
// settings. Times are incidental; the counters are the result, and a sync
// above its bound (1.5 and 0.5 times the reply) fails the run.
//   peak_MiB: above what was live before; reply_MiB: the reply's size.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "bench/counted_allocations.h"
#include "bench/loopback_till.h"
#include "internal/jsonx/value.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/catalog/checkout_product_store.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"
#include "tests/fakes/http_fake.h"

namespace {

using qb::bench::Counted;

constexpr int kProducts = 100'000;
constexpr const char* kProductsPath = "/v1/api/orders/7/checkout-products/";

// Products of about 400 bytes, as a store's catalogue sends them.
const std::string& Catalogue() {
  static const std::string list = [] {
    std::string text = "[";
    for (int i = 0; i < kProducts; ++i) {
      const std::string n = std::to_string(i);
      if (i > 0) text += ",";
      text += R"({"id":"0b9e7c1d-2f4a-4c6b-8d3e-)" + std::string(12 - n.size(), '0') + n +
              R"(","name":"Catalogue product )" + n + R"(","price":")" + std::to_string(1 + i % 50) +
              R"(.25","barcode":")" + std::to_string(5'000'000'000LL + i) + R"(","category_id":")" +
              std::to_string(i % 60) +
              R"(","product_type":"PRODUCT","available_stock":"7","variable_price":false,)"
              R"("minimum_price_point":"","maximum_price_point":"","on_demand":true,)"
              R"("headline_image_url":"https://images.example/catalogue/)" + n +
              R"(.webp","station_id":"kitchen","content_classes":[],"min_age":null,"is_explicit":false})";
    }
    return text + "]";
  }();
  return list;
}

// The fake backend answering the catalogue lists, in a child process that
// ends with this object.
class ChildBackend {
 public:
  ChildBackend() {
    int ports[2];
    if (pipe(ports) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      auto server = qb::fakes::HttpFake::Start();
      auto json = [](std::string body) {
        return qb::fakes::Reply{.status = 200, .body = std::move(body), .content_type = "application/json"};
      };
      server->Script("GET", kProductsPath, {json(Catalogue())});
      server->Script("GET", "/v1/api/product_categories/7/checkout-categories/", {json("[]")});
      server->Script("GET", "/v1/api/product-options/7/products/all/", {json("{}")});
      const int port = server->Port();
      (void)!write(ports[1], &port, sizeof port);
      for (;;) pause();
    }
    int port = 0;
    if (read(ports[0], &port, sizeof port) != sizeof port) std::abort();
    close(ports[0]);
    close(ports[1]);
    baseURL_ = "http://127.0.0.1:" + std::to_string(port);
  }
  ~ChildBackend() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& BaseURL() const { return baseURL_; }

 private:
  pid_t pid_ = -1;
  std::string baseURL_;
};

// Made before the first till, while this process runs one thread.
const ChildBackend& Backend() {
  static const ChildBackend backend;
  return backend;
}

// A migrated catalogue file and the catalogue store over the REST client.
struct Till {
  Till() {
    auto base = qb::bench::NewLoopbackTill(ctx, dir.path(), Backend().BaseURL());
    db = base.db;
    client = base.client;
    client->SetUserToken("id-token");
    client->SetSessionToken("session");
    state->SetSession("session", qb::auth::UserInfo{.ID = "1"}, qb::auth::StoreInfo{.ID = "7"});
    catalog = std::make_shared<qb::checkout::CheckoutProductStore>(db, state, client, qb::logging::Discard());
  }

  qb::Context ctx = qb::Context::Background();
  qb::testsupport::TempDir dir;
  std::shared_ptr<qb::store::SQLiteStore> db;
  std::shared_ptr<qb::connect::APIClient> client;
  std::shared_ptr<qb::auth::AuthState> state = std::make_shared<qb::auth::AuthState>();
  std::shared_ptr<qb::checkout::CheckoutProductStore> catalog;
};

// Runs `work` once per iteration on a fresh till (prepared by `setup`,
// outside the count) and reports its peak; fails above `bound` times the
// reply's size.
template <typename Setup, typename Work>
void MeasurePeak(benchmark::State& state, double bound, Setup setup, Work work) {
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto till = std::make_unique<Till>();
    setup(*till);
    const std::size_t before = Counted().live.load();
    Counted().Reset();
    state.ResumeTiming();
    work(state, *till);
    state.PauseTiming();
    peak = std::max(peak, Counted().PeakMiBAbove(before));
    till.reset();
    state.ResumeTiming();
  }
  const double reply = static_cast<double>(Catalogue().size()) / (1u << 20);
  state.counters["peak_MiB"] = peak;
  state.counters["reply_MiB"] = reply;
  if (peak > bound * reply) state.SkipWithError("the sync went above its memory bound");
}

void Sync(benchmark::State& state, Till& till) {
  if (auto synced = till.catalog->Sync(till.ctx); !synced) state.SkipWithError(synced.error().Message().c_str());
}

void BM_ReadTheReplyAndKeepNothing(benchmark::State& state) {
  MeasurePeak(state, 0.1, [](Till&) {}, [](benchmark::State& s, Till& till) {
    auto read = till.client->GetItems(till.ctx, kProductsPath,
                                      [](std::string_view, const qb::jsonx::Value&) { return qb::Ok(); });
    if (!read) s.SkipWithError(read.error().Message().c_str());
  });
}

// Every row new: the rows wait for the transaction.
void BM_SyncIntoAnEmptyCatalogue(benchmark::State& state) { MeasurePeak(state, 1.5, [](Till&) {}, Sync); }

// Nothing changed: a digest a stored row.
void BM_SyncWithNothingChanged(benchmark::State& state) {
  MeasurePeak(state, 0.5, [](Till& till) { (void)till.catalog->Sync(till.ctx); }, Sync);
}

BENCHMARK(BM_ReadTheReplyAndKeepNothing)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SyncIntoAnEmptyCatalogue)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SyncWithNothingChanged)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
