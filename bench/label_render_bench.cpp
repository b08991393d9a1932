// One product label of 60 × 40 mm at 203 dpi with every part (a red logo
// among them), drawn and encoded as the label spooler does for each job,
// beside a bare RGB libpng encoding of the same bitmap, the renderer's
// encoder over it and the RGBA encoding the renderer used before, all in the
// same run.
#include <benchmark/benchmark.h>

#include "bench/bare_png.h"
#include "bench/ratio_reporter.h"
#include "bench/rgba_png_before.h"
#include "internal/modules/print/labels/label_render.h"
#include "internal/modules/print/render/image_decode.h"
#include "internal/modules/print/render/png.h"

namespace {

using namespace qb::print;

const Renderer& renderer() {
  static const std::shared_ptr<Renderer> shared = *NewRenderer();
  return *shared;
}

LabelPayload payload() {
  return LabelPayload{
      .ProductName = "Oat Flat White",
      .Price = "₦2,500.00",
      .Description = "Double shot, oat milk",
      .LogoImage = *encodePNG(*Image::New(240, 120, Colour{200, 0, 0, 255})),
      .BarcodeType = "code128",
      .BarcodeData = "ORDER-1042",
      .BatchNumber = "B-0042",
      .PrintDate = "2024-05-01",
  };
}

LabelSpec spec(const char* layout) { return LabelSpec{.WidthMM = 60, .HeightMM = 40, .DPI = 203, .Layout = layout}; }

void BM_RenderLabel(benchmark::State& state, const char* layout) {
  const LabelPayload label = payload();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = RenderLabel(renderer(), label, spec(layout));
    if (!png) state.SkipWithError(png.error().Message().c_str());
    bytes = png ? png->Data.size() : 0;
    benchmark::DoNotOptimize(png);
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}

// The bitmap of the column label, as the renderer drew it.
Image columnLabel() { return *decodeImage(RenderLabel(renderer(), payload(), spec("column"))->Data); }

void BM_EncodeLabel(benchmark::State& state) {
  const Image label = columnLabel();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = encodePNG(label);
    bytes = png->size();
    benchmark::DoNotOptimize(png);
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}

void BM_EncodeLabelBareRGB(benchmark::State& state) {
  const qb::bench::PackedPixels rgb = qb::bench::Pack(columnLabel(), 3);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = qb::bench::EncodeBarePNG(rgb);
    bytes = png.size();
    benchmark::DoNotOptimize(png);
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}

void BM_EncodeLabelRGBABefore(benchmark::State& state) {
  const Image label = columnLabel();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = EncodeRGBABefore(label);
    bytes = png.size();
    benchmark::DoNotOptimize(png);
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}

BENCHMARK_CAPTURE(BM_RenderLabel, column, "column")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderLabel, sidebyside, "sidebyside")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLabel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLabelBareRGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLabelRGBABefore)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(
      argc, argv,
      qb::bench::RatioReporter({{"BM_RenderLabel/column", "BM_EncodeLabelBareRGB", "column label to PNG / bare RGB encode"},
                                {"BM_RenderLabel/sidebyside", "BM_EncodeLabelBareRGB",
                                 "side-by-side label to PNG / bare RGB encode"},
                                {"BM_EncodeLabel", "BM_EncodeLabelBareRGB", "encoder / bare RGB encode"}}));
}
