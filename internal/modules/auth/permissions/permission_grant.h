#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/jsonx/value.h"

namespace qb::auth {

// What a staff member may do in a store: the permission codes of each domain
// the backend grants. A domain may be present with no codes.
using PermissionGrant = std::map<std::string, std::set<std::string, std::less<>>, std::less<>>;

// What stands in when the backend cannot be asked: checkout and tools mode,
// the order, inventory, customer and cash-management basics; no void
// approval and no finance domain.
const PermissionGrant& KioskDefaultPermissions();

// The codes of each domain of a permissions reply
// ({"permissions": {"<domain>": [{"code": ...}, ...]}}).
[[nodiscard]] Result<PermissionGrant> PermissionsFromReply(const jsonx::Value& reply);

}  // namespace qb::auth
