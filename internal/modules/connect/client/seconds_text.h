#pragma once

#include <chrono>
#include <string>

namespace qb::connect {

// A duration in log records: whole seconds with "s" ("300s").
inline std::string SecondsText(std::chrono::nanoseconds duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + "s";
}

}  // namespace qb::connect
