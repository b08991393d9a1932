// The scan checkout's QR code (level H, 320 × 320 px) of a till link, made
// each time the session's link changes, against the receipt's level-M QR
// code of the same link in the same run.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "internal/modules/print/render/barcode.h"

namespace {

using qb::print::generateBarcode;
using qb::print::QRErrorCorrection;

// A till link as the backend hands it out.
constexpr const char* kTillLink = "https://pay.quarn.test/t/3f2b8c1e-6a4d-4c2b-9e1f-0a1b2c3d4e5f?c=K7Q2";

void BM_ScanQR(benchmark::State& state) {
  for (auto _ : state) {
    auto image = generateBarcode("qr", kTillLink, 320, 320, QRErrorCorrection::kH);
    if (!image) state.SkipWithError(image.error().Message().c_str());
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_ScanQR)->Unit(benchmark::kMicrosecond);

// The receipt's QR box of 287 × 159 dots.
void BM_ReceiptQR(benchmark::State& state) {
  for (auto _ : state) {
    auto image = generateBarcode("qr", kTillLink, 287, 159);
    if (!image) state.SkipWithError(image.error().Message().c_str());
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_ReceiptQR)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(argc, argv,
                                 qb::bench::RatioReporter("BM_ScanQR", "BM_ReceiptQR", "scan QR / receipt QR"));
}
