#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fakes/http_fake.h"

// A fake of the identity provider's two token routes, served on an HttpFake
// (its own or the fake backend's): the custom-token sign-in and the token
// refresh. Successful replies carry ID tokens minted for the configured
// subject and lifetime; statuses and delays can be scripted per route.
namespace qb::fakes {

inline constexpr std::string_view kIdentitySignInPath = "/v1/accounts:signInWithCustomToken";
inline constexpr std::string_view kIdentityRefreshPath = "/v1/token";

// A token shaped like a JWT ("header.claims.signature", each part unpadded
// base64url) whose claims hold `sub`, `iat` and `exp`; the signature is a
// fixed text, as nothing here can sign.
std::string MintIdToken(std::string_view subject, std::chrono::system_clock::time_point expires_at);

struct IdentityProviderOptions {
  std::string subject = "fake-uid-1";
  std::int64_t expires_in_seconds = 3600;
  // When not empty, a request whose `key` query differs is refused with 400.
  std::string api_key;
  // Whether a refresh hands out a new refresh token.
  bool rotate_refresh_token = true;
};

class FakeIdentityProvider {
 public:
  // Installs both routes on `server`; the routes keep what they need, so
  // they go on working after this object is gone (the standalone program).
  static std::shared_ptr<FakeIdentityProvider> Serve(HttpFake& server, IdentityProviderOptions options = {});

  // The replies that come before the successful ones, in turn; a reply
  // with status 200 and no body is a success after its delay.
  void ScriptSignIn(std::vector<Reply> replies);
  void ScriptRefresh(std::vector<Reply> replies);
  void SetSubject(std::string subject);
  void SetExpiresIn(std::int64_t seconds);

  // The refresh token the last successful reply handed out.
  std::string LastRefreshToken() const;
  std::vector<RecordedRequest> SignInRequests() const;
  std::vector<RecordedRequest> RefreshRequests() const;

  class State;
  FakeIdentityProvider(HttpFake& server, std::shared_ptr<State> state) : server_(server), state_(std::move(state)) {}

 private:
  std::vector<RecordedRequest> RequestsTo(std::string_view path) const;

  HttpFake& server_;
  std::shared_ptr<State> state_;
};

}  // namespace qb::fakes
