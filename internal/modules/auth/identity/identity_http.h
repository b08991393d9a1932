#pragma once

#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/httpx/client.h"

namespace qb::config {
class Provider;
}

namespace qb::auth {

// Where the identity provider is reached when the installation names nothing.
inline constexpr std::string_view kDefaultIdentitySignInBase = "https://identitytoolkit.googleapis.com";
inline constexpr std::string_view kDefaultSecureTokenURL = "https://securetoken.googleapis.com/v1/token";
inline constexpr std::string_view kCustomTokenSignInPath = "/v1/accounts:signInWithCustomToken";

// The identity provider's addresses, from the `auth` section:
// `firebase_sign_in_base_url` (the custom-token sign-in path follows it) and
// `firebase_token_url` (the token refresh); empty or absent gives the
// defaults above.
struct IdentityEndpoints {
  std::string sign_in_base = std::string(kDefaultIdentitySignInBase);
  std::string token_url = std::string(kDefaultSecureTokenURL);

  static IdentityEndpoints FromConfig(const config::Provider& section);
  std::string SignInURL() const { return sign_in_base + std::string(kCustomTokenSignInPath); }
};

// POSTs `body` to `url` with the web API key as the `key` query, within
// 20 s, sending Content-Type alone. A transport failure names neither the
// address nor the query, so that the key never reaches an error text or a
// log record.
[[nodiscard]] Result<httpx::Response> PostToIdentityProvider(const Context& ctx, httpx::Client& http,
                                                             std::string_view url, std::string_view api_key,
                                                             std::string content_type, std::string body);

}  // namespace qb::auth
