/*
 * Checks how RosterRows merges the current and recent duties of a snapshot into the rows shown to
 * one member. A table of cases builds both lists with D, passes them to RosterRows for member 7
 * and compares the result as the short strings made by Labels. One comparison therefore covers
 * which revision won, the order of the rows and the recent flag.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/ui/panels/duties/panel.h"

namespace qb::duties {
namespace {

// The holder defaults to 9, not the member 7 used below, so a recent entry built without an
// explicit user counts as somebody else's.
connect::DutyAssignment D(std::string id, std::int64_t revision, std::string status = "active",
                          std::string kind = "department_supervisor", std::optional<std::string> user = "9") {
  connect::DutyAssignment duty;
  duty.ID = std::move(id);
  duty.Revision = revision;
  duty.Status = std::move(status);
  duty.Kind = std::move(kind);
  duty.UserID = std::move(user);
  return duty;
}

// "id:revision", with " recent" for a recent row.
std::vector<std::string> Labels(const std::vector<dutyRow>& rows) {
  std::vector<std::string> labels;
  for (const dutyRow& row : rows) {
    labels.push_back(row.duty->ID + ":" + std::to_string(row.duty->Revision) + (row.recent ? " recent" : ""));
  }
  return labels;
}

// Merging comes before the filter on the member. In the third case the recent a and b win at
// revision 4 and replace the live rows, then are dropped because user 9 holds them, so no row is
// left.
TEST(RosterRowsTest, OneRowPerDutyOfTheMember) {
  const std::string me = "7";
  struct Case {
    const char* name;
    std::vector<connect::DutyAssignment> duties;
    std::vector<connect::DutyAssignment> recent;
    std::vector<std::string> want;
  } cases[] = {
      {"a higher revision replaces the row where the id first appeared",
       {D("a", 1), D("b", 1), D("a", 3), D("a", 2)},
       {},
       {"a:3", "b:1"}},
      {"a recent entry of a higher revision takes the row and its recent flag",
       {D("a", 1, "active", "department_supervisor", me), D("b", 1)},
       {D("a", 2, "ended", "department_supervisor", me)},
       {"b:1", "a:2 recent"}},
      {"at equal revisions an ended or revoked entry beats a live one",
       {D("a", 4, "active"), D("b", 4, "scheduled")},
       {D("a", 4, "revoked"), D("b", 4, "ended")},
       {}},
      {"at equal revisions a live entry never beats an ended one",
       {D("a", 4, "ended"), D("b", 4, "revoked")},
       {D("a", 4, "active"), D("b", 4, "ended")},
       {"a:4", "b:4"}},
      {"recent duties of others are dropped, the member's come after the current ones",
       {D("c", 1)},
       {D("r1", 1, "ended", "manager_on_duty", "8"), D("r2", 1, "ended", "manager_on_duty", me),
        D("r3", 1, "ended", "manager_on_duty", std::nullopt)},
       {"c:1", "r2:1 recent"}},
      {"managers, then shift supervisors, then the rest, each in the snapshot's order",
       {D("d1", 1, "active", "department_supervisor"), D("s1", 1, "active", "shift_supervisor"),
        D("x", 1, "active", "cleaning"), D("m1", 1, "active", "manager_on_duty"),
        D("s2", 1, "active", "shift_supervisor"), D("d2", 1, "active", "department_supervisor"),
        D("m2", 1, "active", "manager_on_duty")},
       {D("rm", 1, "ended", "manager_on_duty", me)},
       {"m1:1", "m2:1", "s1:1", "s2:1", "d1:1", "x:1", "d2:1", "rm:1 recent"}},
  };
  // The case name goes into the failure message, since all cases share this one expectation.
  for (const Case& c : cases) {
    connect::DutySnapshot snapshot;
    snapshot.Duties = c.duties;
    snapshot.RecentDuties = c.recent;
    EXPECT_EQ(Labels(RosterRows(snapshot, me)), c.want) << c.name;
  }
}

}  // namespace
}  // namespace qb::duties
