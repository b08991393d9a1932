/*
 * Finds a declared, already initialised module for ModuleDeps::Require, and words the refusal when
 * there is none to give.
 */
#include "internal/core/module.h"

#include <algorithm>

#include <fmt/format.h>

namespace qb::core {

Result<std::shared_ptr<Module>> ModuleDeps::RequireModule(std::string_view id) const {
  if (std::find(Declared.begin(), Declared.end(), id) == Declared.end()) {
    return Fail(RequireRefusal(id, " without declaring it"));
  }
  if (Initialised) {
    if (auto found = Initialised->find(id); found != Initialised->end()) {
      // An entry whose module has been destroyed fails to lock and is refused like one not yet
      // initialised.
      if (auto module = found->second.lock()) return module;
    }
  }
  return Fail(RequireRefusal(id, " before it is initialised"));
}

std::string ModuleDeps::RequireRefusal(std::string_view id, std::string_view reason) const {
  return fmt::format("module \"{}\" requires module \"{}\"{}", ModuleID, id, reason);
}

}  // namespace qb::core
