/*
 * Reads two values out of an identity-provider reply: the uid inside an ID token and the moment
 * the token expires. A bad token comes back as an error that names the step that failed, while a
 * bad lifetime falls back to a default.
 */
#include "internal/modules/auth/identity/id_token.h"

#include <fmt/format.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <vector>

#include "internal/base64/base64.h"
#include "internal/jsonx/parse_error_text.h"

namespace qb::auth {
namespace {

constexpr std::chrono::seconds kDefaultLifetime{3600};

}  // namespace

Result<std::string> UIDFromIDToken(std::string_view token) {
  std::vector<std::string_view> parts;
  // Empty parts count too: "a..b" splits into three, and an empty token into one, so it fails the
  // count below.
  for (std::size_t start = 0;;) {
    const auto dot = token.find('.', start);
    parts.push_back(token.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 3) return Fail(fmt::format("invalid JWT: expected 3 parts, got {}", parts.size()));
  const auto payload = base64::DecodeRawURL(parts[1]);
  if (!payload) return Fail("decode payload: illegal base64url data");
  std::string subject;
  try {
    const auto claims = nlohmann::json::parse(payload->begin(), payload->end());
    if (!claims.is_object()) return Fail("unmarshal claims: claims are not an object");
    // A `sub` of another JSON type leaves the subject empty and ends in the same error as a
    // missing one.
    if (auto sub = claims.find("sub"); sub != claims.end() && sub->is_string()) subject = sub->get<std::string>();
  } catch (const nlohmann::json::exception& e) {
    return Fail("unmarshal claims: " + jsonx::ParseErrorText(e.what()));
  }
  if (subject.empty()) return Fail("JWT missing 'sub' claim");
  return subject;
}

clock::SystemTime ExpiryFrom(clock::SystemTime now, std::string_view expires_in) {
  std::int64_t seconds = 0;
  const auto [end, failed] = std::from_chars(expires_in.data(), expires_in.data() + expires_in.size(), seconds);
  // The whole text must be a number: "3600s" stops at the "s", so `end` falls short and the
  // default applies.
  if (failed != std::errc{} || end != expires_in.data() + expires_in.size() || seconds <= 0) {
    return now + kDefaultLifetime;
  }
  return now + std::chrono::seconds(seconds);
}

}  // namespace qb::auth
