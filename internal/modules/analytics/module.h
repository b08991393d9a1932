#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/clock/clock.h"
#include "internal/core/module.h"
#include "internal/events/bus.h"
#include "internal/modules/analytics/envelope.h"
#include "internal/modules/analytics/facade.h"
#include "internal/modules/analytics/settings.h"
#include "internal/modules/analytics/topics.h"
#include "internal/modules/analytics/transport.h"

namespace qb::analytics {

class QuarnSink;

// What the module builds its sink with; empty members mean the HTTPS client
// and a real clock.
struct ModuleOptions {
  std::shared_ptr<Transport> transport;
  std::shared_ptr<clock::Clock> clock;
};

// Product analytics: decides at Init whether analytics runs (enabled, an
// https ingest URL and a write key), then owns the sink, with its queue file
// "analytics_queue.jsonl" beside the configuration file, and the root
// facade. Disabled, it has neither and its facade is absent.
class Module final : public core::Module {
 public:
  Module(std::string version, std::string device_id, ModuleOptions options = {});

  std::vector<std::string> Dependencies() const override { return {}; }
  core::HealthStatus HealthCheck() override;
  std::string ID() const override { return "analytics"; }
  // Never fails: missing settings only turn analytics off.
  [[nodiscard]] Status Init(const Context& ctx, const core::ModuleDeps& deps) override;
  std::string Name() const override { return "Product Analytics"; }
  [[nodiscard]] Status Start(const Context& ctx) override;
  // Unsubscribes, then lets the sink send what it can while `ctx` allows.
  [[nodiscard]] Status Stop(const Context& ctx) override;

  // The root facade; absent when analytics is off.
  analytics::Facade Facade() const { return facade_; }

 private:
  // Whether capture can run with these settings; says why not in the log.
  bool Usable(const Settings& settings) const;

  logging::Logger logger_ = logging::Discard();
  std::string version_;
  std::string device_id_;
  ModuleOptions options_;
  bool enabled_ = false;
  std::shared_ptr<QuarnSink> sink_;
  analytics::Facade facade_;
  events::UnsubscribeFunc unsubscribe_;
};

std::shared_ptr<Module> NewModule(std::string version, std::string device_id, ModuleOptions options = {});

}  // namespace qb::analytics
