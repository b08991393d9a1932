// A time shown in the machine's zone, as list screens show one per row while
// the store's zone is not known: Zone::Local() and the time in it, beside the
// same time in a zone held by the caller. Once with TZ unset (the system's
// /etc/localtime) and once with TZ set.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "bench/ratio_reporter.h"
#include "internal/storetime/zone.h"

namespace {

using qb::storetime::Time;
using qb::storetime::Zone;

const auto kInstant = std::chrono::sys_days(std::chrono::year(2024) / 3 / 10) + std::chrono::hours(12);

void BM_MachineZoneTime(benchmark::State& state) {
  ::unsetenv("TZ");
  for (auto _ : state) benchmark::DoNotOptimize(Time(kInstant, Zone::Local()).Offset());
}
BENCHMARK(BM_MachineZoneTime);

void BM_HeldMachineZoneTime(benchmark::State& state) {
  ::unsetenv("TZ");
  const Zone held = Zone::Local();
  for (auto _ : state) benchmark::DoNotOptimize(Time(kInstant, held).Offset());
}
BENCHMARK(BM_HeldMachineZoneTime);

void BM_TZZoneTime(benchmark::State& state) {
  ::setenv("TZ", "Europe/Berlin", 1);
  for (auto _ : state) benchmark::DoNotOptimize(Time(kInstant, Zone::Local()).Offset());
  ::unsetenv("TZ");
}
BENCHMARK(BM_TZZoneTime);

void BM_HeldTZZoneTime(benchmark::State& state) {
  const Zone held = Zone::Load("Europe/Berlin").value();
  for (auto _ : state) benchmark::DoNotOptimize(Time(kInstant, held).Offset());
}
BENCHMARK(BM_HeldTZZoneTime);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(
      argc, argv,
      qb::bench::RatioReporter({{"BM_MachineZoneTime", "BM_HeldMachineZoneTime", "machine zone (TZ unset) / held zone"},
                                {"BM_TZZoneTime", "BM_HeldTZZoneTime", "machine zone (TZ set) / held zone"}}));
}
