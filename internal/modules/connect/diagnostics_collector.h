#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/clock/clock.h"
#include "internal/config/keys.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/endpoints/diagnostics.h"
#include "internal/modules/connect/local_ip.h"
#include "internal/store/store.h"

namespace qb::config {
class Provider;
}

namespace qb::connect {

// The till's peripherals as the shell sees them. Called from background
// tasks, so it must be safe to call from any thread.
using PeripheralsFunc = std::function<std::vector<Peripheral>()>;

// When this program started, by the wall clock; read once when it is loaded.
clock::SystemTime ProcessStartTime();

// Everything the collector may be given; what is left out takes its default.
struct DiagnosticsOptions {
  std::shared_ptr<store::Store> store{};                  // none: no pending counts
  std::optional<logging::Logger> logger{};                // none: the process default logger
  PeripheralsFunc peripherals{};                          // none: an empty list
  std::function<std::string()> os_version{};              // none: the system version, read once
  std::function<std::string(const Context&)> local_ip{};  // none: DetectLocalIP with local_ip_probe
  std::shared_ptr<const clock::Clock> clock{};            // none: the system wall clock
  std::chrono::milliseconds budget{0};                    // 0 or less: 2 s
  std::string local_ip_probe = config::TextOf(config::DefaultOf("connect.local_ip_probe"));

  // `local_ip_probe` from the `connect` section's "local_ip_probe", when set.
  void ApplyConfig(const config::Provider& section);
};

// Builds the health record every heartbeat carries, within a time budget: the
// slow parts (system files, peripherals, the database) are gathered on a
// short-lived task of their own, and when that task is late the record holds
// only what is known without it. A late task is left behind and delivers into
// a slot nobody reads.
class DiagnosticsCollector {
 public:
  explicit DiagnosticsCollector(DiagnosticsOptions options);
  DiagnosticsCollector(const DiagnosticsCollector&) = delete;
  DiagnosticsCollector& operator=(const DiagnosticsCollector&) = delete;

  // Returns within the budget (and as soon as `ctx` ends) and never fails:
  // what cannot be read is left out.
  Diagnostics Collect(const Context& ctx) const;

  // Replaces the peripherals function; collections already running keep the
  // one they took.
  void SetPeripheralsFunc(PeripheralsFunc peripherals);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;  // shared with the collection tasks
};

}  // namespace qb::connect
