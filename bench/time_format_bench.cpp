// FormatTimestamp of an RFC 3339 text (read, converted to the store's zone,
// written in the display form) beside timetext::ParseRFC3339 of the same
// text. Target: within 3x.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include "internal/storetime/storetime.h"
#include "internal/timetext/timetext.h"
#include "internal/ui/components/time_format.h"

namespace {

constexpr std::string_view kText = "2024-03-05T13:07:00.123+01:00";

void BM_FormatTimestamp(benchmark::State& state) {
  (void)qb::storetime::SetLocation("Europe/Berlin");
  for (auto _ : state) benchmark::DoNotOptimize(qb::components::FormatTimestamp(kText));
}
BENCHMARK(BM_FormatTimestamp);

void BM_ParseRFC3339(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qb::timetext::ParseRFC3339(kText));
}
BENCHMARK(BM_ParseRFC3339);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(argc, argv,
                                 {"BM_FormatTimestamp", "BM_ParseRFC3339", "FormatTimestamp / ParseRFC3339"});
}
