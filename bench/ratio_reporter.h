#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qb::bench {

// One ratio of two benchmarks' real times.
struct Ratio {
  std::string numerator;
  std::string denominator;
  std::string label;
};

// The console report, and after it the ratios of benchmarks' real times
// from the same run (of their medians when the run repeats them).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::string numerator, std::string denominator, std::string label)
      : ratios_{{std::move(numerator), std::move(denominator), std::move(label)}} {}
  explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !medians_.contains(run.benchmark_name())) {
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
      // With --benchmark_repetitions, the median of the repetitions.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times_[run.run_name.str()] = run.GetAdjustedRealTime();
        medians_.insert(run.run_name.str());
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Ratio& ratio : ratios_) {
      const auto top = times_.find(ratio.numerator);
      const auto bottom = times_.find(ratio.denominator);
      if (top != times_.end() && bottom != times_.end() && bottom->second > 0) {
        std::printf("%s: %.2f\n", ratio.label.c_str(), top->second / bottom->second);
      }
    }
  }

 private:
  std::vector<Ratio> ratios_;
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
};

// main() of a benchmark whose report ends with its ratios.
inline int RunWithRatio(int argc, char** argv, RatioReporter reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace qb::bench
