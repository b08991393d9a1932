#pragma once

#include <memory>
#include <vector>

#include "internal/base/error.h"
#include "internal/core/module.h"

namespace qb::core {

// The start order of the modules: every module after its dependencies.
// Kahn's algorithm with a first-in-first-out queue: the modules without
// dependencies start in byte order of their IDs; each module taken from the
// front releases its dependents, in byte order, to the back of the queue.
// The queue itself is never re-sorted, so a module released later starts
// after everything already queued, whatever its ID.
[[nodiscard]] Result<std::vector<std::shared_ptr<Module>>> TopoSort(const std::vector<std::shared_ptr<Module>>& modules);

}  // namespace qb::core
