#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace qb::bench {

// The console report, and after it the ratio of two benchmarks' real times
// from the same run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::string numerator, std::string denominator, std::string label)
      : numerator_(std::move(numerator)), denominator_(std::move(denominator)), label_(std::move(label)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto top = times_.find(numerator_);
    const auto bottom = times_.find(denominator_);
    if (top != times_.end() && bottom != times_.end() && bottom->second > 0) {
      std::printf("%s: %.2f\n", label_.c_str(), top->second / bottom->second);
    }
  }

 private:
  std::string numerator_;
  std::string denominator_;
  std::string label_;
  std::map<std::string, double> times_;
};

// main() of a benchmark whose report ends with one ratio.
inline int RunWithRatio(int argc, char** argv, RatioReporter reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace qb::bench
