#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "internal/core/module.h"

// Crash reporting: sets up the process-wide crash-reporting client when a
// DSN is configured, forwards the default logger's error records to it, and
// flushes it at stop.
namespace qb::telemetry {

class Module : public core::Module {
 public:
  Module(std::string version, std::string device_id);

  std::vector<std::string> Dependencies() const override { return {}; }
  core::HealthStatus HealthCheck() override;
  std::string ID() const override { return "telemetry"; }
  // Reads "dsn", "environment" and "sample_rate" of its section. Never
  // fails: without a DSN, or with one that cannot be used, the module logs
  // and stays disabled. Enabled, it installs the client as the process-wide
  // reporter, wraps the process-wide default logger's handler so that its
  // error records are reported, and installs the terminate handler; none of
  // these is undone by Stop, so that errors during the rest of shutdown are
  // still reported.
  [[nodiscard]] Status Init(const Context& ctx, const core::ModuleDeps& deps) override;
  std::string Name() const override { return "Crash Reporting"; }
  [[nodiscard]] Status Start(const Context& ctx) override;
  // Flushes pending reports for up to 5 s (less when `ctx` ends sooner).
  [[nodiscard]] Status Stop(const Context& ctx) override;

 private:
  logging::Logger logger_ = logging::Discard();
  std::atomic<bool> enabled_ = false;
  std::string version_;
  std::string device_id_;
};

std::shared_ptr<Module> NewModule(std::string version, std::string device_id);

}  // namespace qb::telemetry
