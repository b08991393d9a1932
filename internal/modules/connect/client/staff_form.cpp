// The staff form of the REST client: the identity and session tokens that
// sign-in keeps here, the proactive and reactive identity refresh, and the
// session re-mint with its limit.
#include <chrono>
#include <mutex>

#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/api_error.h"
#include "internal/modules/connect/client/staff_scope.h"
#include "internal/urlx/parts.h"

namespace qb::connect {
namespace {

// How long before its end an identity token is renewed ahead of a request.
constexpr auto kStaffRefreshAhead = std::chrono::seconds(300);
constexpr auto kRemintWindow = std::chrono::minutes(5);
// Three re-mints within the window are allowed; the fourth counts as a revocation.
constexpr std::size_t kRemintLimit = 3;

const Error ErrStaffContextChanged = Error::Sentinel("staff request context changed; refresh duties");

// Clears the re-mint flag when the call that won it returns.
class RemintClaim {
 public:
  explicit RemintClaim(std::atomic<bool>& flag) : flag_(flag) {}
  ~RemintClaim() {
    if (won_) flag_.store(false);
  }
  // Of several calls at once, one changes the flag from false to true. The others keep won_ false,
  // so their destructors leave the winner's flag alone.
  bool Win() {
    bool expected = false;
    won_ = flag_.compare_exchange_strong(expected, true);
    return won_;
  }

 private:
  std::atomic<bool>& flag_;
  bool won_ = false;
};

}  // namespace

void APIClient::SetRefreshUserTokenFn(StaffCallback callback) {
  std::unique_lock lock(userMu_);
  staff_.refreshUserTokenFn = std::move(callback);
}

void APIClient::SetRecreateSessionFn(StaffCallback callback) {
  std::unique_lock lock(userMu_);
  staff_.recreateSessionFn = std::move(callback);
}

void APIClient::SetOnSessionRevokedFn(SessionRevokedCallback callback) {
  std::unique_lock lock(userMu_);
  staff_.onSessionRevoked = std::move(callback);
}

void APIClient::SetUserToken(std::string token) {
  std::unique_lock lock(userMu_);
  staff_.userToken = std::move(token);
  // A zero time means that the expiry is unknown, which turns off the proactive refresh in
  // doUserAuthWith; a 401 still triggers the reactive one.
  staff_.userTokenExpiresAt = {};
}

void APIClient::SetUserTokenWithExpiry(std::string token, clock::SystemTime expires_at) {
  std::unique_lock lock(userMu_);
  staff_.userToken = std::move(token);
  staff_.userTokenExpiresAt = expires_at;
}

void APIClient::SetSessionToken(std::string token) {
  std::unique_lock lock(userMu_);
  staff_.sessionToken = std::move(token);
}

void APIClient::ClearUserToken() {
  std::unique_lock lock(userMu_);
  staff_.userToken.clear();
  staff_.sessionToken.clear();
  staff_.userTokenExpiresAt = {};
}

std::string APIClient::UserToken() const {
  std::shared_lock lock(userMu_);
  return staff_.userToken;
}

// The check and the write share one lock. If they were apart, another staff member could sign in
// between them and receive the token fetched for the previous one.
bool APIClient::SetUserTokenForSession(const Context& ctx, std::string token, clock::SystemTime expires_at) {
  std::unique_lock lock(userMu_);
  if (!expectedUserSession(ctx, staff_.sessionToken)) return false;
  staff_.userToken = std::move(token);
  staff_.userTokenExpiresAt = expires_at;
  return true;
}

bool APIClient::SetSessionTokenForSession(const Context& ctx, std::string token) {
  std::unique_lock lock(userMu_);
  // The context is held against the token being replaced, not the new one.
  if (!expectedUserSession(ctx, staff_.sessionToken)) return false;
  staff_.sessionToken = std::move(token);
  return true;
}

bool APIClient::ClearUserTokenForSession(const Context& ctx) {
  std::unique_lock lock(userMu_);
  if (!expectedUserSession(ctx, staff_.sessionToken)) return false;
  staff_.userToken.clear();
  staff_.sessionToken.clear();
  staff_.userTokenExpiresAt = {};
  return true;
}

// Returns a copy of the tokens and callbacks, so a callback is called with userMu_ free and can
// use the setters above, which take that lock.
APIClient::StaffState APIClient::ReadStaff() const {
  std::shared_lock lock(userMu_);
  return staff_;
}

Status APIClient::DoUserAuth(const Context& ctx, std::string_view method, std::string_view path, const Body& body,
                             const Output& out) {
  return doUserAuthWith(ctx, method, path, body, out, {});
}

// Sends once, with the tokens given rather than the current ones, so that a request never mixes
// the identity of one read with the session of another.
Status APIClient::doWithHeaders(const Context& ctx, std::string_view method, std::string_view path, const Body& body,
                                ReplyReader reader, const httpx::Headers& extra, const StaffState& tokens) {
  if (!expectedUserRequest(ctx, tokens.sessionToken)) return Fail(ErrStaffContextChanged);
  httpx::Headers headers = BaseHeaders();
  // Replaces a header of the same name, compared exactly; an empty value just removes it.
  auto set = [&](const std::string& name, const std::string& value) {
    std::erase_if(headers, [&](const auto& header) { return header.first == name; });
    if (!value.empty()) headers.emplace_back(name, value);
  };
  // The extra headers go first and the tokens after them, so an extra header cannot displace
  // either token.
  for (const auto& [name, value] : extra) set(name, value);
  set("Authorization", tokens.userToken);
  set("X-Session-Token", tokens.sessionToken);
  if (!expectedUserRequest(ctx, tokens.sessionToken)) return Fail(ErrStaffContextChanged);
  return doHTTP(ctx, method, path, body, reader, std::move(headers));
}

// Notes one invalidated session and tells whether there were too many. With calls at minutes 0, 1,
// 2 and 3 the list grows to 4, which exceeds 3, and the last returns true. A time exactly five
// minutes old is dropped, so a call at minute 5 no longer counts the one at minute 0.
bool APIClient::recordRemintAndExceeded() {
  std::lock_guard lock(remintMu_);
  const auto now = clock_->SteadyNow();
  std::erase_if(remintTimes_, [&](clock::SteadyTime t) { return !(t > now - kRemintWindow); });
  remintTimes_.push_back(now);
  return remintTimes_.size() > kRemintLimit;
}

// Sends a staff request and retries it at most once, after a new session or a new identity token.
// After each step that may take time the staff state is read again and compared with the context,
// so work begun for one staff member does not go on under another's session. When a repair fails,
// the caller gets the first refusal and not the repair's own error.
Status APIClient::doUserAuthWith(const Context& ctx, std::string_view method, std::string_view path,
                                 const Body& body, ReplyReader reader, const httpx::Headers& extra) {
  if (auto secure = requireSecureTransport(); !secure) return secure;
  StaffState tokens = ReadStaff();
  if (!expectedUserRequest(ctx, tokens.sessionToken)) return Fail(ErrStaffSessionChanged);
  if (tokens.userToken.empty()) return Fail(ErrNoUserSession);

  // Needs a known expiry and a callback; otherwise the token is sent as it is.
  if (tokens.userTokenExpiresAt != clock::SystemTime{} && tokens.refreshUserTokenFn &&
      ExpiresWithin(*clock_, tokens.userTokenExpiresAt, kStaffRefreshAhead)) {
    if (auto refreshed = tokens.refreshUserTokenFn(ctx); !refreshed) {
      logger_.Warn("proactive firebase token refresh failed, proceeding with current token",
                   {{"error", refreshed.error()}});
    }
    // The callback hands back only a status, so a new token shows up only by reading the state
    // again. This is done after a failure too, since the user may have been signed out meanwhile.
    tokens = ReadStaff();
    if (!expectedUserRequest(ctx, tokens.sessionToken)) return Fail(ErrStaffSessionChanged);
    if (tokens.userToken.empty()) return Fail("user session token cleared during refresh");
  }

  auto first = doWithHeaders(ctx, method, path, body, reader, extra, tokens);
  if (first) return first;
  // Checked before the refusal is looked at: if the staff member changed during the request,
  // neither a re-mint nor a refresh may run for it.
  if (!expectedUserRequest(ctx, ReadStaff().sessionToken)) return Fail(ErrStaffSessionChanged);
  const APIError* refusal = BareAPIError(first.error());
  if (refusal == nullptr || (refusal->StatusCode != 401 && refusal->StatusCode != 403)) return first;

  const std::string code = refusal->Code();
  // Lives until the function returns, so the flag stays set through the re-mint and the repeated
  // request.
  RemintClaim claim(recreatingSession_);
  // Win() stands last so that the flag is taken only when a re-mint will be tried. A call that
  // loses goes on below, where a 401 may still refresh the identity token and a 403 is returned.
  if ((code == "SESSION_REQUIRED" || code == "SESSION_INVALID") && tokens.recreateSessionFn && claim.Win()) {
    // SESSION_REQUIRED is not recorded, so a session that is merely absent does not move towards
    // the sign-out.
    if (code == "SESSION_INVALID" && recordRemintAndExceeded()) {
      logger_.Warn("dresk session repeatedly invalidated — treating as revocation, signing out",
                   {{"path", urlx::WithoutQuery(path)}});
      if (tokens.onSessionRevoked) tokens.onSessionRevoked(ctx);
      return first;
    }
    logger_.Debug("user request returned session auth failure — re-minting dresk session",
                  {{"path", urlx::WithoutQuery(path)}, {"code", code}, {"status", refusal->StatusCode}});
    if (auto reminted = tokens.recreateSessionFn(ctx); !reminted) return first;
    StaffState renewed = ReadStaff();
    if (!expectedUserRequest(ctx, renewed.sessionToken)) return Fail(ErrStaffSessionChanged);
    // The callback may succeed and yet leave no session; repeating the request would then bring
    // the same refusal.
    if (renewed.sessionToken.empty()) return first;
    // The second answer is final, whatever it is, so a backend that keeps refusing cannot cause a
    // loop.
    return doWithHeaders(ctx, method, path, body, reader, extra, renewed);
  }

  // A 403 ends here: the identity was accepted but not allowed, and a new token for the same user
  // would not change that.
  if (!tokens.refreshUserTokenFn || refusal->StatusCode != 401) return first;
  logger_.Debug("user request returned 401 — attempting reactive firebase token refresh", {{"path", urlx::WithoutQuery(path)}});
  if (auto refreshed = tokens.refreshUserTokenFn(ctx); !refreshed) return first;
  StaffState renewed = ReadStaff();
  if (!expectedUserRequest(ctx, renewed.sessionToken)) return Fail(ErrStaffSessionChanged);
  // An empty token means the user was signed out during the refresh, so the first refusal stands.
  if (renewed.userToken.empty()) return first;
  return doWithHeaders(ctx, method, path, body, reader, extra, renewed);
}

}  // namespace qb::connect
