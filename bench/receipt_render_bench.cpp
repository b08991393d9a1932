// A 30-line customer receipt on a 72 mm roll at 203 dpi, rendered to PNG,
// beside the bare grey encoding of the same page and the RGBA encoding the
// renderer used before (stb_image_write), all in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "internal/modules/print/layouts/receipt_renderer.h"
#include "bench/rgba_png_before.h"
#include "internal/modules/print/render/png.h"

namespace {

using namespace qb::print;

const Renderer& renderer() {
  static const std::shared_ptr<Renderer> shared = *NewRenderer();
  return *shared;
}

ReceiptRenderOptions options() {
  ReceiptRenderOptions o;
  o.PaperWidthMM = 80;
  o.PrintableWidthMM = 72;
  o.DPI = 203;
  return o;
}

ReceiptPayload receipt() {
  ReceiptPayload d;
  d.Currency = "EUR";
  d.Locale = "fr-FR";
  d.StoreName = "Café Lumen";
  d.StoreAddress = "12 Rue des Fleurs, 75011 Paris";
  d.StorePhone = "+33 1 23 45 67 89";
  d.OrderID = "A-1042";
  d.OrderDate = "01/03/2024 12:30";
  d.CashierName = "Mia";
  for (int i = 0; i < 30; ++i) {
    ReceiptLineItem line;
    line.Name = "Flat white oat milk extra shot " + std::to_string(i);
    line.Quantity = "2";
    line.UnitPrice = "3.5";
    line.Total = "7";
    line.Options = {"Oat milk"};
    line.OptionPrices = {"0.4"};
    d.LineItems.push_back(std::move(line));
  }
  d.Subtotal = "210";
  d.TaxAmount = "35";
  d.Total = "210";
  d.Payments = {{"Card", "210"}};
  d.FooterText = "Merci et à bientôt";
  d.BarcodeData = "A-1042";
  d.BarcodeType = "code128";
  return d;
}

void BM_RenderReceiptPNG(benchmark::State& state) {
  const ReceiptPayload document = receipt();
  const ReceiptRenderOptions profile = options();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = RenderReceipt(renderer(), document, profile);
    bytes = png->size();
    benchmark::DoNotOptimize(png);
  }
  const Image page = *RenderReceiptImage(renderer(), document, profile);
  state.counters["height"] = page.Height();
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderReceiptPNG)->Unit(benchmark::kMillisecond);

void BM_EncodeGreyPage(benchmark::State& state) {
  const Image page = *RenderReceiptImage(renderer(), receipt(), options());
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = encodePNG(page);
    bytes = png->size();
    benchmark::DoNotOptimize(png);
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeGreyPage)->Unit(benchmark::kMillisecond);

void BM_EncodeRGBAPageBefore(benchmark::State& state) {
  const Image page = *RenderReceiptImage(renderer(), receipt(), options());
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto out = EncodeRGBABefore(page);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeRGBAPageBefore)->Unit(benchmark::kMillisecond);

// The console report, and the ratio of the two benchmarks' times after it.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double render = times_["BM_RenderReceiptPNG"];
    const double grey = times_["BM_EncodeGreyPage"];
    const double before = times_["BM_EncodeRGBAPageBefore"];
    if (render > 0 && grey > 0 && before > 0) {
      std::printf("grey encode / render to PNG: %.2f\n", grey / render);
      std::printf("RGBA encode of before / grey encode: %.2f\n", before / grey);
      // Before, rendering to PNG cost the layout plus the RGBA encode.
      std::printf("render to PNG before / now: %.2f\n", (render - grey + before) / render);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
