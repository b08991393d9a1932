#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/context.h"
#include "internal/clock/clock.h"

// The store's duty roster as the duties screen shows it: who covers which
// duty, handing a duty over with its open tasks, and the rules for what a
// duty's row says.
namespace qb::connect {

// Every roster call gives up after this long.
inline constexpr auto kDutyRequestTimeout = std::chrono::seconds(20);

struct DutyAssignment {
  std::string ID;
  std::string Kind;  // "manager_on_duty", "shift_supervisor", "department_supervisor", ...
  std::optional<std::string> DepartmentID;
  std::optional<std::string> DepartmentName;  // none for store-wide duties
  std::optional<std::string> TeamMemberID;    // none while nobody covers it
  std::optional<std::string> UserID;
  std::optional<std::string> Name;
  std::optional<clock::SystemTime> StartsAt;
  std::optional<clock::SystemTime> EndsAt;
  std::string Source;
  std::string Reason;
  std::string Status;  // "scheduled", "active", "gap", "planned", "revoked", "ended"
  std::vector<std::string> Capabilities;
  std::int64_t Revision = 0;

  // The row's status label at `now` within a roster that is `stale` or not.
  std::string DisplayStatus(clock::SystemTime now, bool stale) const;
  // Whether `user_id` (non-empty) covers this duty.
  bool Own(std::string_view user_id) const;
  // Whether the row hints that a stock count may be started.
  bool CountInitiationHint(clock::SystemTime now, bool stale) const;
};

struct DutySnapshot {
  std::optional<clock::SystemTime> AsOf;
  std::string Timezone;
  std::vector<DutyAssignment> Duties;
  std::vector<DutyAssignment> RecentDuties;
  std::optional<clock::SystemTime> NextChangeAt;

  // Whether the roster can no longer be trusted at `now`: computed over
  // 120 s ago (or over 30 s ahead of this till's clock), or past its next
  // change.
  bool Stale(clock::SystemTime now) const;
};

struct DutyTask {
  std::string ID;
  std::string Title;
  std::string Status;
  std::optional<std::string> DutyAssignmentID;
};

struct DutyTaskPage {
  std::vector<DutyTask> Results;
  std::optional<std::string> Next;
  std::int64_t Count = 0;
};

// "Manager on duty", "Shift supervisor", "Department supervisor", else "Duty".
std::string DutyKindLabel(std::string_view kind);

// The context of one roster call: bound to the signed-in staff session, user
// and store, asking `guard` before sending, and limited to
// kDutyRequestTimeout.
std::pair<Context, CancelFunc> DutyRequestContext(const Context& ctx, std::string session_token,
                                                  std::string user_id, std::string store_id,
                                                  std::function<bool()> guard);

}  // namespace qb::connect
