// Preparing a store logo for receipts (decode, scale into the receipt's box,
// grey, PNG, base64) beside decoding the same PNG alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/ratio_reporter.h"
#include "internal/modules/connect/store_config/receipt_logo.h"
#include "internal/modules/print/render/image_decode.h"
#include "internal/modules/print/render/png.h"

namespace {

using namespace qb;

// A 2000 × 1000 colour logo with soft edges and transparent corners.
const std::vector<std::uint8_t>& logoPNG() {
  static const std::vector<std::uint8_t> png = [] {
    print::Image image = *print::Image::New(2000, 1000, print::kTransparent);
    for (int y = 100; y < 900; ++y) {
      for (int x = 100; x < 1900; ++x) {
        image.Set(x, y, {static_cast<std::uint8_t>(x % 256), static_cast<std::uint8_t>(y % 256),
                         static_cast<std::uint8_t>((x + y) % 256), static_cast<std::uint8_t>(128 + (x * y) % 128)});
      }
    }
    return *print::encodePNG(image);
  }();
  return png;
}

void BM_PrepareReceiptLogo(benchmark::State& state) {
  for (auto _ : state) {
    auto prepared = connect::PrepareReceiptLogo(logoPNG());
    benchmark::DoNotOptimize(prepared);
  }
}
BENCHMARK(BM_PrepareReceiptLogo)->Unit(benchmark::kMillisecond);

void BM_DecodePNGOnly(benchmark::State& state) {
  for (auto _ : state) {
    auto decoded = print::decodeImage(logoPNG());
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(BM_DecodePNGOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatio(argc, argv, {"BM_PrepareReceiptLogo", "BM_DecodePNGOnly", "prepare / decode alone"});
}
