#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

namespace qb::bench {

// The floor of a text search: std::string::find of the query over names
// that are lower-cased already, counting the hits.
inline void PlainFindLoop(benchmark::State& state, const std::vector<std::string>& lowerNames,
                          std::string_view query) {
  for (auto _ : state) {
    int matches = 0;
    for (const std::string& name : lowerNames) matches += name.find(query) != std::string::npos;
    benchmark::DoNotOptimize(matches);
  }
}

}  // namespace qb::bench
