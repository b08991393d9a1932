// One product label of 60 × 40 mm at 203 dpi with every part, drawn and
// encoded as the label spooler does for each job, beside the cost of encoding
// an empty canvas of that size.
#include <benchmark/benchmark.h>

#include "internal/modules/print/labels/label_render.h"
#include "internal/modules/print/render/png.h"

namespace {

using namespace qb::print;

void BM_RenderLabel(benchmark::State& state, const char* layout) {
  const std::shared_ptr<Renderer> renderer = *NewRenderer();
  const LabelPayload payload{
      .ProductName = "Oat Flat White",
      .Price = "₦2,500.00",
      .Description = "Double shot, oat milk",
      .LogoImage = *encodePNG(*Image::New(240, 120, Colour{200, 0, 0, 255})),
      .BarcodeType = "code128",
      .BarcodeData = "ORDER-1042",
      .BatchNumber = "B-0042",
      .PrintDate = "2024-05-01",
  };
  const LabelSpec spec{.WidthMM = 60, .HeightMM = 40, .DPI = 203, .Layout = layout};
  for (auto _ : state) {
    auto png = RenderLabel(*renderer, payload, spec);
    if (!png) state.SkipWithError(png.error().Message().c_str());
    benchmark::DoNotOptimize(png);
  }
}
// The floor under every label: encoding a canvas of the same size that holds
// nothing but white.
void BM_EncodeBlankCanvas(benchmark::State& state) {
  const Image canvas = *Image::New(479, 319, Colour{255, 255, 255, 255});
  for (auto _ : state) benchmark::DoNotOptimize(encodePNG(canvas));
}
BENCHMARK(BM_EncodeBlankCanvas)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderLabel, column, "column")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderLabel, sidebyside, "sidebyside")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
