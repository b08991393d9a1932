/*
 * Settles which addresses the identity provider is reached at and sends the POSTs to them.
 * Configured addresses replace the built-in ones one by one, so either can be set alone. The API
 * key travels in the URL, which is why a failed request's error text is rewritten before it is
 * returned.
 */
#include "internal/modules/auth/identity/identity_http.h"

#include <chrono>
#include <cstdint>

#include "internal/config/provider.h"
#include "internal/urlx/escape.h"
#include "internal/urlx/parts.h"

namespace qb::auth {
namespace {

constexpr std::chrono::seconds kIdentityTimeout{20};
// Its answers are a few tokens; a longer one is not read on.
constexpr std::uint64_t kIdentityReplyBytes = 256u << 10;

std::string WithoutTrailingSlashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

IdentityEndpoints IdentityEndpoints::FromConfig(const config::Provider& section) {
  IdentityEndpoints endpoints;
  if (auto base = WithoutTrailingSlashes(section.GetString("firebase_sign_in_base_url")); !base.empty()) {
    endpoints.sign_in_base = std::move(base);
  }
  if (auto token_url = section.GetString("firebase_token_url"); !token_url.empty()) {
    endpoints.token_url = std::move(token_url);
  }
  return endpoints;
}

Result<httpx::Response> PostToIdentityProvider(const Context& ctx, httpx::Client& http, std::string_view url,
                                               std::string_view api_key, std::string content_type,
                                               std::string body) {
  httpx::Request request{.method = "POST",
                         .url = std::string(url) + "?key=" + urlx::QueryEscape(api_key),
                         .headers = {{"Content-Type", std::move(content_type)}},
                         .body = std::move(body),
                         .timeout = kIdentityTimeout,
                         .max_body_bytes = kIdentityReplyBytes};
  auto response = http.Do(ctx, request);
  if (response) return response;
  // The client names the method and the address; keep only the cause.
  const std::string named = request.method + " " + urlx::WithoutQuery(request.url) + ": ";
  const std::string& text = response.error().Message();
  // Text without the expected prefix may hold the full URL and its key, so it is replaced as a
  // whole rather than trimmed.
  if (!text.starts_with(named)) return Fail(response.error().Retexted("identity provider request failed"));
  return Fail(response.error().Retexted(text.substr(named.size())));
}

}  // namespace qb::auth
