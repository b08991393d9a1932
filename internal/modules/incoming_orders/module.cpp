#include "internal/modules/incoming_orders/module.h"

#include "internal/modules/connect/module.h"

namespace qb::incoming_orders {

Status Module::Init(const Context&, const core::ModuleDeps& deps) {
  auto connect = deps.Require<connect::Module>("connect");
  if (!connect) return Fail(connect.error());
  connect_ = std::move(*connect);
  return Ok();
}

}  // namespace qb::incoming_orders
