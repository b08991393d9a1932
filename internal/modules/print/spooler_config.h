#pragma once

#include <chrono>

namespace qb::print {

// How a spooler runs; both spoolers take the same record. A value of 0 or
// less stands for its default.
struct SpoolerConfig {
  int Workers = 2;
  int MaxRetries = 20;  // attempts before a job fails
  std::chrono::milliseconds RetryBase{std::chrono::seconds(2)};
  std::chrono::milliseconds RetryCap{std::chrono::seconds(60)};
  std::chrono::milliseconds RetryTickInterval{std::chrono::seconds(5)};
};

}  // namespace qb::print
