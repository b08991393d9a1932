// The device form of the REST client: the device token, its refresh and the
// report of a revoked pairing, and the device proof of staff requests.
#include <fmt/format.h>

#include <chrono>

#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/api_error.h"
#include "internal/modules/connect/client/seconds_text.h"

namespace qb::connect {
namespace {

// doAuth, deviceProofToken and refreshAccessToken must share this margin: with a smaller one in
// refreshAccessToken, its second look would call the token fresh and return without renewing it.
// It also leaves the current token usable for a while when a refresh fails.
constexpr auto kDeviceRefreshAhead = std::chrono::seconds(300);
constexpr auto kDefaultTokenLife = std::chrono::hours(1);
constexpr std::string_view kDeviceScheme = "FartiZuihsy";
// Between failed refreshes: every request with an expiring token would
// otherwise ask again at once.
constexpr clock::Backoff kRefreshBackoff{.Base = std::chrono::seconds(2), .Cap = std::chrono::seconds(300)};

std::string DeviceAuthorization(const std::string& token) {
  return std::string(kDeviceScheme) + " " + token;
}

Status ReadTokenRefresh(const jsonx::Value& reply, TokenRefresh& out) {
  jsonx::ObjectReader reader(reply);
  reader.Text("access_token", out.AccessToken);
  reader.Text("refresh_token", out.RefreshToken);
  reader.Int("expires_in", out.ExpiresIn);
  return reader.Outcome();
}

}  // namespace

Status APIClient::DoAuth(const Context& ctx, std::string_view method, std::string_view path, const Body& body,
                         const Output& out) {
  return doAuth(ctx, method, path, body, out);
}

// Sends one request under the device's token. The expiry check comes before Load, so that the
// credentials read are those a refresh has just stored. An insecure transport ends the call before
// any token is read.
Status APIClient::doAuth(const Context& ctx, std::string_view method, std::string_view path, const Body& body,
                         ReplyReader reader) {
  if (auto secure = requireSecureTransport(); !secure) return secure;
  if (authStore_->IsTokenExpiring(kDeviceRefreshAhead)) {
    // A failed refresh does not end the request, since the current token may have up to 300 s
    // left; the backend decides.
    if (auto refreshed = refreshAccessToken(ctx); !refreshed) {
      logger_.Warn("token refresh failed, proceeding with current token", {{"error", refreshed.error()}});
    }
  }
  auto credentials = authStore_->Load(ctx);
  if (!credentials) return FailWrap(credentials.error(), "load credentials");
  httpx::Headers headers = BaseHeaders();
  // Without a stored token the request goes out with no Authorization header, and the backend's
  // answer is the result.
  if (!credentials->AccessToken.empty()) headers.emplace_back("Authorization", DeviceAuthorization(credentials->AccessToken));
  return doHTTP(ctx, method, path, body, reader, std::move(headers));
}

Status APIClient::RefreshAccessToken(const Context& ctx) { return refreshAccessToken(ctx); }

Status APIClient::refreshAccessToken(const Context& ctx) {
  // Held across the network call, so that callers arriving together make one refresh and the rest
  // find the token renewed. It also guards refreshFailures_ and nextRefreshAt_.
  std::lock_guard lock(deviceRefreshMu_);
  // Another task may have renewed the token while this one waited.
  if (!authStore_->IsTokenExpiring(kDeviceRefreshAhead)) return Ok();
  // While the wait lasts, callers get an error at once and nothing is sent. The steady clock keeps
  // the wait right when the wall clock is set.
  if (refreshFailures_ > 0 && clock_->SteadyNow() < nextRefreshAt_) {
    return Fail(fmt::format("token refresh backing off after {} failures, next try in {}", refreshFailures_,
                            SecondsText(nextRefreshAt_ - clock_->SteadyNow())));
  }
  auto credentials = authStore_->Load(ctx);
  if (!credentials) return Fail(credentials.error());
  auto refreshed = RefreshToken(ctx, credentials->DeviceID, credentials->RefreshToken);
  if (!refreshed) {
    // Counted before the delay is worked out, so the first failure asks the backoff for attempt 1.
    // Failures to load the credentials are not counted, as they return earlier.
    ++refreshFailures_;
    nextRefreshAt_ = clock_->SteadyNow() + kRefreshBackoff.After(refreshFailures_);
    reportRevokedPairing(refreshed.error());
    return Fail(refreshed.error());
  }
  // Reset before the tokens are stored: the backend did answer, so a failing store does not start
  // a wait.
  refreshFailures_ = 0;
  // A reply with expires_in 900 gives 900 s; one with 0 or a negative number gives 3600 s, as the
  // token would otherwise be stored as already expired.
  const auto life = refreshed->ExpiresIn > 0 ? std::chrono::seconds(refreshed->ExpiresIn)
                                             : std::chrono::duration_cast<std::chrono::seconds>(kDefaultTokenLife);
  return authStore_->UpdateTokens(ctx, refreshed->AccessToken, refreshed->RefreshToken, clock_->Now() + life);
}

Result<TokenRefresh> APIClient::RefreshToken(const Context& ctx, const std::string& device_id,
                                             const std::string& refresh_token) {
  // The body carries the refresh token.
  if (auto secure = requireSecureTransport(); !secure) return FailWrap(secure.error(), "refresh token");
  jsonx::Writer body;
  body.BeginObject();
  body.Key("device_id");
  body.String(device_id);
  body.Key("refresh_token");
  body.String(refresh_token);
  body.EndObject();
  TokenRefresh reply;
  // The reader fills the local reply while PostPublic runs, so reply is complete only once sent is
  // known to be good.
  auto sent = PostPublic(ctx, "/v1/public/brenk/token/refresh/", body.Take(),
                         [&](const jsonx::Value& value) { return ReadTokenRefresh(value, reply); });
  if (!sent) return FailWrap(sent.error(), "refresh token");
  return reply;
}

void APIClient::reportRevokedPairing(const Error& error) {
  const APIError* reply = AsAPIError(error);
  // Only a 403 with this code means revocation. A dropped connection, a 500 or a 403 with another
  // code leaves the pairing alone, and the refresh is simply tried again after its backoff.
  if (reply == nullptr || reply->StatusCode != 403 || reply->Code() != "permission_denied") return;
  // The exchange lets one caller through however many fail together; SavePairing clears the flag
  // for the next pairing.
  if (revokedReported_.exchange(true)) return;
  logger_.Error("device pairing has been revoked — this terminal must be re-paired",
                {{"detail", error},
                 {"effect", "all syncs, the heartbeat, and incoming-order alerts fail until then"},
                 {"action", "pair again with a fresh code from Quarn Ostrel"}});
  std::function<void()> callback;
  {
    // The callback is copied so that wiringMu_ is free again before tasksMu_ is taken; the two are
    // not held together here.
    std::lock_guard lock(wiringMu_);
    callback = onPairingRevoked_;
  }
  if (!callback) return;
  // The handler stops the loops that may be the very caller, so it runs on
  // a task of its own.
  std::lock_guard lock(tasksMu_);
  revocationTasks_.emplace_back(std::move(callback));
}

// Unlike doAuth, which proceeds with whatever token is stored, this fails unless the token is
// present and unexpired, because the request built on it has to carry a proof.
Result<std::string> APIClient::deviceProofToken(const Context& ctx) {
  if (authStore_ == nullptr) return Fail(ErrDeviceProofUnavailable);
  if (authStore_->IsTokenExpiring(kDeviceRefreshAhead)) {
    if (auto refreshed = refreshAccessToken(ctx); !refreshed) {
      logger_.Warn("device token refresh failed before a device-proven request", {{"error", refreshed.error()}});
    }
  }
  auto credentials = authStore_->Load(ctx);
  // The margin is zero here: after a failed refresh a token with 200 s left still serves, while
  // one past its end does not.
  if (!credentials || credentials->AccessToken.empty() ||
      ExpiresWithin(*clock_, credentials->ExpiresAt, clock::Duration::zero())) {
    return Fail(ErrDeviceProofUnavailable);
  }
  return credentials->AccessToken;
}

Status APIClient::PostWithDeviceProof(const Context& ctx, std::string_view path, const Body& body, const Output& out) {
  if (auto secure = requireSecureTransport(); !secure) return secure;
  auto proof = deviceProofToken(ctx);
  if (!proof) return Fail(proof.error());
  // The device token travels in a header of its own, since Authorization carries the staff
  // member's token. doUserAuthWith passes the extra headers to its retries too, so a retried
  // request has the proof as well.
  return doUserAuthWith(ctx, "POST", path, body, out, {{"X-Brenk-Device-Token", *proof}});
}

// Tries the device's token first and the staff member's only when the backend refuses the device,
// so the same request may be sent again with the same body.
Status APIClient::DoDeviceThenStaff(const Context& ctx, std::string_view method, std::string_view path,
                                    const Body& body, const Output& out, const FallbackTexts& texts) {
  auto device = doAuth(ctx, method, path, body, out);
  if (device) return device;
  const APIError* refusal = BareAPIError(device.error());
  // Other failures, such as a timeout or a 500, say nothing about who is asking, so a second
  // identity would not help and the device's error is returned, prefixed with texts.call if there
  // is one.
  if (refusal == nullptr || (refusal->StatusCode != 401 && refusal->StatusCode != 403)) {
    if (texts.call.empty()) return device;
    return FailWrap(device.error(), texts.call);
  }
  logger_.Debug(texts.debug_record, {{"status", refusal->StatusCode}, {"path", std::string(path)}});
  auto staff = doUserAuthWith(ctx, method, path, body, out, {});
  if (staff) return staff;
  const std::string& brenk = device.error().Message();
  const std::string& user = staff.error().Message();
  // The device's refusal stays the cause, so callers still find its APIError.
  return Fail(device.error().Retexted(
      texts.call.empty() ? fmt::format("both auth methods failed: brenk={}, user={}", brenk, user)
                         : fmt::format("{} (both auth methods failed): brenk={}, user={}", texts.call, brenk, user)));
}

}  // namespace qb::connect
