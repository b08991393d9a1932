#pragma once

#include "internal/base/context.h"
#include "internal/modules/checkout/void_deps.h"

namespace qb::checkout {

// Holds the void inbox's place in the module's start and stop: keeps its deps, runs nothing.
struct VoidInboxStandIn { VoidInboxDeps Deps; void Start(const Context&) {} void Stop() {} };

}  // namespace qb::checkout
