// The offline orders export of 1,000 sales with 2 KB bodies, against writing
// the same number of bytes into two files with the atomic file write alone:
// the ratio is what laying out the JSON and CSV adds to the disk work.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/ratio_reporter.h"
#include "internal/fsx/files.h"
#include "internal/modules/offline_orders/offline_order.h"
#include "internal/ui/panels/offline_orders/export/offline_export.h"

namespace {

using namespace qb;
using offline_orders::OfflineOrder;

// Serves as both the creation time of the sales and the time handed to the export, so the two
// benchmarks lay out the same data whenever they run.
constexpr clock::SystemTime kNow{std::chrono::sys_days{std::chrono::year{2026} / 3 / 5}};

std::vector<OfflineOrder> Sales() {
  std::vector<OfflineOrder> sales;
  for (int i = 0; i < 1000; ++i) {
    std::string lines;
    // Each item takes its product id from the length so far, so ids differ within a sale: p-0,
    // p-78, p-157 and so on. An item adds 78 to 81 bytes, and the loop stops after 24 items at
    // 1,928 bytes.
    while (lines.size() < 1900) {
      lines += fmt::format(R"({{"product_id":"p-{}","quantity":2,"price":"12.50","note":"Tom & Jerry <gift>"}},)",
                           lines.size());
    }
    // The last item's comma would make the array in the payload invalid JSON.
    lines.pop_back();
    // The quotes and comma in LastError need quoting in a CSV field, and the quotes need escaping
    // in a JSON string, so the text is not the cheapest case to lay out. LocalRef counts in hex:
    // sale 999 gets OFFLINE-03E7.
    sales.push_back({.ID = fmt::format("{:026}", i), .IdempotencyKey = fmt::format("key-{}", i),
                     .LocalRef = fmt::format("OFFLINE-{:04X}", i), .StoreID = "42",
                     .Payload = fmt::format(R"({{"lines":[{}],"payment":{{"payment_methods":[{{"amount":"25.00"}}]}}}})",
                                            lines),
                     .Status = offline_orders::Status::kFailed, .Attempts = 3,
                     .LastError = "timeout, retrying \"later\"", .CreatedAt = kNow});
  }
  return sales;
}

std::string TempFolder() {
  // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "offline-export-bench-XXXXXX").string();
  return ::mkdtemp(pattern.data());
}

// The same amount as in the payloads, returned without reading the sale, so this callback adds no
// JSON parsing to the export's time.
std::optional<decimal::Decimal> FixedAmount(const OfflineOrder&) { return decimal::Decimal::Parse("25.00").value(); }

void BM_ExportOfflineOrders(benchmark::State& state) {
  const std::vector<OfflineOrder> sales = Sales();
  const std::string folder = TempFolder();
  for (auto _ : state) {
    auto files = offline_orders_panel::exportOfflineOrders(sales, folder, kNow, FixedAmount);
    if (!files) state.SkipWithError(files.error().Message().c_str());
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ExportOfflineOrders)->Unit(benchmark::kMillisecond);

// The two files' bytes, written as the export writes them.
void BM_WriteSameBytes(benchmark::State& state) {
  const std::string folder = TempFolder();
  // One untimed export supplies the paths and the contents to write. If it fails there is nothing
  // to compare with, so the benchmark ends before the loop.
  auto files = offline_orders_panel::exportOfflineOrders(Sales(), folder, kNow, FixedAmount);
  if (!files) {
    state.SkipWithError(files.error().Message().c_str());
    return;
  }
  // Both files are held in memory before the loop, which leaves only the writes in the measured
  // time.
  const std::string json = *fsx::ReadFile(files->json_path);
  const std::string csv = *fsx::ReadFile(files->csv_path);
  for (auto _ : state) {
    if (!fsx::WriteFileAtomic(files->json_path, json, 0644) || !fsx::WriteFileAtomic(files->csv_path, csv, 0644)) {
      state.SkipWithError("write failed");
    }
  }
  // The size of one pass over both files, not a sum over the iterations.
  state.counters["bytes"] = static_cast<double>(json.size() + csv.size());
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WriteSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(argc, argv,
                                 qb::bench::RatioReporter("BM_ExportOfflineOrders", "BM_WriteSameBytes",
                                                          "export / same bytes written"));
}
