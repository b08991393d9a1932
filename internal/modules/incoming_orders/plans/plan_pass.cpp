/*
 * Turns typed or scanned counter input into a pass-check body, and filters a subscriber list by
 * name or phone digits. ScanPayload tests a compacted copy for the short-code shape and otherwise
 * sends the trimmed text. MatchSubscribers lowercases query and names alike, and reduces query and
 * phone numbers alike to ASCII digits, so that both sides are compared in one form. No state is
 * kept between calls.
 */
#include "internal/modules/incoming_orders/plans/plan_pass.h"

#include <algorithm>

#include "internal/jsonx/writer.h"
#include "internal/utf8/letter_case.h"
#include "internal/utf8/white_space.h"

namespace qb::incoming_orders {
namespace {

constexpr std::size_t kShortCodeDigits = 6;
// A phone query must be longer than this to search numbers: shorter runs of
// digits are in too many of them.
constexpr std::size_t kMinPhoneDigits = 3;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True for empty text too, since all_of holds over no characters; MatchSubscribers has already
// returned on an empty query before it asks.
bool IsPhoneQuery(std::string_view q) {
  return std::all_of(q.begin(), q.end(), [](char c) {
    return IsDigit(c) || c == ' ' || c == '+' || c == '-' || c == '(' || c == ')';
  });
}

void AppendDigits(std::string& out, std::string_view text) {
  for (char c : text) {
    if (IsDigit(c)) out += c;
  }
}

}  // namespace

std::string onlyDigits(std::string_view text) {
  std::string digits;
  AppendDigits(digits, text);
  return digits;
}

std::string ScanPayload(std::string_view text) {
  const std::string_view trimmed = utf8::TrimWhiteSpace(text);
  std::string compact;
  for (char c : trimmed) {
    if (c != ' ' && c != '-') compact += c;
  }
  if (compact.size() == kShortCodeDigits && std::all_of(compact.begin(), compact.end(), IsDigit)) {
    return jsonx::TextObject({{"short_code", compact}});
  }
  // Trimmed but not compacted: spaces and hyphens inside a token belong to it.
  return jsonx::TextObject({{"token", trimmed}});
}

std::vector<PlanSubscriber> MatchSubscribers(const std::vector<PlanSubscriber>& subscribers, std::string_view query,
                                             int limit) {
  std::vector<PlanSubscriber> matches;
  const std::string q = utf8::LowerEachRune(utf8::TrimWhiteSpace(query));
  if (q.empty()) return matches;
  std::string phone;
  if (IsPhoneQuery(q)) {
    phone = onlyDigits(q);
    // For zeros alone find_first_not_of gives npos, so erase empties the string and the phone
    // search stays off. "0803 123 4567" becomes 8031234567, which is found inside 2348031234567.
    phone.erase(0, phone.find_first_not_of('0'));
  }
  const bool searchPhones = phone.size() > kMinPhoneDigits;
  // Reused for every subscriber: a search runs on each keystroke over the
  // whole list.
  std::string name;
  std::string digits;
  for (const PlanSubscriber& subscriber : subscribers) {
    if (!subscriber.Customer) continue;
    name.clear();
    utf8::AppendLowerEachRune(name, subscriber.Customer->Name);
    bool matched = name.find(q) != std::string::npos;
    if (!matched && searchPhones) {
      digits.clear();
      AppendDigits(digits, subscriber.Customer->PhoneNumber);
      matched = digits.find(phone) != std::string::npos;
    }
    if (!matched) continue;
    matches.push_back(subscriber);
    if (limit > 0 && matches.size() >= static_cast<std::size_t>(limit)) break;
  }
  return matches;
}

}  // namespace qb::incoming_orders
