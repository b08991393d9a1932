#pragma once

#include <memory>

#include "internal/core/idle_module.h"

namespace qb::connect {

// Placeholder for the cloud-link module until the cloud link is built.
class Module final : public core::IdleModule {
 public:
  Module() : IdleModule("connect", "Cloud Connect", {}) {}
};

inline std::shared_ptr<Module> NewModule() { return std::make_shared<Module>(); }

}  // namespace qb::connect
