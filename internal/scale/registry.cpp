/*
 * Maps protocol names to driver constructors under a shared mutex, and fills such a map with the
 * built-in drivers. Build looks the name up exactly as the configuration gives it, so case has to
 * be folded before.
 */
#include "internal/scale/registry.h"

#include <fmt/format.h>

#include <mutex>
#include <stdexcept>

#include "internal/scale/mock_driver.h"
#include "internal/scale/nci7800.h"

namespace qb::scale {

void Registry::Register(std::string name, Constructor constructor) {
  std::unique_lock lock(mu_);
  // Checked first because emplace would quietly keep the old entry.
  if (constructors_.contains(name)) {
    // Two drivers under one name is a programming error, never a user's.
    throw std::logic_error(fmt::format("scale: protocol \"{}\" already registered", name));
  }
  constructors_.emplace(std::move(name), std::move(constructor));
}

Result<std::shared_ptr<Driver>> Registry::Build(const Config& scale) const {
  Constructor constructor;
  {
    std::shared_lock lock(mu_);
    auto found = constructors_.find(scale.Protocol);
    if (found == constructors_.end()) {
      return Fail(ErrUnknownProtocol.Retexted(ErrUnknownProtocol.Message() + ": " + scale.Protocol));
    }
    // Copied so that it can run after the lock is released; a constructor that takes long then
    // holds up no Register.
    constructor = found->second;
  }
  return constructor(scale);
}

std::shared_ptr<Registry> NewBuiltinRegistry(clock::Clock& clock) {
  auto registry = std::make_shared<Registry>();
  registry->Register("mock", [&clock](const Config&) -> Result<std::shared_ptr<Driver>> {
    return NewMockDriver(clock);
  });
  registry->Register("nci_7800", [&clock](const Config& scale) { return NewNCI7800FromConfig(scale, clock); });
  return registry;
}

}  // namespace qb::scale
