/*
 * Wires app-payment recovery, the customer-facing brand and payment notices to what the module
 * already holds: its database, sign-in state, settings and event bus. Saving, loading, clearing
 * and completing a payment each go through a recovery store built for that one call, so they read
 * the cart and sign-in as they are then. Loading and completing also pass on whether an
 * app-payment service exists at that moment.
 */
#include "internal/modules/checkout/module.h"

#include "internal/modules/auth/module.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/module_services.h"
#include "internal/store/store.h"

namespace qb::checkout {

PosPayRecoveryStore Module::posPayRecovery() const {
  const auto built = services();
  // Until services are built the store gets a null cart, and without an auth module a null sign-in
  // state.
  return PosPayRecoveryStore(db_, auth_ ? auth_->State() : nullptr, built ? built->activeCart : nullptr);
}

Status Module::SavePosPay(const Context& ctx, const PosPayRecovery& record) const {
  return posPayRecovery().Save(ctx, record);
}

Result<std::optional<PosPayRecovery>> Module::LoadPosPay(const Context& ctx) const {
  return posPayRecovery().Load(ctx, PosPay() != nullptr);
}

Status Module::ClearPosPay(const Context& ctx, std::string_view store_id, std::string_view actor_id) const {
  return posPayRecovery().Clear(ctx, store_id, actor_id);
}

Status Module::CompletePosPay(const Context& ctx, std::string_view store_id, std::string_view actor_id) const {
  return posPayRecovery().Complete(ctx, PosPay() != nullptr, store_id, actor_id);
}

std::string Module::PosPayActorID() const { return checkout::PosPayActorID(auth_ ? auth_->State().get() : nullptr); }

CustomerBrandInfo Module::CustomerBrand() const {
  return checkout::CustomerBrand(posPaySettings_, auth_ ? auth_->State()->Store() : std::nullopt);
}

events::UnsubscribeFunc Module::WatchPosPay(std::string session_id, PosPayRevisionCallback callback) const {
  return checkout::WatchPosPay(bus_, std::move(session_id), std::move(callback));
}

}  // namespace qb::checkout
