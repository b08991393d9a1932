#include "internal/modules/checkout/module.h"

#include "internal/modules/auth/module.h"
#include "internal/modules/connect/module.h"

namespace qb::checkout {

Status Module::Init(const Context&, const core::ModuleDeps& deps) {
  auto auth = deps.Require<auth::Module>("auth");
  if (!auth) return Fail(auth.error());
  auto connect = deps.Require<connect::Module>("connect");
  if (!connect) return Fail(connect.error());
  auth_ = std::move(*auth);
  connect_ = std::move(*connect);
  return Ok();
}

}  // namespace qb::checkout
