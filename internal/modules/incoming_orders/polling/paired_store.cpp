/*
 * Reads the store ID from the till's stored credentials at each call, so callers see a new pairing
 * without being rebuilt.
 */
#include "internal/modules/incoming_orders/polling/paired_store.h"

#include "internal/modules/connect/client/auth_store.h"

namespace qb::incoming_orders {

Result<std::string> pairedStoreID(const Context& ctx, connect::AuthStore& auth) {
  Result<connect::AuthCredentials> credentials = auth.Load(ctx);
  if (!credentials) return Fail(credentials.error());
  if (credentials->StoreID.empty()) return Fail(connect::ErrDeviceNotPaired);
  return credentials->StoreID;
}

}  // namespace qb::incoming_orders
