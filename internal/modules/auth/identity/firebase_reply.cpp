/*
 * Reads the id token, refresh token and lifetime out of two kinds of token reply that differ only
 * in key spelling, so one reader takes the keys as a parameter.
 */
#include "internal/modules/auth/identity/firebase_reply.h"

#include <nlohmann/json.hpp>

#include "internal/jsonx/parse_error_text.h"

namespace qb::auth {
namespace {

struct ReplyKeys {
  const char* id_token;
  const char* refresh_token;
  const char* expires_in;
};

Result<TokenReply> ReadReply(std::string_view body, const ReplyKeys& keys) {
  try {
    const auto reply = nlohmann::json::parse(body);
    if (!reply.is_object()) return Fail("reply is not an object");
    // A lifetime sent as a number is read from its text as well.
    auto lifetime = reply.find(keys.expires_in);
    std::string expires_in;
    // The number 3600 and the string "3600" both give "3600".
    if (lifetime != reply.end()) expires_in = lifetime->is_number() ? lifetime->dump() : lifetime->get<std::string>();
    // A missing key gives an empty string, while a value of another type, null included, throws
    // and ends as an error below.
    return TokenReply{reply.value(keys.id_token, ""), reply.value(keys.refresh_token, ""), std::move(expires_in)};
  } catch (const nlohmann::json::exception& e) {
    return Fail(jsonx::ParseErrorText(e.what()));
  }
}

}  // namespace

Result<TokenReply> ReadSignInReply(std::string_view body) {
  return ReadReply(body, {"idToken", "refreshToken", "expiresIn"});
}

Result<TokenReply> ReadRefreshReply(std::string_view body) {
  return ReadReply(body, {"id_token", "refresh_token", "expires_in"});
}

}  // namespace qb::auth
