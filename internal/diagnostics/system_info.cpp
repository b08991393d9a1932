/*
 * Builds the labelled text lines of a system report: build facts fixed at compile time, then
 * uptime, a local timestamp and the processor count worked out on the call. The caller passes in
 * both clock readings, so uptime and timestamp rest on the same `now`.
 */
#include "internal/diagnostics/system_info.h"

#include <thread>

#include <fmt/format.h>

#include "internal/base/build_platform.h"
#include "internal/storetime/zone.h"

namespace qb::diagnostics {
namespace {

#if defined(__clang__)
constexpr std::string_view kCompiler = __VERSION__;
#else
constexpr std::string_view kCompiler = "GCC " __VERSION__;
#endif

}  // namespace

std::string FormatUptime(std::chrono::seconds span) {
  long long total = span.count();
  std::string sign;
  // The sign comes off first so the remainders below stay non-negative: -65 becomes 65 and prints
  // as -1m5s.
  if (total < 0) {
    sign = "-";
    total = -total;
  }
  const long long hours = total / 3600;
  const long long minutes = total % 3600 / 60;
  const long long seconds = total % 60;
  // Zero units after a non-zero one stay: 3600 gives 1h0m0s. Hours do not roll into days, so 90061
  // gives 25h1m1s.
  if (hours > 0) return fmt::format("{}{}h{}m{}s", sign, hours, minutes, seconds);
  if (minutes > 0) return fmt::format("{}{}m{}s", sign, minutes, seconds);
  return fmt::format("{}{}s", sign, seconds);
}

std::vector<std::string> SystemInfoLines(std::string_view version, SystemTime start, SystemTime now) {
  // duration_cast cuts toward zero: a partial second never counts.
  const auto uptime = std::chrono::duration_cast<std::chrono::seconds>(now - start);
  return {
      fmt::format("Version: {}", version),
      fmt::format("OS: {}/{}", kBuildOS, kBuildArch),
      fmt::format("Runtime: {}, C++ {}", kCompiler, __cplusplus),
      fmt::format("Uptime: {}", FormatUptime(uptime)),
      fmt::format("Timestamp: {}", storetime::Time(now, storetime::Zone::Local()).RFC3339()),
      fmt::format("NumCPU: {}", std::thread::hardware_concurrency()),
  };
}

}  // namespace qb::diagnostics
