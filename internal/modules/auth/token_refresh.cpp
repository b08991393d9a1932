// The identity token's refresh: only inside the last 30 s of its life, one
// refresh at a time, and a refusal by the identity provider ends the sign-in.
#include <fmt/format.h>

#include <chrono>

#include "internal/modules/auth/identity/firebase_reply.h"
#include "internal/modules/auth/identity/id_token.h"
#include "internal/modules/auth/service.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/staff_scope.h"
#include "internal/timetext/timetext.h"
#include "internal/urlx/escape.h"

namespace qb::auth {
namespace {

constexpr auto kRefreshWindow = std::chrono::seconds(30);
constexpr std::size_t kLoggedBodyBytes = 200;

// A body of 200 bytes passes whole; one of 201 keeps its first 200 and gains an ellipsis.
std::string CutBody(const std::string& body) {
  if (body.size() <= kLoggedBodyBytes) return body;
  return body.substr(0, kLoggedBodyBytes) + "…";
}

}  // namespace

Status Service::RefreshFirebaseToken(const Context& ctx) {
  // Held through the whole exchange with the identity provider: a second caller waits, then reads
  // the new expiry below and returns without a refresh of its own.
  std::lock_guard lock(refresh_mu_);
  const auto expires_at = state_->FirebaseTokenExpiresAt();
  // With no expiry, or a zero one, there is nothing to refresh. Exactly 30 s left still returns
  // here, 29 s refreshes, and so does a token already expired, whose difference is negative.
  if (!expires_at || *expires_at == clock::SystemTime{} || *expires_at - clock_->Now() >= kRefreshWindow) return Ok();

  auto refresh_token = RefreshTokenFor(ctx);
  if (!refresh_token) return Fail(refresh_token.error());
  if (refresh_token->empty()) {
    logger_.Warn("firebase refresh token unavailable — cannot refresh");
    RevokeLocally(ctx, "no_refresh_token");
    return Fail("no firebase refresh token available");
  }
  // Unlike a missing refresh token, a missing key fails only this call and leaves the sign-in in
  // place.
  if (web_api_key_.empty()) return Fail("firebase API key not configured");
  return RefreshWith(ctx, *refresh_token);
}

// Under a user session scope, the scope check and the token use the same snapshot, so the token
// belongs to the session that was checked.
Result<std::string> Service::RefreshTokenFor(const Context& ctx) const {
  if (!connect::HasUserSessionScope(ctx)) return state_->FirebaseRefreshToken();
  const AuthState::Credentials fields = state_->Snapshot();
  if (!ScopeMatches(ctx, fields)) return Fail("staff session changed before authentication recovery");
  return fields.refresh_token;
}

Status Service::RefreshWith(const Context& ctx, const std::string& refresh_token) {
  auto response = PostToIdentityProvider(ctx, *identity_http_, SecureTokenURL(), web_api_key_,
                                         "application/x-www-form-urlencoded",
                                         "grant_type=refresh_token&refresh_token=" + urlx::QueryEscape(refresh_token));
  if (!response) return FailWrap(response.error(), "firebase refresh http");
  // Only these two statuses revoke. A transport failure, another status or an unreadable reply
  // returns an error and keeps the session, so a later call can try again.
  if (response->status == 400 || response->status == 401) {
    logger_.Warn("firebase refresh rejected — session revoked",
                 {{"status", std::int64_t{response->status}}, {"body", CutBody(response->body)}});
    RevokeLocally(ctx, "refresh_rejected");
    return Fail(fmt::format("firebase refresh rejected (status {})", response->status));
  }
  if (response->status != 200) {
    return Fail(fmt::format("firebase refresh unexpected status {}: {}", response->status, CutBody(response->body)));
  }
  auto reply = ReadRefreshReply(response->body);
  if (!reply) return FailWrap(reply.error(), "unmarshal refresh response");
  if (reply->id_token.empty()) return Fail("firebase refresh returned empty id_token");
  // The reply may carry no new refresh token; the one just used is then kept.
  const bool rotated = !reply->refresh_token.empty();
  std::string next_refresh_token = rotated ? reply->refresh_token : refresh_token;
  const auto expires_at = ExpiryFrom(clock_->Now(), reply->expires_in);

  if (connect::HasUserSessionScope(ctx)) {
    // The session may have changed during the request, so the scope is checked again inside the
    // commit. The client takes the token before any field is assigned: if it declines, the stored
    // credentials stay as they were.
    const bool committed = state_->Commit([&](AuthState::Credentials& fields) {
      if (!ScopeMatches(ctx, fields) || !client_->SetUserTokenForSession(ctx, reply->id_token, expires_at)) {
        return false;
      }
      fields.id_token = reply->id_token;
      fields.refresh_token = next_refresh_token;
      fields.expires_at = expires_at;
      return true;
    });
    if (!committed) return Fail("staff session changed during authentication recovery");
    return Ok();
  }
  state_->SetFirebaseSession(reply->id_token, std::move(next_refresh_token), expires_at);
  client_->SetUserTokenWithExpiry(reply->id_token, expires_at);
  // Logs whether the refresh token changed, never a token itself.
  logger_.Info("firebase token refreshed",
               {{"expires_at", timetext::FormatRFC3339(expires_at)}, {"rotated_refresh_token", rotated}});
  return Ok();
}

}  // namespace qb::auth
