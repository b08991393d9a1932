#pragma once

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "internal/clock/clock.h"
#include "internal/scale/driver.h"

namespace qb::scale {

// Protocol names to the constructors of their drivers. Filled at start-up,
// read afterwards from any task.
class Registry {
 public:
  // A name registered twice is a programming error: the program stops with
  // "scale: protocol \"<name>\" already registered".
  void Register(std::string name, Constructor constructor);
  // The driver of the configuration's protocol; for a name not registered,
  // ErrUnknownProtocol followed by ": " and the name.
  Result<std::shared_ptr<Driver>> Build(const Config& scale) const;

 private:
  mutable std::shared_mutex mu_;
  std::map<std::string, Constructor, std::less<>> constructors_;
};

// "mock" (MockDriver, whatever the configuration) and "nci_7800"
// (NewNCI7800FromConfig). The clock must outlive the registry and its drivers.
std::shared_ptr<Registry> NewBuiltinRegistry(clock::Clock& clock);

}  // namespace qb::scale
