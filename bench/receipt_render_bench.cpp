// A 30-line customer receipt on a 72 mm roll at 203 dpi, rendered to its
// print file (an 8-bit grey PNG), and the RGBA page alone, each beside a bare
// grey libpng encoding of the same pixels; the renderer's encoder over the
// RGBA page and the RGBA encoding it used before (stb_image_write), all in
// the same run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bare_png.h"
#include "bench/ratio_reporter.h"
#include "bench/rgba_png_before.h"
#include "internal/modules/print/layouts/receipt_renderer.h"
#include "internal/modules/print/render/png.h"

namespace {

using namespace qb::print;

// The first star unwraps what NewRenderer returns, the second the shared pointer. The static keeps
// one renderer alive for all the benchmarks, so its construction is not repeated per receipt.
const Renderer& renderer() {
  static const std::shared_ptr<Renderer> shared = *NewRenderer();
  return *shared;
}

// 72 mm at 203 dpi is 72 / 25.4 * 203, about 575 dots across; the other 8 mm of the 80 mm paper
// lie outside the printable width.
ReceiptConfig options() {
  ReceiptConfig o;
  o.PaperWidthMM = 80;
  o.PrintableWidthMM = 72;
  o.DPI = 203;
  return o;
}

// The amounts agree with each other: 2 * 3.5 = 7 per line and 30 * 7 = 210. Subtotal and total are
// equal, so the tax of 35 is not added on top, nor is the option price of 0.4.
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
    // Options and OptionPrices each get one entry, the price belonging to the option at the same
    // position.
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
  const ReceiptConfig profile = options();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = RenderReceipt(renderer(), document, profile);
    bytes = png->Data.size();
    benchmark::DoNotOptimize(png);
  }
  // Rendered once more after the loop, outside the timing, only to report the page height.
  const Image page = *RenderReceiptImage(renderer(), document, profile);
  state.counters["height"] = page.Height();
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
// No fixed iteration count here, so the reported name has no suffix and main() can use the bare
// function name. The ratios divide times already converted to each benchmark's unit, so both sides
// of a ratio need the same Unit.
BENCHMARK(BM_RenderReceiptPNG)->Unit(benchmark::kMillisecond);

void BM_RenderReceiptRGBAPage(benchmark::State& state) {
  const ReceiptPayload document = receipt();
  const ReceiptConfig profile = options();
  for (auto _ : state) {
    auto page = RenderReceiptImage(renderer(), document, profile);
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_RenderReceiptRGBAPage)->Unit(benchmark::kMillisecond);

void BM_EncodeGreyBare(benchmark::State& state) {
  // Rendering and packing happen once before the loop, leaving only the encoding timed. This is
  // the denominator of three of the four ratios.
  const qb::bench::PackedPixels grey = qb::bench::Pack(*RenderReceiptImage(renderer(), receipt(), options()), 1);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = qb::bench::EncodeBarePNG(grey);
    bytes = png.size();
    benchmark::DoNotOptimize(png);
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeGreyBare)->Unit(benchmark::kMillisecond);

void BM_EncodeGreyPage(benchmark::State& state) {
  // Starts from the RGBA page rather than packed grey pixels, so any work encodePNG does to get
  // from one to the other counts in its time.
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

// Encodes the same receipt page as BM_EncodeGreyPage, so their times and png_bytes compare
// directly. The output vector starts empty and grows anew in each iteration, and that cost is
// included.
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

}  // namespace

int main(int argc, char** argv) {
  // Each name must match a reported benchmark exactly. When either is absent, for instance under a
  // filter, that ratio's line is left out without a message. Times of 30 ms and 10 ms would print
  // 3.00; in the last ratio, a value above 1 means the earlier RGBA encoding is the slower one.
  return qb::bench::RunWithRatio(
      argc, argv,
      qb::bench::RatioReporter({{"BM_RenderReceiptPNG", "BM_EncodeGreyBare", "render to PNG / bare grey encode"},
                                {"BM_RenderReceiptRGBAPage", "BM_EncodeGreyBare", "RGBA page render / bare grey encode"},
                                {"BM_EncodeGreyPage", "BM_EncodeGreyBare", "encode of the RGBA page / bare grey encode"},
                                {"BM_EncodeRGBAPageBefore", "BM_EncodeGreyPage", "RGBA encode of before / grey encode"}}));
}
