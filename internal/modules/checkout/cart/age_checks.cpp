/*
 * Turns content classes and a minimum age into restriction keys and decides which of them a sale's
 * confirmations cover. AgeCheckKeys builds the keys; ageCheckPending takes those of a line and
 * asks ageCheckSatisfied about each. That check and ageConfirmationFor both rest on covers(), so a
 * confirmation that settles a line is also one that can be stamped onto the order. The functions
 * keep no state, and the confirmations are passed in.
 */
#include "internal/modules/checkout/cart/age_checks.h"

#include <algorithm>
#include <charconv>

#include "internal/jsonx/document.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/checkout/cart/cart_item.h"
#include "internal/utf8/white_space.h"

namespace qb::checkout {
namespace {

constexpr std::string_view kMinAgePrefix = "min_age:";
constexpr std::string_view kLabelSeparator = " · ";
constexpr std::string_view kOperatorCheck = "operator_check";

// Compares exactly, case included: "Alcohol" is not restricted.
bool restricted(std::string_view content_class) {
  return std::find(ageCheckClasses.begin(), ageCheckClasses.end(), content_class) != ageCheckClasses.end();
}

// Call it for restricted classes only, since whatever is not matched above the last line reads
// "Adult". A class added to ageCheckClasses needs its own branch here.
std::string_view restrictionLabel(std::string_view content_class) {
  if (content_class == "alcohol") return "Alcohol";
  if (content_class == "tobacco_vape") return "Tobacco / vape";
  return "Adult";
}

// The age of a minimum-age key: the base-10 integer (optionally signed) its
// text after the prefix begins with.
std::optional<std::int64_t> minimumAge(std::string_view key) {
  if (key.size() <= kMinAgePrefix.size() || !key.starts_with(kMinAgePrefix)) return std::nullopt;
  std::string_view rest = key.substr(kMinAgePrefix.size());
  // std::from_chars takes a leading '-' but no '+', so one '+' is dropped: "+18" gives 18. "+-5"
  // keeps its '+' and fails to parse.
  if (rest.size() > 1 && rest[0] == '+' && rest[1] != '-') rest.remove_prefix(1);
  std::int64_t age = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), age);
  // Parsing stops at the first non-digit, so "30yrs" gives 30. Text without a leading number and a
  // value beyond int64 give none.
  if (error != std::errc() || end == rest.data()) return std::nullopt;
  return age;
}

// Whether the confirmed `entry` covers the line's `key`.
bool covers(std::string_view entry, std::string_view key) {
  // Class keys, and age keys without a readable number, can match only here.
  if (entry == key) return true;
  const auto needed = minimumAge(key);
  const auto confirmed = needed ? minimumAge(entry) : std::nullopt;
  // A confirmed 21 covers a needed 18, but a confirmed 16 does not.
  return confirmed && *confirmed >= *needed;
}

}  // namespace

std::vector<std::string> AgeCheckKeys(std::span<const std::string> classes, std::int64_t min_age) {
  std::vector<std::string> keys;
  for (const std::string& content_class : classes) {
    if (restricted(content_class)) keys.push_back(content_class);
  }
  if (min_age > 0) keys.push_back(std::string(kMinAgePrefix) + std::to_string(min_age));
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::string ageCheckLabel(std::span<const std::string> classes, std::int64_t min_age) {
  std::string label;
  auto add = [&](std::string_view piece) {
    if (!label.empty()) label.append(kLabelSeparator);
    label.append(piece);
  };
  for (const std::string& content_class : classes) {
    if (restricted(content_class)) add(restrictionLabel(content_class));
  }
  if (min_age > 0) add(std::to_string(min_age) + "+");
  return label;
}

bool ageCheckSatisfied(const AgeChecks& checks, std::string_view key) {
  // Scans the entries instead of looking the key up, because a higher age is stored under a
  // different key.
  return std::any_of(checks.begin(), checks.end(), [&](const auto& entry) { return covers(entry.first, key); });
}

bool ageCheckPending(const CartItem& item, const AgeChecks& checks) {
  const std::vector<std::string> keys = item.AgeCheckKeys();
  // A line without restriction keys is never pending.
  return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) { return !ageCheckSatisfied(checks, key); });
}

std::optional<AgeConfirmation> ageConfirmationFor(std::span<const CartItem> items, const AgeChecks& checks) {
  std::optional<Time> earliest;
  for (const CartItem& item : items) {
    for (const std::string& key : item.AgeCheckKeys()) {
      for (const auto& [entry, at] : checks) {
        // One covered key is enough to count: with "min_age:21" at 10:00 and "alcohol" at 10:05, a
        // line needing alcohol and 18 gives 10:00.
        if (covers(entry, key) && (!earliest || at < *earliest)) earliest = at;
      }
    }
  }
  if (!earliest) return std::nullopt;
  return AgeConfirmation{*earliest, std::string(kOperatorCheck)};
}

std::vector<std::string> decodeContentClasses(std::string_view text) {
  const std::string_view trimmed = utf8::TrimWhiteSpace(text);
  // Most rows carry none: spare them the parser.
  if (trimmed.empty() || trimmed == "[]") return {};
  auto document = jsonx::Parse(trimmed);
  if (!document) return {};
  std::vector<std::string> classes;
  for (const jsonx::Value& item : document->Root().Items()) {
    auto content_class = item.AsText();
    // One element that is not text discards the whole list, so ["a",1] gives no classes rather
    // than "a".
    if (!content_class) return {};
    classes.emplace_back(*content_class);
  }
  return classes;
}

std::string encodeContentClasses(std::span<const std::string> classes) { return jsonx::TextArray(classes); }

}  // namespace qb::checkout
