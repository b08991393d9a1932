#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace qb::auth {

// The tokens of an identity-provider reply; the lifetime as sent.
struct TokenReply {
  std::string id_token;
  std::string refresh_token;  // empty when the reply carries none
  std::string expires_in;
};

// The custom-token sign-in reply: "idToken", "refreshToken", "expiresIn".
[[nodiscard]] Result<TokenReply> ReadSignInReply(std::string_view body);
// The token-refresh reply: "id_token", "refresh_token", "expires_in".
[[nodiscard]] Result<TokenReply> ReadRefreshReply(std::string_view body);

}  // namespace qb::auth
