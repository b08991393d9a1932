/*
 * Turns meal plan records and failures into the short English texts a counter screen shows. Codes
 * and statuses are looked up in fixed tables, with a fallback for those the tables don't hold.
 * Lines are built from parts joined by appendPart and joinNonEmpty, which trim each part and drop
 * blank ones, so optional fields leave no stray separators. Times pass through showTime, which
 * puts them in the named zone or, if PlanZones can't supply it, in the offset they were written
 * with. Text that can't be parsed as a time or date is returned as it came.
 */
#include "internal/ui/panels/incoming/plan_texts.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <chrono>
#include <utility>
#include <vector>

#include "internal/jsonx/document.h"
#include "internal/modules/checkout/cart/money_format.h"
#include "internal/modules/incoming_orders/plans/plan_records.h"
#include "internal/modules/incoming_orders/plans/scheduled_request.h"
#include "internal/timetext/timetext.h"
#include "internal/ui/panels/incoming/detail_texts.h"
#include "internal/utf8/letter_case.h"
#include "internal/utf8/white_space.h"

namespace qb::incoming {
namespace {

using Pair = std::pair<std::string_view, std::string_view>;

constexpr Pair kExecutionTexts[] = {
    {"ready", "Ready for pickup"},
    {"queued", "Sent to the kitchen"},
    {"no_show", "Missed"},
    {"exception", "Needs a manager"},
    {"preparing", "Being prepared"},
    {"processing", "Being prepared"},
    {"unreleased", "Not sent to the kitchen yet"},
    {"handed_over", "Handed over"},
};

// Also used by planBlocker for its codes. An unknown code gets its prettyStatus text and the
// advice to ask a manager.
constexpr Pair kExceptionTexts[] = {
    {"customer_skip", "The customer skipped this meal."},
    {"paid_exception", "A manager needs to check this payment before handover."},
    {"release_failed", "The kitchen ticket couldn't be sent. Ask a manager."},
    {"routine_paused", "The customer's routine is paused, so this meal is on hold."},
    {"payment_pending", "The customer's payment is still going through."},
    {"funding_required", "This meal hasn't been paid for yet."},
    {"payment_refunded", "This meal was refunded. Don't hand it over."},
    {"routine_replaced", "This meal was replaced by a newer booking."},
    {"acknowledgement_required", "The kitchen hasn't accepted this meal yet."},
    {"legacy_confirmation_required", "The customer needs to confirm this meal again in their app."},
};

// Searched by code before the status table, so a known code wins: cutoff_passed sent with status
// 403 gives the text about the meal, not the one about permission.
constexpr Pair kFailureTitles[] = {
    {"paused", "This meal plan is paused."},
    {"expired", "This meal plan has expired."},
    {"cancelled", "This meal was cancelled."},
    {"not_ready", "The kitchen hasn't marked this meal ready yet."},
    {"unavailable", "That item isn't available right now."},
    {"invalid_selection", "That item isn't available right now."},
    {"invalid_pass", "This pass isn't valid here. It may have expired or belong to another branch."},
    {"branch_closed", "The branch is closed for this time."},
    {"cutoff_passed", "It's too late to change this meal."},
    {"service_window_passed", "It's too late to change this meal."},
    {"payment_pending", "This meal hasn't been paid for yet."},
    {"funding_required", "This meal hasn't been paid for yet."},
    {"version_conflict", "Someone else just changed this meal. Tap Check again to see the latest."},
    {"insufficient_units", "No meals left on this plan."},
    {"invalid_resolution", "This pass check has expired. Tap Check again or scan the pass again."},
    {"resolution_expired", "This pass check has expired. Tap Check again or scan the pass again."},
    {"idempotency_conflict", "This till sent a mismatched request. Nothing changed; try again."},
    {"invalid_idempotency_key", "This till sent a mismatched request. Nothing changed; try again."},
    {"wait_confirmation_required", "Ask the customer to accept the wait first."},
    {"identity_attestation_required", "A manager must check the customer's ID and say how."},
    {"recipient_confirmation_required", "Confirm who is collecting before handing over."},
};

constexpr std::pair<int, std::string_view> kStatusTitles[] = {
    {401, "Your sign-in has expired. Sign in again."},
    {403, "You don't have permission to do this. Ask a manager."},
    {404, "Couldn't find that meal plan or order at this branch."},
    {429, "Too many checks in a minute. Wait a moment and try again."},
};

constexpr std::string_view kBlockerFallback = "This meal needs a manager. Tap Check again for the latest.";
constexpr std::string_view kSeparator = " · ";

// Starts at Sunday because dayText indexes it with c_encoding, where Sunday is 0.
constexpr std::array<std::string_view, 7> kWeekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

template <typename Key, std::size_t N>
std::optional<std::string_view> lookUp(const std::pair<Key, std::string_view> (&table)[N], const auto& key) {
  for (const auto& [k, text] : table) {
    if (k == key) return text;
  }
  return std::nullopt;
}

// Appends the trimmed text after `separator` unless it is empty.
void appendPart(std::string& out, std::string_view separator, std::string_view text) {
  text = utf8::TrimWhiteSpace(text);
  if (text.empty()) return;
  if (!out.empty()) out += separator;
  out += text;
}

// Takes off one suffix at most: 2.000 without .000 is 2, while 2.500 stays as it is.
std::string_view withoutSuffix(std::string_view text, std::string_view suffix) {
  return text.ends_with(suffix) ? text.substr(0, text.size() - suffix.size()) : text;
}

std::string mealsLeft(std::int64_t units) {
  return units == 1 ? std::string("1 meal left") : fmt::format("{} meals left", units);
}

// A time as the counter shows it: the wall clock of its zone and the zone's
// abbreviation.
struct shownTime {
  std::chrono::local_seconds local;
  std::string abbreviation;
};

// "Z" or the "+hh:mm" the text ends with; the text is a valid RFC 3339 time.
std::chrono::seconds writtenOffset(std::string_view text) {
  if (text.ends_with('Z') || text.ends_with('z') || text.size() < 6) return std::chrono::seconds(0);
  // For +05:30 the hours are characters 1 and 2 of the tail and the minutes 4 and 5, giving 19800
  // s.
  const std::string_view tail = text.substr(text.size() - 6);
  int hours = 0, minutes = 0;
  std::from_chars(tail.data() + 1, tail.data() + 3, hours);
  std::from_chars(tail.data() + 4, tail.data() + 6, minutes);
  const std::chrono::seconds offset = std::chrono::hours(hours) + std::chrono::minutes(minutes);
  // The sign covers hours and minutes together: -03:30 is -12600 s.
  return tail.front() == '-' ? -offset : offset;
}

// The written offset's own name: "UTC" for none, else "+0100".
std::string offsetName(std::chrono::seconds offset) {
  if (offset == std::chrono::seconds(0)) return "UTC";
  // Made positive before it is split, so that the remainder carries no minus of its own: -12600 s
  // is 210 minutes, written -0330.
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(offset < offset.zero() ? -offset : offset);
  return fmt::format("{}{:02}{:02}", offset < offset.zero() ? '-' : '+', minutes.count() / 60, minutes.count() % 60);
}

// Empty only if the text isn't a valid time. An unknown or empty zone name isn't a failure: the
// time is then shown with its own offset.
std::optional<shownTime> showTime(std::string_view text, std::string_view zoneName, PlanZones& zones) {
  Result<timetext::Time> instant = timetext::ParseRFC3339(text);
  if (!instant) return std::nullopt;
  const auto seconds = std::chrono::floor<std::chrono::seconds>(*instant);
  if (std::optional<storetime::Zone> zone = zones.Find(zoneName)) {
    const storetime::Time shown(seconds, *zone);
    return shownTime{std::chrono::floor<std::chrono::seconds>(shown.LocalTime()), shown.Abbreviation()};
  }
  const std::chrono::seconds offset = writtenOffset(text);
  // Adding the offset turns the instant back into the written wall clock: 12:30+01:00 is 11:30
  // UTC, and 3600 s more gives 12:30 with the name +0100.
  return shownTime{std::chrono::local_seconds(seconds.time_since_epoch() + offset), offsetName(offset)};
}

// "Thu 5 Mar".
std::string dayText(std::chrono::local_seconds local) {
  // The day is taken from local time, so a time near midnight gets the date of its zone and not
  // that of UTC.
  const auto day = std::chrono::floor<std::chrono::days>(local);
  const std::chrono::year_month_day date(day);
  return fmt::format("{} {} {}", kWeekdays[std::chrono::weekday(day).c_encoding()], static_cast<unsigned>(date.day()),
                     kMonths[static_cast<unsigned>(date.month()) - 1]);
}

// "12:30".
std::string clockText(std::chrono::local_seconds local) {
  const std::chrono::hh_mm_ss clock(local - std::chrono::floor<std::chrono::days>(local));
  return fmt::format("{:02}:{:02}", clock.hours().count(), clock.minutes().count());
}

std::string fullText(const shownTime& t) {
  return fmt::format("{}, {} {}", dayText(t.local), clockText(t.local), t.abbreviation);
}

}  // namespace

std::string executionText(std::string_view status) {
  if (auto text = lookUp(kExecutionTexts, status)) return std::string(*text);
  return prettyStatus(status);
}

std::string exceptionText(std::string_view code) {
  if (auto text = lookUp(kExceptionTexts, code)) return std::string(*text);
  return prettyStatus(code) + ". Ask a manager.";
}

// Tries the code, then the status, then the failure's own message, and uses the fallback only when
// all three give nothing.
std::string failureTitle(const incoming_orders::ScheduledErrorClass& failure, std::string_view fallback) {
  if (auto title = lookUp(kFailureTitles, failure.Code)) return std::string(*title);
  if (auto title = lookUp(kStatusTitles, failure.Status)) return std::string(*title);
  if (!failure.Message.empty()) return failure.Message;
  return std::string(fallback);
}

std::string failureDetail(const incoming_orders::ScheduledErrorClass& failure, std::string_view fallback) {
  // The message is shown as detail only if it isn't the title already, which happens when neither
  // code nor status is in the tables. The empty fallback passed here is never reached, as a
  // message that isn't empty is returned before it.
  if (!failure.Message.empty() && failure.Message != failureTitle(failure, "")) return failure.Message;
  // A failure with a status but no further message gets no detail; the fallback is kept for
  // failures with status 0.
  if (failure.Status != 0) return "";
  return std::string(fallback);
}

std::string planBlocker(std::string_view blockerJSON) {
  Result<jsonx::Document> doc = jsonx::Parse(blockerJSON);
  if (!doc) return std::string(kBlockerFallback);
  const jsonx::Value& root = doc->Root();
  // A bare string is taken as a code, so "customer_skip" gives the same text as an object holding
  // only that code.
  if (root.GetKind() == jsonx::Kind::kString) return exceptionText(*root.AsText());
  if (root.GetKind() != jsonx::Kind::kObject) return std::string(kBlockerFallback);
  // A missing key and a value that isn't text both count as empty, so the search moves on from
  // message to detail to code.
  auto text = [&](std::string_view key) -> std::string_view {
    const jsonx::Value* value = root.Find(key);
    if (value == nullptr) return {};
    Result<std::string_view> read = value->AsText();
    return read ? *read : std::string_view{};
  };
  if (std::string_view message = text("message"); !message.empty()) return std::string(message);
  if (std::string_view detail = text("detail"); !detail.empty()) return std::string(detail);
  if (std::string_view code = text("code"); !code.empty()) return exceptionText(code);
  return std::string(kBlockerFallback);
}

std::string summaryLine(const incoming_orders::PlanResolution& resolution,
                        const incoming_orders::PlanOccurrence* shown) {
  // With every part present the line reads like: Ready for pickup · Standing order · 3 meals left
  // · 1 booked · use by 5 Mar.
  std::string line;
  if (shown != nullptr) {
    appendPart(line, kSeparator, executionText(shown->ExecutionStatus));
    if (shown->ServiceKind == "standing_order") appendPart(line, kSeparator, "Standing order");
  }
  if (const auto& subscription = resolution.Subscription) {
    appendPart(line, kSeparator, mealsLeft(subscription->AvailableUnits));
    if (subscription->ReservedUnits > 0) {
      appendPart(line, kSeparator, fmt::format("{} booked", subscription->ReservedUnits));
    }
    if (!subscription->UseByDate.empty()) appendPart(line, kSeparator, "use by " + useBy(subscription->UseByDate));
  }
  return line.empty() ? std::string("No meal booked for now") : line;
}

std::optional<storetime::Zone> PlanZones::Find(std::string_view name) {
  if (name.empty()) return std::nullopt;
  // Held while a zone loads, so two callers can't load the same name twice.
  std::lock_guard lock(mu_);
  auto found = zones_.find(name);
  if (found == zones_.end()) {
    Result<storetime::Zone> loaded = storetime::Zone::Load(name);
    // A failed load is stored as an empty entry, so a bad name is tried once and not again for
    // each time shown.
    found = zones_.emplace(std::string(name), loaded ? std::optional(*loaded) : std::nullopt).first;
  }
  return found->second;
}

std::string planTime(std::string_view time, std::string_view zoneName, PlanZones& zones) {
  const std::optional<shownTime> shown = showTime(time, zoneName, zones);
  return shown ? fullText(*shown) : std::string(time);
}

std::string planClock(std::string_view time, std::string_view zoneName, PlanZones& zones) {
  const std::optional<shownTime> shown = showTime(time, zoneName, zones);
  return shown ? clockText(shown->local) : std::string(time);
}

std::string planWindow(std::string_view start, std::string_view end, std::string_view zoneName, PlanZones& zones) {
  const std::optional<shownTime> from = showTime(start, zoneName, zones);
  const std::optional<shownTime> to = showTime(end, zoneName, zones);
  // With one end unreadable, only the start is shown; planTime returns it as it came if it is the
  // one that failed.
  if (!from || !to) return planTime(start, zoneName, zones);
  // On one day the date and zone are written once, as in Thu 5 Mar, 12:30–13:00 UTC. A window that
  // crosses local midnight gives both ends in full.
  if (std::chrono::floor<std::chrono::days>(from->local) == std::chrono::floor<std::chrono::days>(to->local)) {
    return fmt::format("{}, {}–{} {}", dayText(from->local), clockText(from->local), clockText(to->local),
                       to->abbreviation);
  }
  return fullText(*from) + " – " + fullText(*to);
}

std::string useBy(std::string_view date) {
  int year = 0;
  unsigned month = 0, day = 0;
  // The length is tested first, which makes the fixed positions below valid. Each from_chars must
  // also stop exactly at its field's end, so 2x for a day is refused.
  const bool shaped = date.size() == 10 && date[4] == '-' && date[7] == '-' &&
                      std::from_chars(date.data(), date.data() + 4, year).ptr == date.data() + 4 &&
                      std::from_chars(date.data() + 5, date.data() + 7, month).ptr == date.data() + 7 &&
                      std::from_chars(date.data() + 8, date.data() + 10, day).ptr == date.data() + 10;
  // ok() refuses days such as 30 Feb and months outside 1 to 12, so month - 1 is a valid index
  // below. The year is checked but not shown.
  if (!shaped || !std::chrono::year_month_day(std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)).ok()) {
    return std::string(date);
  }
  return fmt::format("{} {}", day, kMonths[month - 1]);
}

std::string occurrenceChoice(const incoming_orders::PlanOccurrence& occurrence, PlanZones& zones) {
  std::string names;
  for (const incoming_orders::PlanItem& item : occurrence.Items) {
    appendPart(names, ", ", item.Name.empty() ? item.NameSnapshot : item.Name);
  }
  // The strings made in this list live until the end of the statement, by which time joinNonEmpty
  // has copied them.
  return joinNonEmpty(kSeparator, {planTime(occurrence.FulfillmentStartAt, occurrence.Timezone, zones), names,
                                   executionText(occurrence.ExecutionStatus)});
}

std::string subscriberLabel(const incoming_orders::PlanSubscriber& subscriber) {
  std::string name, hint;
  if (subscriber.Customer) {
    name = subscriber.Customer->Name;
    std::string digits;
    for (char c : subscriber.Customer->PhoneNumber) {
      if (c >= '0' && c <= '9') digits += c;
    }
    // Shows the last four digits: 12345678 becomes •••5678. A number of four digits or fewer shows
    // only the dots, since its last four would be all of it.
    if (!digits.empty()) hint = digits.size() <= 4 ? "•••" : "•••" + digits.substr(digits.size() - 4);
  }
  return joinNonEmpty(kSeparator, {name, hint, subscriber.Plan.Name, mealsLeft(subscriber.AvailableUnits),
                                   subscriber.Paused ? "paused" : ""});
}

std::string planItemLabel(const incoming_orders::PlanItem& item) {
  std::string label = fmt::format("{} {}", withoutSuffix(item.Quantity, ".000"), item.Unit);
  label += kSeparator;
  label += item.Name.empty() ? item.NameSnapshot : item.Name;
  for (const incoming_orders::PlanOptionLabel& option : item.OptionLabels) {
    const std::string written = fmt::format("{} {}", option.Quantity.String(), option.Name);
    const std::string_view body = utf8::TrimWhiteSpace(written);
    // Skipped before the separator is added, or an empty option would leave two in a row.
    if (body.empty()) continue;
    label += kSeparator;
    if (!option.GroupName.empty()) label += option.GroupName + ": ";
    label += body;
  }
  if (!item.Notes.empty()) label += std::string(kSeparator) + item.Notes;
  label += kSeparator;
  // The status is tested before the list: an empty list counts as none declared only if the
  // information was provided. Swapping the two would report missing information as no allergens.
  if (item.AllergenInformationStatus != "provided") {
    label += "Allergen information unavailable";
  } else if (item.Allergens.empty()) {
    label += "No allergens declared";
  } else {
    label += fmt::format("Allergens: {}", fmt::join(item.Allergens, ", "));
  }
  return label;
}

std::string extraLabel(const incoming_orders::PlanExtra& extra) {
  const std::string_view quantity = withoutSuffix(withoutSuffix(extra.Quantity.String(), ".000"), ".00");
  const std::string label =
      quantity.empty() || quantity == "1" ? extra.Name : fmt::format("{} × {}", quantity, extra.Name);
  // An empty amount stays an empty text, which joinNonEmpty drops, so the extra shows without a
  // price.
  const std::string amount = extra.Amount.Amount.Empty()
                                 ? std::string()
                                 : checkout::FormatMoney(extra.Amount.Amount.String(), extra.Amount.Currency);
  return joinNonEmpty(kSeparator, {label, amount});
}

std::string joinNonEmpty(std::string_view separator, std::initializer_list<std::string_view> texts) {
  std::string joined;
  for (std::string_view text : texts) appendPart(joined, separator, text);
  return joined;
}

// Case and spacing don't count: "Meal  Box" equals "meal box", because the words are rejoined with
// single spaces and folded before comparing.
bool sameName(std::string_view a, std::string_view b) {
  auto normal = [](std::string_view name) {
    return utf8::FoldEachRune(fmt::format("{}", fmt::join(utf8::SplitWords(name), " ")));
  };
  return normal(a) == normal(b);
}

std::string sentenceCase(std::string_view text) {
  text = utf8::TrimWhiteSpace(text);
  // Blank text stays empty and doesn't become a lone full stop.
  if (text.empty()) return "";
  std::string sentence = utf8::UpperFirstRune(text);
  if (!sentence.ends_with('.')) sentence += '.';
  return sentence;
}

}  // namespace qb::incoming
