/*
 * Supplies the two sources of a grant: a fixed kiosk default and the parse of a backend reply. The
 * parse is all or nothing: a value of the wrong kind fails the whole reply, while null or missing
 * parts simply add nothing. For instance {"permissions": {"core": [{"code": "view"}, null]}}
 * yields core with the single code "view".
 */
#include "internal/modules/auth/permissions/permission_grant.h"

#include "internal/modules/auth/backend/json_kind_error.h"

namespace qb::auth {
const PermissionGrant& KioskDefaultPermissions() {
  // Built on the first call and shared by reference from then on; C++ makes that first
  // initialisation thread-safe.
  static const PermissionGrant kDefaults{
      {"core", {"kiosk_user", "ostrel_user", "metadata", "view", "list"}},
      {"order", {"list", "create", "view", "metadata"}},
      {"inventory", {"list", "view", "metadata"}},
      {"customer", {"list", "create", "view", "metadata"}},
      {"cash_management", {"list", "create", "view", "metadata", "view_own_shifts", "perform_spot_check"}},
  };
  return kDefaults;
}

Result<PermissionGrant> PermissionsFromReply(const jsonx::Value& root) {
  if (root.GetKind() != jsonx::Kind::kObject) return Fail(KindError(root, "an object"));
  PermissionGrant grant;
  const jsonx::Value* domains = root.Find("permissions");
  if (domains == nullptr || domains->IsNull()) return grant;
  if (domains->GetKind() != jsonx::Kind::kObject) return FailWrap(KindError(*domains, "an object"), "permissions");
  for (const jsonx::Member& domain : domains->Members()) {
    // A repeated domain counts as the backend's decoder reads it: the last one.
    auto& codes = grant[domain.key];
    codes.clear();
    // The lookup above has already created the entry, so a null domain still counts as granted,
    // with no codes.
    if (domain.value.IsNull()) continue;
    if (domain.value.GetKind() != jsonx::Kind::kArray) return FailWrap(KindError(domain.value, "an array"), domain.key);
    for (const jsonx::Value& item : domain.value.Items()) {
      if (item.IsNull()) continue;
      if (item.GetKind() != jsonx::Kind::kObject) return FailWrap(KindError(item, "an object"), domain.key);
      const jsonx::Value* code = item.Find("code");
      if (code == nullptr || code->IsNull()) continue;
      auto text = code->AsText();
      if (!text) return FailWrap(text.error(), domain.key + ": code");
      // A set, so a code listed twice is kept once.
      codes.emplace(*text);
    }
  }
  return grant;
}

}  // namespace qb::auth
