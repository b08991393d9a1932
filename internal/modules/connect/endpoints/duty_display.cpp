/*
 * Decides whether a roster is still current and what a duty's row says. A caller passes the result
 * of Stale to DisplayStatus or CountInitiationHint along with the same instant. The hint compares
 * the label's text, so rewording "Scheduled now" in one place only would switch it off.
 */
#include <algorithm>
#include <array>

#include "internal/modules/connect/endpoints/duties.h"

namespace qb::connect {
namespace {

constexpr auto kStaleAfter = std::chrono::seconds(120);
constexpr auto kAheadAllowance = std::chrono::seconds(30);
constexpr std::array<std::string_view, 6> kKnownStatuses{"scheduled", "active", "gap", "planned", "revoked", "ended"};

}  // namespace

bool DutySnapshot::Stale(clock::SystemTime now) const {
  if (!AsOf) return true;
  if (now - *AsOf > kStaleAfter) return true;
  if (*AsOf - now > kAheadAllowance) return true;
  return NextChangeAt && now >= *NextChangeAt;
}

// The first matching check wins, so their order is part of the rule: an active duty without a
// start but past its end reads "Ended", not "Out of date".
std::string DutyAssignment::DisplayStatus(clock::SystemTime now, bool stale) const {
  if (std::ranges::find(kKnownStatuses, Status) == kKnownStatuses.end()) return "Out of date";
  if (Status == "planned") return "Planned — draft roster";
  if (Status == "revoked") return "Replaced / unavailable";
  if (Status == "ended" || (EndsAt && now >= *EndsAt)) return "Ended";
  if (!StartsAt || !EndsAt || *StartsAt >= *EndsAt) return "Out of date";
  if (Status == "gap" || !TeamMemberID) return "Uncovered duty";
  // Tested this late so that planned, revoked, ended and uncovered rows keep their own label on a
  // stale roster.
  if (stale) return "Out of date";
  return now < *StartsAt ? "Upcoming" : "Scheduled now";
}

bool DutyAssignment::Own(std::string_view user_id) const { return !user_id.empty() && UserID && *UserID == user_id; }

bool DutyAssignment::CountInitiationHint(clock::SystemTime now, bool stale) const {
  return DisplayStatus(now, stale) == "Scheduled now" &&
         std::ranges::find(Capabilities, "stock_count.initiate") != Capabilities.end();
}

std::string DutyKindLabel(std::string_view kind) {
  if (kind == "manager_on_duty") return "Manager on duty";
  if (kind == "shift_supervisor") return "Shift supervisor";
  if (kind == "department_supervisor") return "Department supervisor";
  return "Duty";
}

}  // namespace qb::connect
