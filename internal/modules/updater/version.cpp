/*
 * Parses release versions, orders them and recognises development builds. ParseVersion() takes off
 * the "v", then the metadata, then the label, and only then splits the numbers. IsNewer() works on
 * parsed versions, while IsDevBuild() reads the raw text, so it can also answer for strings such
 * as "dev" that do not parse.
 */
#include "internal/modules/updater/version.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>
#include <tuple>
#include <vector>

#include "internal/base/text.h"
#include "internal/utf8/quote.h"

namespace qb::updater {
namespace {

std::string_view StripLeadingV(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  return text;
}

std::vector<std::string_view> SplitAny(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // The round at i == size() emits the last part. Empty parts are kept: "1." gives "1" and "",
    // and an empty text gives one empty part.
    if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Decimal digits only: a sign or a blank is no part of a version number.
[[nodiscard]] Result<std::int64_t> ParseDecimal(std::string_view text) {
  std::int64_t value = 0;
  // from_chars would accept a minus sign and stop quietly at the first non-digit, reading "1x" as
  // 1. After this check, overflow is the one failure left to handle.
  bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
  if (!digits) return Fail(fmt::format("parsing {}: invalid syntax", utf8::Quote(text)));
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    return Fail(fmt::format("parsing {}: value out of range", utf8::Quote(text)));
  }
  return value;
}

}  // namespace

[[nodiscard]] Result<Version> ParseVersion(std::string_view text) {
  std::string_view rest = StripLeadingV(text);
  rest = rest.substr(0, rest.find('+'));
  Version version;
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    version.PreRelease = std::string(rest.substr(dash + 1));
    rest = rest.substr(0, dash);
  }
  std::vector<std::string_view> parts = SplitAny(rest, ".");
  if (parts.size() != 3) return Fail(fmt::format("invalid version {}: expected M.m.p", utf8::Quote(rest)));

  const char* names[] = {"major", "minor", "patch"};
  std::int64_t* fields[] = {&version.Major, &version.Minor, &version.Patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto number = ParseDecimal(parts[i]);
    if (!number) return FailWrap(number.error(), fmt::format("invalid {} version {}", names[i], utf8::Quote(parts[i])));
    *fields[i] = *number;
  }
  return version;
}

bool IsNewer(const Version& candidate, const Version& current) {
  auto numbers = [](const Version& v) { return std::tie(v.Major, v.Minor, v.Patch); };
  if (numbers(candidate) != numbers(current)) return numbers(candidate) > numbers(current);
  if (candidate.PreRelease.empty() || current.PreRelease.empty()) {
    // At least one side is a plain release here; two plain releases with equal numbers give false.
    return candidate.PreRelease.empty() && !current.PreRelease.empty();
  }
  return candidate.PreRelease > current.PreRelease;
}

bool IsDevBuild(std::string_view version) {
  // Kept in a named string because core and field below are views into it.
  const std::string text = AsciiLower(StripLeadingV(version));
  if (text == "dev" || text.starts_with("0.0.0")) return true;
  std::string_view core = std::string_view(text).substr(0, text.find('+'));
  auto dash = core.find('-');
  if (dash == std::string_view::npos) return false;
  // Whole fields are compared: "rc.dev" splits into "rc" and "dev" and matches, while "devel" does
  // not.
  for (std::string_view field : SplitAny(core.substr(dash + 1), "-.")) {
    if (field == "dev" || field == "dirty") return true;
  }
  return false;
}

}  // namespace qb::updater
