// The manager's subscriber search over a large store's active subscribers,
// one keystroke that matches nobody (so every subscriber is read), beside a
// plain find loop over ready lower-case names: the floor that lower-casing
// each name and the phone comparison add to.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/plain_find_loop.h"
#include "bench/ratio_reporter.h"
#include "internal/modules/incoming_orders/plans/plan_pass.h"
#include "internal/utf8/letter_case.h"

namespace {

namespace incoming_orders = qb::incoming_orders;

constexpr int kSubscribers = 10000;
const char* const kNames[] = {"Ada", "Bola", "Chidi", "Dayo", "Emeka", "Funke", "Gbenga", "Halima"};

std::string NameOf(int i) { return std::string(kNames[i % 8]) + " Subscriber " + std::to_string(i); }

std::vector<incoming_orders::PlanSubscriber> Subscribers() {
  std::vector<incoming_orders::PlanSubscriber> all(kSubscribers);
  for (int i = 0; i < kSubscribers; ++i) {
    all[i].ID = std::to_string(i);
    all[i].Customer = incoming_orders::PlanCustomer{
        .ID = i, .Name = NameOf(i), .PhoneNumber = "+234 80" + std::to_string(10000000 + i)};
  }
  return all;
}

void BM_MatchSubscribersByName(benchmark::State& state) {
  const auto all = Subscribers();
  for (auto _ : state) benchmark::DoNotOptimize(incoming_orders::MatchSubscribers(all, "zz", 8));
}
BENCHMARK(BM_MatchSubscribersByName)->Unit(benchmark::kMicrosecond);

void BM_MatchSubscribersByPhone(benchmark::State& state) {
  const auto all = Subscribers();
  for (auto _ : state) benchmark::DoNotOptimize(incoming_orders::MatchSubscribers(all, "0809 999", 8));
}
BENCHMARK(BM_MatchSubscribersByPhone)->Unit(benchmark::kMicrosecond);

void BM_PlainFindLoop(benchmark::State& state) {
  std::vector<std::string> names;
  for (int i = 0; i < kSubscribers; ++i) names.push_back(qb::utf8::LowerEachRune(NameOf(i)));
  qb::bench::PlainFindLoop(state, names, "zz");
}
BENCHMARK(BM_PlainFindLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return qb::bench::RunWithRatio(
      argc, argv,
      qb::bench::RatioReporter({{"BM_MatchSubscribersByName", "BM_PlainFindLoop", "name search / plain loop"},
                                {"BM_MatchSubscribersByPhone", "BM_PlainFindLoop", "phone search / plain loop"}}));
}
