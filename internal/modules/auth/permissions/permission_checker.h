#pragma once

#include <shared_mutex>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/auth/permissions/permission_grant.h"

namespace qb::connect {
class APIClient;
}

namespace qb::auth {

// What the signed-in staff member may do in the selected store. Loaded at
// sign-in, emptied at sign-out; read from any task.
class PermissionChecker {
 public:
  // The client must outlive the checker.
  PermissionChecker(connect::APIClient& client, logging::Logger logger);

  // Loads the store's grant. A refusal of the staff member (401, 403) grants
  // nothing; any other failure installs the kiosk defaults, so a till that
  // cannot reach the backend still sells. Never fails.
  [[nodiscard]] Status Refresh(const Context& ctx, std::string_view store_id);

  bool Can(std::string_view domain, std::string_view code) const;
  // Whether the domain is granted, even with no codes.
  bool HasDomain(std::string_view domain) const;
  // A mode is shut only when "core" grants the other mode alone.
  bool CanAccessCheckoutMode() const;
  bool CanAccessToolsMode() const;
  // The store the grant was loaded for.
  std::string StoreID() const;
  void Clear();

 private:
  struct CoreModes {
    bool kiosk_user = false;
    bool ostrel_user = false;
  };

  void Install(PermissionGrant grant, std::string store_id);
  CoreModes Modes() const;

  connect::APIClient& client_;
  logging::Logger logger_;
  mutable std::shared_mutex mu_;
  PermissionGrant permissions_;
  std::string store_id_;
};

}  // namespace qb::auth
