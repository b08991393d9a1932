/*
 * Reads the selected store and sends the staff GETs of the lookup screens, starting from the auth
 * module the caller passes in. Each pointer on the way is checked, so a missing one gives an empty
 * result or an error.
 */
#include "internal/ui/panels/screen_kit/lookup_request.h"

#include "internal/modules/auth/module.h"
#include "internal/modules/auth/service.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/urlx/escape.h"

namespace qb::screen_kit {

namespace {

const Error ErrNoClient = Error::Sentinel("no backend client");

std::optional<auth::StoreInfo> SelectedStore(const std::shared_ptr<auth::Module>& auth) {
  if (!auth || !auth->State()) return std::nullopt;
  return auth->State()->Store();
}

}  // namespace

std::optional<std::string> StoreSegment(const std::shared_ptr<auth::Module>& auth) {
  std::optional<auth::StoreInfo> store = SelectedStore(auth);
  if (!store) return std::nullopt;
  // Escaping keeps a slash or question mark in the ID from changing the shape of the path it is
  // put into.
  return urlx::PathSegmentEscape(store->ID);
}

std::string StoreCurrency(const std::shared_ptr<auth::Module>& auth) {
  std::optional<auth::StoreInfo> store = SelectedStore(auth);
  return store ? store->Currency : std::string();
}

Status StaffGet(const qb::Context& ctx, const std::shared_ptr<auth::Module>& auth, std::string_view path,
                const std::function<Status(const jsonx::Value&)>& out) {
  std::shared_ptr<auth::Service> service = auth ? auth->Service() : nullptr;
  // Held by shared pointer until Get returns, so the client lives through the call even if its
  // service lets go of it.
  std::shared_ptr<connect::APIClient> client = service ? service->Client() : nullptr;
  if (!client) return Fail(ErrNoClient);
  return client->Get(ctx, path, out);
}

}  // namespace qb::screen_kit
