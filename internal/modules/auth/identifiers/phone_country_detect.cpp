/*
 * Works out the till's phone country from its locale settings. LocaleCandidates collects locale
 * strings in order of preference, RegionOfLocale reduces each one tried to a region, and the first
 * region with phone support is returned, or else the default.
 */
#include "internal/modules/auth/identifiers/phone_country_detect.h"

#include <unicode/locid.h>

#include <algorithm>
#include <cstdlib>

#include "internal/modules/auth/identifiers/phone_countries.h"
#include "internal/process/runner.h"
#include "internal/utf8/white_space.h"

namespace qb::auth {
namespace {

#if defined(__APPLE__)
// The global AppleLocale default ("en_GB" or "en_GB@currency=EUR").
void AppendAppleLocale(const Context& ctx, std::vector<std::string>& candidates) {
  auto ran = process::RunStdout(ctx, {.program = "/usr/bin/defaults", .args = {"read", "-g", "AppleLocale"}});
  if (!ran || !ran->Success()) return;
  candidates.emplace_back(utf8::TrimWhiteSpace(ran->combined));
}
#endif

}  // namespace

std::string RegionOfLocale(std::string_view locale) {
  std::string tag(utf8::TrimWhiteSpace(locale));
  // "en_GB.UTF-8" becomes "en_GB" here and "en-GB" next, since a language tag has neither an
  // encoding nor underscores. Without a dot or @ the whole text is kept.
  tag = tag.substr(0, tag.find_first_of(".@"));
  std::ranges::replace(tag, '_', '-');
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale parsed = icu::Locale::forLanguageTag(tag, status);
  if (U_FAILURE(status)) return {};
  return NormalizeCountryCode(parsed.getCountry());
}

std::string DetectPhoneCountryFrom(const std::vector<std::string>& candidates) {
  for (const std::string& candidate : candidates) {
    std::string region = RegionOfLocale(candidate);
    // A region such as "419" is passed over instead of ending the search.
    if (!region.empty() && IsSupportedPhoneCountry(region)) return region;
  }
  return std::string(kDefaultPhoneCountry);
}

std::vector<std::string> LocaleCandidates([[maybe_unused]] const Context& ctx) {
  std::vector<std::string> candidates;
#if defined(__APPLE__)
  AppendAppleLocale(ctx, candidates);
#endif
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // A std::string can't be built from null, so an unset variable becomes an empty candidate,
    // which yields no region.
    candidates.emplace_back(value == nullptr ? "" : value);
  }
  return candidates;
}

std::string DetectPhoneCountry(const Context& ctx) { return DetectPhoneCountryFrom(LocaleCandidates(ctx)); }

}  // namespace qb::auth
