#pragma once

#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "internal/storetime/zone.h"

namespace qb::incoming_orders {
struct PlanExtra;
struct PlanItem;
struct PlanOccurrence;
struct PlanResolution;
struct PlanSubscriber;
struct ScheduledErrorClass;
}  // namespace qb::incoming_orders

// The sentences and one-line labels the meal-plan counter speaks to the
// cashier in: backend statuses, codes and refusals worded, meals, extras and
// subscribers composed, backend times shown in the zone each record names.
// Pure functions of their arguments, but for the zones' lookup.
namespace qb::incoming {

// "ready" → "Ready for pickup"; an unknown status in its own words.
std::string executionText(std::string_view status);
// An exception or blocker code as a sentence; an unknown one asks for a manager.
std::string exceptionText(std::string_view code);

// A refused or failed action as a banner: the title by the reply's code,
// then its status, then its message, then `fallback`; the detail is the
// reply's message when the title is not already it, nothing for another
// reply, and `fallback` when there was no reply at all.
std::string failureTitle(const incoming_orders::ScheduledErrorClass& failure, std::string_view fallback);
std::string failureDetail(const incoming_orders::ScheduledErrorClass& failure, std::string_view fallback);

// One blocker as the backend sent it (raw JSON): a code, or an object with
// "message", "detail" or "code".
std::string planBlocker(std::string_view blockerJSON);

// The customer view's line: the shown meal's state, the units left and
// booked, the use-by date; "No meal booked for now" when none is known.
std::string summaryLine(const incoming_orders::PlanResolution& resolution,
                        const incoming_orders::PlanOccurrence* shown);

// The zones the meal-plan records name, each looked up once; a name the
// system does not know is remembered as unknown. Any thread.
class PlanZones {
 public:
  // None for an empty or unknown name.
  std::optional<storetime::Zone> Find(std::string_view name);

 private:
  std::mutex mu_;
  std::map<std::string, std::optional<storetime::Zone>, std::less<>> zones_;  // guarded by mu_
};

// "Thu 5 Mar, 12:30 WAT": an RFC 3339 time in the named zone, or in the
// offset it was written with when the zone is unknown; text that is no such
// time comes back unchanged.
std::string planTime(std::string_view time, std::string_view zoneName, PlanZones& zones);
// "12:30", likewise.
std::string planClock(std::string_view time, std::string_view zoneName, PlanZones& zones);
// "Thu 5 Mar, 12:00–13:00 WAT" within one day, else both ends in full
// joined by " – "; the start alone when either end is no time.
std::string planWindow(std::string_view start, std::string_view end, std::string_view zoneName, PlanZones& zones);
// "2026-03-07" → "7 Mar"; anything else unchanged.
std::string useBy(std::string_view date);

// The label of a meal's button in "Meals on this pass": when, what, its state.
std::string occurrenceChoice(const incoming_orders::PlanOccurrence& occurrence, PlanZones& zones);
// A subscriber found by search: name, a hint of the phone, plan, units left.
std::string subscriberLabel(const incoming_orders::PlanSubscriber& subscriber);
// A meal item or selection: quantity and unit, name, options, notes, allergens.
std::string planItemLabel(const incoming_orders::PlanItem& item);
// "2 × Plantain · ₦500.00".
std::string extraLabel(const incoming_orders::PlanExtra& extra);

// The texts trimmed, the empty ones left out, the rest joined by `separator`.
std::string joinNonEmpty(std::string_view separator, std::initializer_list<std::string_view> texts);
// Whether two names name the same person: white space runs as one blank,
// the ends trimmed, letter case ignored.
bool sameName(std::string_view a, std::string_view b);
// Trimmed, the first letter upper-cased and a final "." added when missing.
std::string sentenceCase(std::string_view text);

}  // namespace qb::incoming
