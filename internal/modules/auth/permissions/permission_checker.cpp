/*
 * Holds the permissions of the signed-in staff member for one store and answers questions about
 * them. Refresh fetches a grant and replaces the old one whole; a refusal installs an empty grant,
 * and other failures install the kiosk defaults so that work can go on. Readers share a lock that
 * is taken exclusively just for the swap, so no lock is held during the request.
 */
#include "internal/modules/auth/permissions/permission_checker.h"

#include <mutex>
#include <utility>

#include "internal/modules/auth/backend/backend_get.h"
#include "internal/modules/connect/client/api_error.h"
#include "internal/urlx/escape.h"

namespace qb::auth {
namespace {

// A failure that carries no API reply is not a refusal, and so leads to the defaults.
bool RefusesTheStaffMember(const Error& error) {
  const connect::APIError* reply = connect::AsAPIError(error);
  return reply != nullptr && (reply->StatusCode == 401 || reply->StatusCode == 403);
}

std::string JoinedNames(const PermissionGrant& grant) {
  std::string names;
  for (const auto& [domain, codes] : grant) {
    if (!names.empty()) names += ",";
    names += domain;
  }
  return names;
}

}  // namespace

PermissionChecker::PermissionChecker(connect::APIClient& client, logging::Logger logger)
    : client_(client), logger_(std::move(logger)) {}

Status PermissionChecker::Refresh(const Context& ctx, std::string_view store_id) {
  // Escaping keeps a store id that contains a slash within its own path segment.
  auto grant = GetRecord(ctx, client_, "/v1/api/users/permissions/" + urlx::PathSegmentEscape(store_id) + "/",
                         PermissionsFromReply);
  if (!grant) {
    if (RefusesTheStaffMember(grant.error())) {
      logger_.Warn("permissions refused, granting nothing", {{"store_id", store_id}, {"error", grant.error()}});
      Install({}, std::string(store_id));
    } else {
      logger_.Warn("permissions endpoint failed, falling back to kiosk defaults",
                   {{"store_id", store_id}, {"error", grant.error()}});
      Install(KioskDefaultPermissions(), std::string(store_id));
    }
    // A fallback is a usable outcome, so callers see success either way and learn of the failure
    // from the log alone.
    return Ok();
  }
  // Count and names are taken now because the grant is moved away below.
  const std::size_t domains = grant->size();
  const std::string names = JoinedNames(*grant);
  Install(std::move(*grant), std::string(store_id));
  const CoreModes modes = Modes();
  logger_.Info("permissions refreshed", {{"store_id", store_id},
                                         {"domains", domains},
                                         {"domain_names", names},
                                         {"core.kiosk_user", modes.kiosk_user},
                                         {"core.ostrel_user", modes.ostrel_user}});
  return Ok();
}

// Grant and store id change under one lock, so they are never stored as a mismatched pair.
void PermissionChecker::Install(PermissionGrant grant, std::string store_id) {
  std::unique_lock lock(mu_);
  permissions_ = std::move(grant);
  store_id_ = std::move(store_id);
}

bool PermissionChecker::Can(std::string_view domain, std::string_view code) const {
  std::shared_lock lock(mu_);
  auto found = permissions_.find(domain);
  return found != permissions_.end() && found->second.contains(code);
}

bool PermissionChecker::HasDomain(std::string_view domain) const {
  std::shared_lock lock(mu_);
  return permissions_.contains(domain);
}

// Reads both flags under one lock, so they come from the same grant even while a refresh is under
// way.
PermissionChecker::CoreModes PermissionChecker::Modes() const {
  std::shared_lock lock(mu_);
  auto core = permissions_.find("core");
  if (core == permissions_.end()) return {};
  return {core->second.contains("kiosk_user"), core->second.contains("ostrel_user")};
}

// With `kiosk_user` alone, checkout is open and tools are closed; `ostrel_user` alone gives the
// reverse. With both codes or neither, both modes are open.
bool PermissionChecker::CanAccessCheckoutMode() const {
  const CoreModes modes = Modes();
  return modes.kiosk_user || !modes.ostrel_user;
}

bool PermissionChecker::CanAccessToolsMode() const {
  const CoreModes modes = Modes();
  return modes.ostrel_user || !modes.kiosk_user;
}

std::string PermissionChecker::StoreID() const {
  std::shared_lock lock(mu_);
  return store_id_;
}

void PermissionChecker::Clear() { Install({}, {}); }

}  // namespace qb::auth
