/*
 * Reads the user id out of a JWT and works out when a token expires. The token is split at its
 * dots, the middle part is decoded from base64url and parsed as JSON, and its "sub" claim is
 * returned; a step that fails ends the reading with an error. The expiry is computed separately,
 * from a lifetime sent as text.
 */
#include "internal/modules/auth/id_token.h"

#include <fmt/format.h>
#include <sodium.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <vector>

namespace qb::auth {
namespace {

constexpr std::chrono::seconds kDefaultLifetime{3600};

Result<std::string> DecodeBase64URL(std::string_view text) {
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, sodium stops at the first character it can't decode and still reports
  // success, so end must also be compared with the end of the text. Without that, "YWJj!" would
  // pass as "abc".
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size()) {
    return Fail("illegal base64url data");
  }
  bytes.resize(length);
  return bytes;
}

}  // namespace

Result<std::string> UIDFromIDToken(std::string_view token) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto dot = token.find('.', start);
    parts.push_back(token.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 3) return Fail(fmt::format("invalid JWT: expected 3 parts, got {}", parts.size()));
  auto payload = DecodeBase64URL(parts[1]);
  if (!payload) return FailWrap(payload.error(), "decode payload");
  std::string subject;
  try {
    const auto claims = nlohmann::json::parse(*payload);
    if (!claims.is_object()) return Fail("unmarshal claims: claims are not an object");
    // A missing or non-string "sub" leaves subject empty, which the check after the parse refuses.
    if (auto sub = claims.find("sub"); sub != claims.end() && sub->is_string()) subject = sub->get<std::string>();
  } catch (const nlohmann::json::exception& e) {
    return Fail(std::string("unmarshal claims: ") + e.what());
  }
  if (subject.empty()) return Fail("JWT missing 'sub' claim");
  return subject;
}

clock::SystemTime ExpiryFrom(clock::SystemTime now, std::string_view expires_in) {
  std::int64_t seconds = 0;
  const auto [end, failed] = std::from_chars(expires_in.data(), expires_in.data() + expires_in.size(), seconds);
  // Covers unreadable, partly read and non-positive text: "", "12s" and "0" all give one hour,
  // while "900" gives fifteen minutes.
  if (failed != std::errc{} || end != expires_in.data() + expires_in.size() || seconds <= 0) {
    return now + kDefaultLifetime;
  }
  return now + std::chrono::seconds(seconds);
}

}  // namespace qb::auth
