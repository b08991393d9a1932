/*
 * Builds the JSON text of duty rosters and task pages from plain structs whose defaults describe a
 * usual case, so a caller sets only what matters to it. RosterJSON passes its `asOf` to DutyJSON,
 * which turns each duty's offsets into absolute stamps. Missing optional values are written as
 * null, not left out.
 */
#pragma once

// Duty rosters and task pages as the backend writes them, for the tests,
// the screens gallery and the benchmark.

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "internal/clock/clock.h"
#include "internal/storetime/zone.h"

namespace qb::duties::testing {

// RFC 3339 in UTC.
inline std::string Stamp(clock::SystemTime t) { return storetime::Time(t, storetime::Zone::UTC()).RFC3339(); }

// One assignment; times are offsets from the roster's `asOf`.
struct Duty {
  std::string id;
  std::string kind = "manager_on_duty";
  // Feeds two JSON fields: "Bakery" gives department_name "Bakery" and department_id "dep-Bakery".
  // Unset, both are null.
  std::optional<std::string> department;
  std::optional<std::string> user;  // the holder's user id
  std::optional<std::string> name = "Bo Holder";
  std::optional<std::string> member = "tm-1";
  // With the defaults the duty began an hour before `asOf` and ends an hour after it, so it is
  // running at that moment.
  std::chrono::seconds startsIn{-3600};
  std::chrono::seconds endsIn{3600};
  std::string status = "active";
  std::int64_t revision = 1;
  std::vector<std::string> capabilities;
  std::string source = "manual";
  std::string reason = "Published rota";
};

// Set `asOf` to the clock the reader judges by; left at its default, every duty lies around that
// default time.
struct Roster {
  clock::SystemTime asOf{};
  std::string timezone = "Africa/Lagos";
  std::vector<Duty> duties;
  std::vector<Duty> recent;
  // An absolute time, unlike the offsets in Duty.
  std::optional<clock::SystemTime> nextChangeAt;
};

// The nested braces become a JSON object because each inner pair starts with a string key.
inline nlohmann::json DutyJSON(const Duty& d, clock::SystemTime asOf) {
  auto nullable = [](const std::optional<std::string>& v) { return v ? nlohmann::json(*v) : nlohmann::json(); };
  return {{"id", d.id},
          {"kind", d.kind},
          {"department_id", d.department ? nlohmann::json("dep-" + *d.department) : nlohmann::json()},
          {"department_name", nullable(d.department)},
          {"team_member_id", nullable(d.member)},
          {"user_id", nullable(d.user)},
          {"name", nullable(d.name)},
          {"starts_at", Stamp(asOf + d.startsIn)},
          {"ends_at", Stamp(asOf + d.endsIn)},
          {"source", d.source},
          {"reason", d.reason},
          {"status", d.status},
          {"capabilities", d.capabilities},
          {"revision", d.revision}};
}

inline std::string RosterJSON(const Roster& r) {
  // Made arrays explicitly: a default JSON value is null, so an empty list would otherwise be
  // written as null and not as [].
  nlohmann::json duties = nlohmann::json::array(), recent = nlohmann::json::array();
  for (const Duty& d : r.duties) duties.push_back(DutyJSON(d, r.asOf));
  for (const Duty& d : r.recent) recent.push_back(DutyJSON(d, r.asOf));
  return nlohmann::json{{"as_of", Stamp(r.asOf)},
                        {"timezone", r.timezone},
                        {"duties", duties},
                        {"recent_duties", recent},
                        {"next_change_at", r.nextChangeAt ? nlohmann::json(Stamp(*r.nextChangeAt)) : nlohmann::json()}}
      .dump();
}

struct Task {
  std::string id;
  std::string title;
  std::string duty;  // the duty it belongs to
  std::string status = "in_progress";
};

// `count` is the number of tasks on this page, not a total over several pages. Without `next` the
// field is null, which makes this the last page.
inline std::string TaskPageJSON(const std::vector<Task>& tasks, std::optional<std::string> next = std::nullopt) {
  nlohmann::json results = nlohmann::json::array();
  for (const Task& t : tasks) {
    results.push_back({{"id", t.id}, {"title", t.title}, {"status", t.status}, {"duty_assignment_id", t.duty}});
  }
  return nlohmann::json{{"results", results},
                        {"next", next ? nlohmann::json(*next) : nlohmann::json()},
                        {"count", tasks.size()}}
      .dump();
}

}  // namespace qb::duties::testing
