#pragma once

#include <any>
#include <map>
#include <memory>
#include <string>
#include <string_view>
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

class Module;

// The modules initialised so far, by ID. Weak, so that a module keeping its
// deps does not keep the others alive; the core owns them all.
using ModuleIndex = std::map<std::string, std::weak_ptr<Module>, std::less<>>;

// What every module receives at Init.
struct ModuleDeps {
  std::shared_ptr<store::Store> Store;
  std::shared_ptr<events::Bus> EventBus;
  std::shared_ptr<const config::Provider> Config;  // the module's own section
  std::string ConfigFile;                          // the path of the configuration file
  logging::Logger Logger = logging::Discard();    // tagged with "module" = ID
  std::string DeviceID;
  std::string AppVersion;  // the build version, without the commit
  std::any UIHost;         // reserved for a user-interface host; always empty

  // Who receives these, what it declares, and the modules initialised before
  // it: the source of Require.
  std::string ModuleID;
  std::vector<std::string> Declared;
  std::shared_ptr<const ModuleIndex> Initialised;

  // The initialised module `id` as a T. Refused unless the receiving module
  // declares `id` among its dependencies, so that the start order always
  // has the other module ready first.
  template <typename T>
  [[nodiscard]] Result<std::shared_ptr<T>> Require(std::string_view id) const {
    auto found = RequireModule(id);
    if (!found) return std::unexpected(found.error());
    auto typed = std::dynamic_pointer_cast<T>(*found);
    if (!typed) return Fail(RequireRefusal(id, ", which is of another type"));
    return typed;
  }

 private:
  [[nodiscard]] Result<std::shared_ptr<Module>> RequireModule(std::string_view id) const;
  std::string RequireRefusal(std::string_view id, std::string_view reason) const;
};

// A background part of the till whose life the core drives: Init with its
// dependencies, Start its loops, Stop them (with a 10 s deadline).
class Module {
 public:
  virtual ~Module() = default;
  virtual std::vector<std::string> Dependencies() const = 0;
  virtual HealthStatus HealthCheck() = 0;
  virtual std::string ID() const = 0;
  [[nodiscard]] virtual Status Init(const Context& ctx, const ModuleDeps& deps) = 0;
  virtual std::string Name() const = 0;
  // Returns once the loops run; never blocks for the module's life.
  [[nodiscard]] virtual Status Start(const Context& ctx) = 0;
  // Stops the loops and waits for them; `ctx` carries the deadline.
  [[nodiscard]] virtual Status Stop(const Context& ctx) = 0;
};

}  // namespace qb::core
