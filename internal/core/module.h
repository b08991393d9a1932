#pragma once

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"

namespace qb::store {
class Store;
}
namespace qb::events {
class Bus;
}
namespace qb::config {
class Provider;
}

namespace qb::core {

// "ok", "degraded" or "down".
using HealthState = std::string;

inline const HealthState kHealthOK = "ok";
inline const HealthState kHealthDegraded = "degraded";
inline const HealthState kHealthDown = "down";

struct HealthStatus {
  HealthState State;
  std::string Message;
};

// What every module receives at Init.
struct ModuleDeps {
  std::shared_ptr<store::Store> Store;
  std::shared_ptr<events::Bus> EventBus;
  std::shared_ptr<const config::Provider> Config;  // the module's own section
  logging::Logger Logger = logging::Discard();    // tagged with "module" = ID
  std::string DeviceID;
  std::string AppVersion;  // the build version, without the commit
  std::any UIHost;         // reserved for a user-interface host; always empty
};

// A background part of the till whose life the core drives: Init with its
// dependencies, Start its loops, Stop them (with a 10 s deadline).
class Module {
 public:
  virtual ~Module() = default;
  virtual std::vector<std::string> Dependencies() const = 0;
  virtual HealthStatus HealthCheck() = 0;
  virtual std::string ID() const = 0;
  virtual Status Init(const Context& ctx, const ModuleDeps& deps) = 0;
  virtual std::string Name() const = 0;
  // Returns once the loops run; never blocks for the module's life.
  virtual Status Start(const Context& ctx) = 0;
  // Stops the loops and waits for them; `ctx` carries the deadline.
  virtual Status Stop(const Context& ctx) = 0;
};

}  // namespace qb::core
