// A thumbnail hit: Cache::Get of a ready image among 256, beside a plain
// hash-map lookup of the same URL. Target: within 4x. The images come from
// a loopback server once, before the timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "internal/modules/print/render/png.h"
#include "internal/ui/imagecache/cache.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "tests/fakes/http_fake.h"

namespace {

using namespace qb;

// Times lookups of loaded thumbnails in the image cache and, as the baseline, finds of keys of the
// same shape in a plain hash map. Both benchmarks walk a list from the same URL builder with a
// wrapping index, and main pairs them by their registered names to report one ratio. The cache
// must report all its images ready before its timed loop starts.
constexpr int kEntries = 256;

std::vector<std::string> Urls(const fakes::HttpFake& server) {
  std::vector<std::string> urls;
  for (int i = 0; i < kEntries; ++i) urls.push_back(server.BaseUrl() + "/catalog/products/" + std::to_string(i) + "/thumb.png");
  return urls;
}

void BM_CacheHit(benchmark::State& state) {
  auto server = fakes::HttpFake::Start();
  auto png = *print::encodePNG(*print::Image::New(64, 64, {200, 80, 40, 255}));
  const std::string body(png.begin(), png.end());
  const std::vector<std::string> urls = Urls(*server);
  for (const std::string& url : urls) {
    // The route is the URL with the server's origin cut off, and each of the 256 routes answers
    // with the same 64 by 64 PNG.
    server->On("GET", url.substr(server->BaseUrl().size()), [&](const auto&) { return fakes::Reply{.body = body}; });
  }
  // The window's stand-in, with textures as ids.
  auto driver = toolkit::testing::Headless::New({});
  auto cache = imagecache::Cache::New(driver.get());
  int ready = 0;
  // Each round draws a frame and then counts again from zero, so no image is counted twice. With a
  // 5 ms sleep a round, 2,000 rounds allow at least 10 s.
  for (int round = 0; round < 2000 && ready < kEntries; ++round) {
    if (!driver->Frame([](toolkit::Context&) {})) {
      state.SkipWithError("frame failed");
      return;
    }
    ready = 0;
    for (const std::string& url : urls) ready += cache->Get(url).Ready;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // After a skip the library runs no iterations, so the timed loop needs no early return before
  // it.
  if (ready < kEntries) state.SkipWithError("images did not load");
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cache->Get(urls[i++ % kEntries]));
  }
}
BENCHMARK(BM_CacheHit);

void BM_HashMapLookup(benchmark::State& state) {
  // Started only for its base address: no route is set and nothing is fetched here.
  auto server = fakes::HttpFake::Start();
  const std::vector<std::string> urls = Urls(*server);
  std::unordered_map<std::string, imagecache::Result> map;
  for (const std::string& url : urls) map[url] = {{1, 64, 64}, {64, 64}, true};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(urls[i++ % kEntries]));
  }
}
BENCHMARK(BM_HashMapLookup);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(argc, argv, {"BM_CacheHit", "BM_HashMapLookup", "cache hit / hash-map lookup"});
}
