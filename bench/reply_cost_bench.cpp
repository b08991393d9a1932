// What a 10 MB JSON reply of small values costs in memory: the peak of the
// bytes allocated while it is read, beside its own size. Unbounded, the tree
// costs a hundred times the text; the REST client reads a reply no further
// than its endpoint's body limit and builds no more values than its limit.
// Times are incidental here; the counters "peak_MiB" are the result.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/counted_allocations.h"
#include "internal/clock/real_clock.h"
#include "internal/httpx/client.h"
#include "internal/jsonx/document.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/client/api_client.h"
#include "tests/fakes/http_fake.h"

namespace {

using qb::bench::Counted;

constexpr std::size_t kReplyBytes = 10u << 20;

// "[0,0,...]" of about kReplyBytes.
const std::string& TenMegabytesOfZeros() {
  static const std::string json = [] {
    std::string text = "[0";
    while (text.size() + 3 < kReplyBytes) text += ",0";
    return text + "]";
  }();
  return json;
}

void Report(benchmark::State& state, std::size_t before) {
  state.counters["peak_MiB"] = Counted().PeakMiBAbove(before);
  state.counters["reply_MiB"] = static_cast<double>(TenMegabytesOfZeros().size()) / (1u << 20);
}

void BM_ParseUnbounded(benchmark::State& state) {
  const std::string& json = TenMegabytesOfZeros();
  const std::size_t before = Counted().live.load();
  Counted().Reset();
  for (auto _ : state) benchmark::DoNotOptimize(qb::jsonx::Parse(json));
  Report(state, before);
}

// A reply through the client, from a loopback server, on `path`.
void ThroughTheClient(benchmark::State& state, const std::string& path) {
  auto server = qb::fakes::HttpFake::Start();
  server->Script("GET", path, {qb::fakes::Reply{.body = TenMegabytesOfZeros(), .content_type = "application/json"}});
  qb::connect::APIClient client(server->BaseUrl(), nullptr, qb::logging::Discard(), "1.2.3", qb::httpx::NewClient(),
                                std::make_shared<qb::clock::RealClock>());
  const std::size_t before = Counted().live.load();
  Counted().Reset();
  for (auto _ : state) {
    auto read = client.GetPublic(qb::Context::Background(), path, [](const qb::jsonx::Value&) { return qb::Ok(); });
    if (read) state.SkipWithError("a reply past its limits was read");
  }
  // The loopback server's copy of the reply as it sends is counted too.
  Report(state, before);
}

// Over the body limit of a list endpoint: the read stops at 4 MiB.
void BM_ListReplyThroughTheClient(benchmark::State& state) { ThroughTheClient(state, "/v1/api/orders/"); }

// Within the body limit of a catalogue page (8 MiB) when smaller; here over it
// too, and the value bound stops a smaller one of such values.
void BM_CataloguePageThroughTheClient(benchmark::State& state) {
  ThroughTheClient(state, "/v1/api/brenk/catalog/products/");
}

// The most values a catalogue page may build, as a parse of its own.
void BM_ParseWithTheCataloguePageLimit(benchmark::State& state) {
  const std::string& json = TenMegabytesOfZeros();
  const std::size_t before = Counted().live.load();
  Counted().Reset();
  for (auto _ : state) benchmark::DoNotOptimize(qb::jsonx::Parse(json, {.max_values = (8u << 20) / 16}));
  Report(state, before);
}

BENCHMARK(BM_ParseUnbounded)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ListReplyThroughTheClient)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CataloguePageThroughTheClient)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParseWithTheCataloguePageLimit)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
