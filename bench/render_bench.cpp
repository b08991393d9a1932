// Drawing a receipt-sized block of text, and generating a QR code, at the
// resolutions receipts are printed at.
#include <benchmark/benchmark.h>

#include <string>

#include "internal/modules/print/render/barcode.h"
#include "internal/modules/print/render/renderer.h"
#include "internal/modules/print/render/text_draw.h"
#include "internal/modules/print/render/text_layout.h"

namespace {

using namespace qb::print;

const std::shared_ptr<Renderer>& renderer() {
  static const std::shared_ptr<Renderer> shared = *NewRenderer();
  return shared;
}

// Forty lines of item names and amounts, wrapped to the 72 mm printable width.
std::string receiptText() {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "2 × Flat white oat milk extra shot  " + std::to_string(i) + ",50 €\n";
  return text;
}

void BM_MeasureAndDrawTextBlock(benchmark::State& state) {
  const int dpi = 203, width = 575;
  const std::string text = receiptText();
  for (auto _ : state) {
    Face face = *renderer()->NewFace(Font::kInterRegular, 9, dpi);
    Face fallback = *renderer()->NewFace(Font::kNotoSans, 9, dpi);
    const std::vector<std::string> lines = wrapTextMode(face, text, width, true);
    Image page = *Image::New(width, textHeight(face, static_cast<int>(lines.size())), kWhite);
    drawCentredText(page, face, &fallback, lines, 0, 0, width, page.Height());
    benchmark::DoNotOptimize(page.Pixels().data());
  }
}
BENCHMARK(BM_MeasureAndDrawTextBlock)->Unit(benchmark::kMicrosecond);

void BM_GenerateQRCode(benchmark::State& state) {
  for (auto _ : state) {
    auto image = generateBarcode("qr", "https://example.com/feedback?store=42&order=A-1042", 287, 159);
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_GenerateQRCode)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
