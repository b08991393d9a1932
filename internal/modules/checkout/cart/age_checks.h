#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Which products need the buyer's age checked, and what staff confirmed.
//
// A restriction key is a restricted content class ("alcohol", "tobacco_vape",
// "adult") or "min_age:" and a minimum age ("min_age:18"). A confirmation
// covers every line with the same key, and a confirmed minimum age covers
// every lower one.
namespace qb::checkout {

using Time = std::chrono::system_clock::time_point;

// The content classes whose products need an age check.
inline constexpr std::array<std::string_view, 3> ageCheckClasses{"alcohol", "tobacco_vape", "adult"};

// The confirmed restriction keys of a sale, each with its first confirmation.
using AgeChecks = std::map<std::string, Time>;

// The age check stamped onto an order.
struct AgeConfirmation {
  Time ConfirmedAt;
  std::string Method;  // always "operator_check"

  bool operator==(const AgeConfirmation&) const = default;
};

struct CartItem;

// The restricted classes among `classes` in their order (repeats kept), then
// "min_age:<age>" when the age is above 0; the whole list sorted.
std::vector<std::string> AgeCheckKeys(std::span<const std::string> classes, std::int64_t min_age);

// "Alcohol", "Tobacco / vape" and "Adult" for the restricted classes in their
// order, then "<age>+" for a minimum age, joined by " · "; empty without a
// restriction.
std::string ageCheckLabel(std::span<const std::string> classes, std::int64_t min_age);

// Whether a confirmation in `checks` covers the key: the key itself, or for a
// minimum age any confirmed minimum age at least as high.
bool ageCheckSatisfied(const AgeChecks& checks, std::string_view key);

// Whether a line has a restriction key that no confirmation covers.
bool ageCheckPending(const CartItem& item, const AgeChecks& checks);

// The earliest confirmation that covers a restriction key of one of the
// lines, whether or not every restricted line is covered; none when no
// confirmation covers any.
std::optional<AgeConfirmation> ageConfirmationFor(std::span<const CartItem> items, const AgeChecks& checks);

// The stored form of content classes in the catalogue tables: a JSON array of
// strings. Blank or unreadable text, and an empty array, are no classes.
std::vector<std::string> decodeContentClasses(std::string_view text);
// "[]" for no classes.
std::string encodeContentClasses(std::span<const std::string> classes);

}  // namespace qb::checkout
