// Parse, add and shortest text of the money values a till handles: prices,
// fractional quantities and the occasional value past the inline range.

#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "internal/decimal/decimal.h"

namespace {

using qb::decimal::Decimal;

constexpr std::array<std::string_view, 8> kMoney = {
    "12.50", "1500", "0.99", "-3.25", "1234567.89", "0.125", "29.997", "100000.00",
};

constexpr std::string_view kLong = "123456789012345678901234567890.123456789";

std::array<Decimal, kMoney.size()> ParsedMoney() {
  std::array<Decimal, kMoney.size()> values;
  for (std::size_t i = 0; i < kMoney.size(); ++i) values[i] = *Decimal::Parse(kMoney[i]);
  return values;
}

void BM_ParseMoney(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Decimal::Parse(kMoney[i++ % kMoney.size()]));
  }
}
BENCHMARK(BM_ParseMoney);

void BM_ParseLong(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Decimal::Parse(kLong));
}
BENCHMARK(BM_ParseLong);

// A running sum over prices of mixed scales, as a cart subtotal is built.
void BM_AddMoney(benchmark::State& state) {
  auto values = ParsedMoney();
  Decimal sum;
  std::size_t i = 0;
  for (auto _ : state) {
    sum += values[i++ % values.size()];
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_AddMoney);

void BM_AddLong(benchmark::State& state) {
  Decimal a = *Decimal::Parse(kLong);
  Decimal b = *Decimal::Parse("0.000000001");
  for (auto _ : state) benchmark::DoNotOptimize(a + b);
}
BENCHMARK(BM_AddLong);

void BM_StringMoney(benchmark::State& state) {
  auto values = ParsedMoney();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(values[i++ % values.size()].String());
}
BENCHMARK(BM_StringMoney);

void BM_StringLong(benchmark::State& state) {
  Decimal value = *Decimal::Parse(kLong);
  for (auto _ : state) benchmark::DoNotOptimize(value.String());
}
BENCHMARK(BM_StringLong);

}  // namespace

BENCHMARK_MAIN();
