/*
 * Takes a staff member from a one-time code to a store session and out again. A verified code
 * yields a custom token, Firebase exchanges that for an ID token, and the ID token allows a
 * backend session to be opened, which CreateSession ties to a store and announces on the bus. The
 * tokens are held twice, by the API client that sends them and by the shared auth state, and the
 * methods here update the two together. Ending a session clears both before the sign-out is
 * published. mu_ guards the last identifier and the secure-token URL.
 */
#include "internal/modules/auth/service.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "internal/clock/real_clock.h"
#include "internal/jsonx/value.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/auth/identity/firebase_reply.h"
#include "internal/modules/auth/identity/id_token.h"
#include "internal/modules/auth/preferences/recent_emails_repo.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/staff_scope.h"
#include "internal/modules/kiosk/topics.h"
#include "internal/timetext/timetext.h"

namespace qb::auth {
namespace {

constexpr std::string_view kSessionsPath = "/v1/api/auth/sessions/";
constexpr std::string_view kCurrentSessionPath = "/v1/api/auth/sessions/current/";

// The text member `name` of a backend reply into `target`.
connect::Output ReadText(std::string_view name, std::string& target) {
  // The returned function keeps a reference to target and a view of name, so both must outlive the
  // request. A missing or null member is no error and leaves target as it was.
  return [name, &target](const jsonx::Value& reply) -> Status {
    const jsonx::Value* member = reply.Find(name);
    if (member == nullptr || member->IsNull()) return Ok();
    auto text = member->AsText();
    if (!text) return FailWrap(text.error(), name);
    target = std::string(*text);
    return Ok();
  };
}

}  // namespace

// An HTTP client and a clock are created when none are given. RecentEmails may be null, which
// VerifyCode tests for; the client, state and bus are used without a test and must be set.
Service::Service(ServiceDeps deps)
    : client_(std::move(deps.Client)),
      state_(std::move(deps.State)),
      recent_emails_(std::move(deps.RecentEmails)),
      bus_(std::move(deps.Bus)),
      logger_(std::move(deps.Logger)),
      web_api_key_(std::move(deps.WebAPIKey)),
      endpoints_(std::move(deps.Endpoints)),
      identity_http_(deps.IdentityHttp ? std::move(deps.IdentityHttp) : httpx::NewClient()),
      clock_(deps.Clock ? std::move(deps.Clock) : std::make_shared<clock::RealClock>()) {}

void Service::SetSecureTokenURL(std::string url) {
  std::lock_guard lock(mu_);
  secure_token_url_ = std::move(url);
}

std::string Service::SecureTokenURL() const {
  std::lock_guard lock(mu_);
  // An empty override selects the configured endpoint, so SetSecureTokenURL("") goes back to it.
  return secure_token_url_.empty() ? endpoints_.token_url : secure_token_url_;
}

LoginIdentifier Service::LastIdentifier() const {
  std::lock_guard lock(mu_);
  return last_identifier_;
}

Status Service::RequestCode(const Context& ctx, const LoginIdentifier& identifier) {
  logger_.Info("requesting magic code", {{"channel", identifier.Kind}});
  {
    // Remembered before the request goes out, so it stays even when sending fails. CreateSession
    // and RecreateSession later fill in missing contact details from it. The inner block releases
    // the lock before the network call.
    std::lock_guard lock(mu_);
    last_identifier_ = identifier;
  }
  // Any kind other than phone is sent as an e-mail address.
  if (identifier.Kind == kLoginPhone) {
    return client_->PostPublic(ctx, "/v1/public/auth/magic-link/request-sms/",
                               jsonx::TextObject({{"phone_number", identifier.Value}}));
  }
  return client_->PostPublic(ctx, "/v1/public/auth/magic-link/request/",
                             jsonx::TextObject({{"email", identifier.Value}, {"platform", "brenk"}}));
}

Status Service::VerifyCode(const Context& ctx, const LoginIdentifier& identifier, std::string_view code) {
  logger_.Info("verifying magic code", {{"channel", identifier.Kind}});
  std::string custom_token;
  const bool phone = identifier.Kind == kLoginPhone;
  Status checked = client_->PostPublic(
      ctx, phone ? "/v1/public/auth/magic-link/verify-sms/" : "/v1/public/auth/magic-link/verify/",
      jsonx::TextObject({{phone ? "phone_number" : "email", identifier.Value}, {"code", code}}),
      ReadText("custom_token", custom_token));
  if (!checked) return FailWrap(checked.error(), "verify code");

  auto session = ExchangeCustomToken(ctx, custom_token);
  if (!session) return FailWrap(session.error(), "exchange firebase token");
  // State and client get the same token and expiry. This has to come before EnsureSession, which
  // refuses to run while the state has no Firebase token.
  state_->SetFirebaseSession(session->id_token, session->refresh_token, session->expires_at);
  state_->SetFirebaseUID(session->uid);
  client_->SetUserTokenWithExpiry(session->id_token, session->expires_at);

  // A failure here does not fail the verification, because CreateSession opens a session itself
  // when the state still has none.
  if (auto opened = EnsureSession(ctx); !opened) {
    logger_.Warn("failed to create session after verify; relying on reactive re-mint", {{"error", opened.error()}});
  }
  // Only e-mail addresses are remembered, and only if a repository was supplied. A failed save is
  // logged and the sign-in goes on.
  if (identifier.Kind == kLoginEmail && recent_emails_) {
    if (auto saved = recent_emails_->Touch(ctx, identifier.Value); !saved) {
      logger_.Warn("failed to save recent email", {{"error", saved.error()}});
    }
  }
  return Ok();
}

Result<Service::FirebaseSession> Service::ExchangeCustomToken(const Context& ctx, const std::string& custom_token) {
  if (web_api_key_.empty()) return Fail("firebase API key not configured");
  const std::string request = nlohmann::json{{"token", custom_token}, {"returnSecureToken", true}}.dump();
  auto response = PostToIdentityProvider(ctx, *identity_http_, endpoints_.SignInURL(), web_api_key_,
                                         "application/json", request);
  if (!response) return FailWrap(response.error(), "http request");
  // The request itself succeeded here, so an answer other than 200 has to be turned into an error
  // separately.
  if (response->status != 200) {
    return Fail(fmt::format("firebase auth error (status {}): {}", response->status, response->body));
  }
  auto reply = ReadSignInReply(response->body);
  if (!reply) return FailWrap(reply.error(), "unmarshal response");
  if (reply->id_token.empty()) return Fail("firebase returned empty ID token");
  auto uid = UIDFromIDToken(reply->id_token);
  if (!uid) return FailWrap(uid.error(), "extract uid from token");
  // The reply gives a lifetime, which becomes a point in time on this service's clock, read after
  // the response has arrived.
  const auto expires_at = ExpiryFrom(clock_->Now(), reply->expires_in);
  // Logs whether a refresh token came back, not the tokens themselves.
  logger_.Info("firebase custom token exchanged for ID token",
               {{"uid", *uid},
                {"expires_at", timetext::FormatRFC3339(expires_at)},
                {"has_refresh_token", !reply->refresh_token.empty()}});
  return FirebaseSession{reply->id_token, reply->refresh_token, expires_at, *uid};
}

// Asks the backend for a session and returns its token without storing it, because the callers
// install it in different ways.
Result<std::string> Service::OpenStaffSession(const Context& ctx) {
  std::string session_token;
  Status opened = client_->Post(
      ctx, kSessionsPath,
      jsonx::TextObject({{"app", "kiosk"}, {"device_name", "Quarn Brenk"}, {"device_type", "desktop"}}),
      ReadText("session_token", session_token));
  if (!opened) return Fail(opened.error());
  return session_token;
}

Status Service::EnsureSession(const Context& ctx) {
  // A session already held is kept, so repeated calls do not open another.
  if (!state_->SessionToken().empty()) return Ok();
  if (state_->FirebaseToken().empty()) return Fail("no firebase token — cannot create session");
  auto token = OpenStaffSession(ctx);
  if (!token) return FailWrap(token.error(), "create session");
  client_->SetSessionToken(*token);
  state_->SetSessionToken(*token);
  logger_.Info("dresk session created after verify");
  return Ok();
}

Status Service::CreateSession(const Context& ctx, const std::string& store_id, const std::string& store_name,
                              const std::string& currency, UserInfo user,
                              const std::vector<std::string>& organization_ids) {
  if (state_->FirebaseToken().empty()) return Fail("no firebase token — verify code first");
  logger_.Info("creating session", {{"store_id", store_id}});
  std::string token = state_->SessionToken();
  // Reuses the session opened by VerifyCode. An empty token means there is none, so one is opened
  // now and handed to the client.
  if (token.empty()) {
    auto opened = OpenStaffSession(ctx);
    if (!opened) return FailWrap(opened.error(), "create session");
    token = std::move(*opened);
    client_->SetSessionToken(token);
  }
  const LoginIdentifier last = LastIdentifier();
  // Only blanks are filled, and only from the channel used: after a phone sign-in an empty
  // PhoneNumber takes that number, while an empty Email stays empty.
  if (user.Email.empty() && last.Kind == kLoginEmail) user.Email = last.Value;
  if (user.PhoneNumber.empty() && last.Kind == kLoginPhone) user.PhoneNumber = last.Value;
  // Built before SetSession, because user is moved into the state there.
  auto payload = std::make_shared<const kiosk::UserLoggedInPayload>(
      kiosk::UserLoggedInPayload{.UserID = "", .Email = user.Email, .PhoneNumber = user.PhoneNumber, .StoreID = store_id, .Role = ""});
  // The first organisation is taken for the store; with an empty list the field stays empty.
  state_->SetSession(std::move(token), std::move(user),
                     StoreInfo{store_id, store_name, currency, organization_ids.empty() ? "" : organization_ids[0]});
  // Published once the state is complete, so a subscriber that reads it finds the new session. The
  // permissions are loaded in answer to this event.
  LogIfDropped(events::Publish(*bus_, ctx, kiosk::kUserLoggedIn, payload));
  logger_.Info("user authenticated", {{"channel", last.Kind}, {"store_id", store_id}});
  return Ok();
}

Status Service::RecreateSession(const Context& ctx) {
  if (state_->FirebaseToken().empty()) return Fail("no firebase token — cannot recreate session");
  auto store = state_->Store();
  logger_.Info("re-minting dresk session", {{"store_id", store ? store->ID : ""}});
  auto token = OpenStaffSession(ctx);
  if (!token) return FailWrap(token.error(), "recreate session");

  // A context with a session scope belongs to the session it was started under. The staff member
  // may have changed while the request was out, so the new token is installed only if the state
  // still matches that scope; otherwise the call fails.
  if (connect::HasUserSessionScope(ctx)) {
    const bool committed = state_->Commit([&](AuthState::Credentials& fields) {
      // The client is asked last and may refuse. The state's field is written only after it has
      // accepted, so the two do not end up with different tokens.
      if (!ScopeMatches(ctx, fields) || !client_->SetSessionTokenForSession(ctx, *token)) return false;
      fields.session_token = *token;
      return true;
    });
    if (!committed) return Fail("staff session changed during authentication recovery");
    return Ok();
  }
  client_->SetSessionToken(*token);
  // Read again, since the store may have changed while the request was out.
  store = state_->Store();
  // SetSession needs a store, so without one only the token is replaced.
  if (store) {
    const auto current = state_->User();
    UserInfo user = current.value_or(UserInfo{});
    // With no user in the state, a minimal one is made from the last identifier: an e-mail sign-in
    // gives it just the address, a phone sign-in just the number.
    if (!current) {
      const LoginIdentifier last = LastIdentifier();
      if (last.Kind == kLoginEmail) user.Email = last.Value;
      if (last.Kind == kLoginPhone) user.PhoneNumber = last.Value;
    }
    state_->SetSession(*token, std::move(user), *store);
  } else {
    state_->SetSessionToken(*token);
  }
  logger_.Info("dresk session re-minted", {{"store_id", store ? store->ID : ""}});
  return Ok();
}

void Service::HandleSessionRevoked(const Context& ctx) {
  logger_.Warn("session revoked by server");
  // No delete request is sent, unlike in SignOut, since the server has already ended the session.
  client_->ClearUserToken();
  state_->Clear();
  PublishSignedOut(ctx, true);
}

void Service::RevokeLocally(const Context& ctx, std::string_view reason) {
  logger_.Warn("revoking kiosk session locally", {{"reason", reason}});
  // A scoped context may end only its own session. If another has taken its place, nothing is
  // cleared and no sign-out is published, so the newer session carries on.
  if (connect::HasUserSessionScope(ctx)) {
    const bool committed = state_->Commit([&](AuthState::Credentials& fields) {
      if (!ScopeMatches(ctx, fields) || !client_->ClearUserTokenForSession(ctx)) return false;
      // Resets all the credentials at once, after the client has dropped its own.
      fields = {};
      return true;
    });
    if (!committed) return;
  } else {
    client_->ClearUserToken();
    state_->Clear();
  }
  PublishSignedOut(ctx, true);
}

void Service::SignOut(const Context& ctx) {
  // A second call finds nobody signed in, so it sends and publishes nothing.
  if (!state_->IsAuthenticated()) return;
  logger_.Info("signing out user");
  // Sent while the client still holds the session's tokens, so it must come before ClearUserToken.
  // If it fails, the till signs out locally all the same.
  if (auto closed = client_->Delete(ctx, kCurrentSessionPath); !closed) {
    logger_.Warn("failed to delete session on server", {{"error", closed.error()}});
  }
  client_->ClearUserToken();
  state_->Clear();
  PublishSignedOut(ctx, false);
}

void Service::PublishSignedOut(const Context& ctx, bool revoked) {
  // A revocation gives two events, kSessionRevoked and then kUserLoggedOut, while an ordinary
  // sign-out gives only the second. Subscribers that just need to clean up can therefore follow
  // kUserLoggedOut alone.
  if (revoked) LogIfDropped(events::Publish(*bus_, ctx, kiosk::kSessionRevoked));
  LogIfDropped(events::Publish(*bus_, ctx, kiosk::kUserLoggedOut));
}

// Events are best effort here: a failed publish is logged and does not undo the change of state
// before it.
void Service::LogIfDropped(const Status& published) const {
  if (!published) logger_.Warn("sign-in event not published", {{"error", published.error()}});
}

bool Service::ScopeMatches(const Context& ctx, const AuthState::Credentials& fields) {
  // A user or store that is not set is compared as an empty ID.
  return connect::UserSessionContextMatches(ctx, fields.session_token, fields.user ? fields.user->ID : "",
                                            fields.store ? fields.store->ID : "");
}

}  // namespace qb::auth
