#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/events/bus.h"
#include "internal/httpx/client.h"
#include "internal/logging/logger.h"
#include "internal/modules/auth/identifiers/login_identifier.h"
#include "internal/modules/auth/identity/identity_http.h"
#include "internal/modules/auth/sessions/auth_state.h"

namespace qb::connect {
class APIClient;
}

namespace qb::auth {

class RecentEmailsRepo;

struct ServiceDeps {
  std::shared_ptr<connect::APIClient> Client;
  std::shared_ptr<AuthState> State;
  std::shared_ptr<RecentEmailsRepo> RecentEmails;  // may be absent
  std::shared_ptr<events::Bus> Bus;
  logging::Logger Logger = logging::Discard();
  std::string WebAPIKey;  // empty: code sign-in fails before anything is sent
  IdentityEndpoints Endpoints;
  std::shared_ptr<httpx::Client> IdentityHttp;  // a client of its own when absent
  std::shared_ptr<clock::Clock> Clock;          // the real clock when absent
};

// Staff sign-in with a one-time code sent by e-mail or text message: the
// code's custom token becomes an identity-provider session, which opens a
// staff session on the backend. Keeps the identity token fresh, re-mints the
// staff session when the backend asks, and ends the sign-in on sign-out or
// revocation. What it learns goes into the AuthState and the REST client;
// what happens is announced on the bus.
class Service {
 public:
  explicit Service(ServiceDeps deps);

  [[nodiscard]] Status RequestCode(const Context& ctx, const LoginIdentifier& identifier);
  // Signs in at the identity provider; opening the staff session is best
  // effort here (CreateSession or a later re-mint opens it).
  [[nodiscard]] Status VerifyCode(const Context& ctx, const LoginIdentifier& identifier, std::string_view code);
  [[nodiscard]] Status EnsureSession(const Context& ctx);
  // Finishes the sign-in at the chosen store and announces it.
  [[nodiscard]] Status CreateSession(const Context& ctx, const std::string& store_id, const std::string& store_name,
                                     const std::string& currency, UserInfo user,
                                     const std::vector<std::string>& organization_ids = {});

  // The REST client's callbacks.
  [[nodiscard]] Status RecreateSession(const Context& ctx);
  // Acts only when the identity token expires within 30 s; one at a time.
  [[nodiscard]] Status RefreshFirebaseToken(const Context& ctx);
  void HandleSessionRevoked(const Context& ctx);

  void SignOut(const Context& ctx);
  const std::shared_ptr<connect::APIClient>& Client() const { return client_; }
  // Empty restores the default.
  void SetSecureTokenURL(std::string url);

 private:
  struct FirebaseSession {
    std::string id_token;
    std::string refresh_token;
    clock::SystemTime expires_at;
    std::string uid;
  };

  Result<FirebaseSession> ExchangeCustomToken(const Context& ctx, const std::string& custom_token);
  Result<std::string> RefreshTokenFor(const Context& ctx) const;
  // POSTs the staff-session create request; the new session token.
  Result<std::string> OpenStaffSession(const Context& ctx);
  Status RefreshWith(const Context& ctx, const std::string& refresh_token);
  void RevokeLocally(const Context& ctx, std::string_view reason);
  void PublishSignedOut(const Context& ctx, bool revoked);
  // Publishing never waits: a full queue drops the event, and the change stands.
  void LogIfDropped(const Status& published) const;
  // Whether the context's staff scope (if any) still names this sign-in.
  static bool ScopeMatches(const Context& ctx, const AuthState::Credentials& fields);
  LoginIdentifier LastIdentifier() const;
  std::string SecureTokenURL() const;

  std::shared_ptr<connect::APIClient> client_;
  std::shared_ptr<AuthState> state_;
  std::shared_ptr<RecentEmailsRepo> recent_emails_;
  std::shared_ptr<events::Bus> bus_;
  logging::Logger logger_;
  const std::string web_api_key_;
  const IdentityEndpoints endpoints_;
  std::shared_ptr<httpx::Client> identity_http_;
  std::shared_ptr<clock::Clock> clock_;

  mutable std::mutex mu_;  // guards the next two
  LoginIdentifier last_identifier_;
  std::string secure_token_url_;
  std::mutex refresh_mu_;
};

}  // namespace qb::auth
