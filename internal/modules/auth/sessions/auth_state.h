#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

#include "internal/clock/clock.h"
#include "internal/modules/analytics/facade.h"
#include "internal/modules/auth/sessions/user_info.h"

namespace qb::auth {

// Who is signed in at this till, at which store, with which credentials.
// One record for the whole process, read from every task: readers copy out
// under a shared lock, writers change under the exclusive lock and then run
// the change callback on their own task with no lock held.
class AuthState {
 public:
  // Runs after every change; it may read the state, and must cope with
  // seeing the same state twice.
  using ChangeCallback = std::function<void(AuthState& state)>;

  std::string FirebaseToken() const;
  std::string FirebaseRefreshToken() const;
  std::string FirebaseUID() const;
  std::string SessionToken() const;
  // Nothing while no expiry is set.
  std::optional<clock::SystemTime> FirebaseTokenExpiresAt() const;
  // Whether the identity token expires within `margin` from now (an expired
  // one counts); false while no expiry is set.
  bool IsFirebaseTokenExpiring(std::chrono::system_clock::duration margin) const;
  // Copies: changing them leaves the state as it is.
  std::optional<UserInfo> User() const;
  std::optional<StoreInfo> Store() const;
  bool IsAuthenticated() const;
  // The facade of the signed-in staff member; absent while nobody is signed in.
  analytics::Facade Analytics() const;
  // The device's facade.
  analytics::Facade AnalyticsRoot() const;
  // Empty unless signed in with a user and a store.
  auth::SessionIdentity SessionIdentity() const;

  void SetFirebaseSession(std::string id_token, std::string refresh_token, std::optional<clock::SystemTime> expires_at);
  void SetFirebaseToken(std::string id_token);
  void SetFirebaseUID(std::string uid);
  // Keeps the session token without signing in.
  void SetSessionToken(std::string token);
  // Signs in. Renews the staff member's analytics, reporting one
  // "login_completed", unless the same user stays at the same store and
  // organisation under the same identity.
  void SetSession(std::string token, UserInfo user, StoreInfo store);
  // Signs out: keeps only the device's facade and the change callback.
  void Clear();

  // The sign-in as a token recovery (refresh, re-mint, revocation) sees
  // and may rewrite it.
  struct Credentials {
    std::string id_token;
    std::string refresh_token;
    std::optional<clock::SystemTime> expires_at;
    std::string uid;
    std::string session_token;
    std::optional<UserInfo> user;
    std::optional<StoreInfo> store;
    bool authenticated = false;
  };
  // Returns true when it applied its change to the fields.
  using CredentialsUpdate = std::function<bool(Credentials& fields)>;
  // One consistent copy.
  Credentials Snapshot() const;
  // Runs `update` under the write lock and keeps what it wrote when it says
  // it applied (a sign-in it leaves unauthenticated loses the staff
  // facade), then notifies. False, with nothing changed, when it refused.
  bool Commit(const CredentialsUpdate& update);
  // Neither of these two notifies.
  void SetAnalytics(analytics::Facade root);
  void SetOnChange(ChangeCallback callback);

 private:
  // Whether the staff facade still stands for this sign-in (lock held).
  bool OperatorAnalyticsCurrent(const UserInfo& user, const StoreInfo& store) const;
  void Notify();

  mutable std::shared_mutex mu_;
  analytics::Facade root_analytics_;
  analytics::Facade operator_analytics_;
  std::string id_token_;
  std::string refresh_token_;
  std::optional<clock::SystemTime> id_token_expires_at_;
  std::string uid_;
  std::string session_token_;
  std::optional<UserInfo> user_;
  std::optional<StoreInfo> store_;
  bool authenticated_ = false;
  ChangeCallback on_change_;
};

inline std::shared_ptr<AuthState> NewAuthState() { return std::make_shared<AuthState>(); }

}  // namespace qb::auth
