/*
 * Guards the tokens, uid, user, store and two analytics facades with one mutex, so fields changed
 * together are also seen together. Setters that notify close their lock scope before calling
 * Notify, which takes the lock again. A staff facade needs SetAnalytics and SetFirebaseUID to come
 * before SetSession, because it is derived from the stored root facade and uid. Snapshot and
 * Commit handle the credentials as a whole.
 */
#include "internal/modules/auth/sessions/auth_state.h"

#include <mutex>
#include <utility>

namespace qb::auth {

std::string AuthState::FirebaseToken() const {
  std::shared_lock lock(mu_);
  return id_token_;
}

std::string AuthState::FirebaseRefreshToken() const {
  std::shared_lock lock(mu_);
  return refresh_token_;
}

std::string AuthState::FirebaseUID() const {
  std::shared_lock lock(mu_);
  return uid_;
}

std::string AuthState::SessionToken() const {
  std::shared_lock lock(mu_);
  return session_token_;
}

std::optional<clock::SystemTime> AuthState::FirebaseTokenExpiresAt() const {
  std::shared_lock lock(mu_);
  return id_token_expires_at_;
}

// Works on the copy the getter returns and takes no lock here, as the getter locks mu_ itself.
// With an expiry one hour away, a margin of 5 minutes gives false and one of 2 hours gives true.
bool AuthState::IsFirebaseTokenExpiring(std::chrono::system_clock::duration margin) const {
  const auto expires_at = FirebaseTokenExpiresAt();
  return expires_at && std::chrono::system_clock::now() + margin > *expires_at;
}

std::optional<UserInfo> AuthState::User() const {
  std::shared_lock lock(mu_);
  return user_;
}

std::optional<StoreInfo> AuthState::Store() const {
  std::shared_lock lock(mu_);
  return store_;
}

bool AuthState::IsAuthenticated() const {
  std::shared_lock lock(mu_);
  return authenticated_;
}

analytics::Facade AuthState::Analytics() const {
  std::shared_lock lock(mu_);
  return operator_analytics_;
}

analytics::Facade AuthState::AnalyticsRoot() const {
  std::shared_lock lock(mu_);
  return root_analytics_;
}

SessionIdentity AuthState::SessionIdentity() const {
  std::shared_lock lock(mu_);
  // One lock covers all the parts: separate calls to User, Store and SessionToken could mix two
  // sign-ins.
  if (!authenticated_ || !user_ || !store_) return {};
  return {user_->ID, store_->ID, session_token_};
}

void AuthState::SetFirebaseSession(std::string id_token, std::string refresh_token,
                                   std::optional<clock::SystemTime> expires_at) {
  {
    std::unique_lock lock(mu_);
    id_token_ = std::move(id_token);
    refresh_token_ = std::move(refresh_token);
    id_token_expires_at_ = expires_at;
  }
  Notify();
}

void AuthState::SetFirebaseToken(std::string id_token) {
  {
    std::unique_lock lock(mu_);
    id_token_ = std::move(id_token);
  }
  Notify();
}

void AuthState::SetFirebaseUID(std::string uid) {
  {
    std::unique_lock lock(mu_);
    uid_ = std::move(uid);
  }
  Notify();
}

void AuthState::SetSessionToken(std::string token) {
  {
    std::unique_lock lock(mu_);
    session_token_ = std::move(token);
  }
  Notify();
}

// Takes no lock, since SetSession calls it while holding mu_ exclusively. The facade's uid is
// compared with uid_ because SetFirebaseUID may have changed the identity since the facade was
// made.
bool AuthState::OperatorAnalyticsCurrent(const UserInfo& user, const StoreInfo& store) const {
  return operator_analytics_ && operator_analytics_.Attribution().UserID == uid_ && authenticated_ && user_ &&
         store_ && user.ID == user_->ID && store.ID == store_->ID && store.OrganizationID == store_->OrganizationID;
}

void AuthState::SetSession(std::string token, UserInfo user, StoreInfo store) {
  {
    std::unique_lock lock(mu_);
    // Has to run before the fields below are overwritten: it compares the new user and store with
    // the old ones, and store is moved from further down.
    if (!OperatorAnalyticsCurrent(user, store)) {
      operator_analytics_ = root_analytics_.ForOperator(uid_, store.ID, store.OrganizationID);
      operator_analytics_.Track("login_completed", {{"app", std::string("kiosk")}, {"device_type", std::string("desktop")}});
    }
    session_token_ = std::move(token);
    user_ = std::move(user);
    store_ = std::move(store);
    authenticated_ = true;
  }
  Notify();
}

void AuthState::Clear() {
  {
    std::unique_lock lock(mu_);
    operator_analytics_ = {};
    id_token_.clear();
    refresh_token_.clear();
    id_token_expires_at_.reset();
    uid_.clear();
    session_token_.clear();
    user_.reset();
    store_.reset();
    authenticated_ = false;
  }
  Notify();
}

AuthState::Credentials AuthState::Snapshot() const {
  std::shared_lock lock(mu_);
  return {id_token_, refresh_token_, id_token_expires_at_, uid_, session_token_, user_, store_, authenticated_};
}

bool AuthState::Commit(const CredentialsUpdate& update) {
  {
    std::unique_lock lock(mu_);
    // The update works on a copy, so a refusal or an exception leaves the stored fields untouched.
    // It must not call back into this object, whose lock is held.
    Credentials fields{id_token_, refresh_token_, id_token_expires_at_, uid_, session_token_, user_, store_, authenticated_};
    if (!update(fields)) return false;
    id_token_ = std::move(fields.id_token);
    refresh_token_ = std::move(fields.refresh_token);
    id_token_expires_at_ = fields.expires_at;
    uid_ = std::move(fields.uid);
    session_token_ = std::move(fields.session_token);
    user_ = std::move(fields.user);
    store_ = std::move(fields.store);
    authenticated_ = fields.authenticated;
    if (!authenticated_) operator_analytics_ = {};
  }
  Notify();
  return true;
}

void AuthState::SetAnalytics(analytics::Facade root) {
  std::unique_lock lock(mu_);
  root_analytics_ = std::move(root);
}

void AuthState::SetOnChange(ChangeCallback callback) {
  std::unique_lock lock(mu_);
  on_change_ = std::move(callback);
}

void AuthState::Notify() {
  ChangeCallback callback;
  {
    // Copied out under the lock so that the callback can use this object, and so that SetOnChange
    // on another thread cannot replace it in mid-call.
    std::shared_lock lock(mu_);
    callback = on_change_;
  }
  if (callback) callback(*this);
}

}  // namespace qb::auth
