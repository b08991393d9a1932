/*
 * Turns a backend address into the origin of the back office's web pages, and falls back to a
 * setting's default when no origin is configured.
 */
#include "internal/modules/connect/client/back_office.h"

#include "internal/base/text.h"
#include "internal/config/keys.h"
#include "internal/config/value.h"

namespace qb::connect {
namespace {

constexpr std::string_view kAPIHost = "://api.";

std::string withoutTrailingSlashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

std::string ostrelOrigin(std::string_view apiBaseURL, std::string_view builtInOrigin) {
  std::string base(apiBaseURL);
  if (const std::size_t at = base.find(kAPIHost); at != std::string::npos) {
    // The scheme and all that follows the host stay as they are: "://api.shop/" becomes "://shop",
    // the final slash going last.
    return withoutTrailingSlashes(base.replace(at, kAPIHost.size(), "://"));
  }
  // Reached only without an "api." host.
  if (base.starts_with("http")) return withoutTrailingSlashes(std::move(base));
  return withoutTrailingSlashes(std::string(builtInOrigin));
}

std::string ConfiguredBackOfficeOrigin(std::string_view configured) {
  const std::string_view trimmed = TrimSpace(configured);
  return trimmed.empty() ? config::TextOf(config::DefaultOf(kBackOfficeOriginKey)) : std::string(trimmed);
}

}  // namespace qb::connect
