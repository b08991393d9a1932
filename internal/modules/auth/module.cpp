#include "internal/modules/auth/module.h"

#include "internal/modules/analytics/module.h"
#include "internal/modules/connect/module.h"

namespace qb::auth {

Status Module::Init(const Context&, const core::ModuleDeps& deps) {
  auto analytics = deps.Require<analytics::Module>("analytics");
  if (!analytics) return Fail(analytics.error());
  auto connect = deps.Require<connect::Module>("connect");
  if (!connect) return Fail(connect.error());
  analytics_ = std::move(*analytics);
  connect_ = std::move(*connect);
  return Ok();
}

}  // namespace qb::auth
