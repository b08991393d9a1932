/*
 * Sends the roster and task calls of APIClient and reads their JSON replies into the duty records.
 * A caller first makes a context with DutyRequestContext; each call then builds its path from
 * escaped ids, goes out through DoUserAuth and fills a local result in a reader callback. Bad data
 * is contained in layers: an unreadable duty time leaves just that time unset, another bad field
 * costs its one record, and a bad member of the snapshot or page itself fails the whole read.
 */
#include "internal/modules/connect/endpoints/duties.h"

#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/record_list.h"
#include "internal/jsonx/value.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/endpoints/endpoint_wire.h"
#include "internal/modules/connect/client/staff_scope.h"
#include "internal/timetext/timetext.h"
#include "internal/urlx/escape.h"

namespace qb::connect {
namespace {

// Reads an RFC 3339 text into `field`. An absent member leaves the field unset without an error,
// while a value that is not text or does not parse marks the reader as failed under `key`.
void Time(jsonx::ObjectReader& reader, std::string_view key, std::optional<clock::SystemTime>& field) {
  const jsonx::Value* value = reader.Member(key);
  if (value == nullptr) return;
  auto text = value->AsText();
  if (!text) return reader.Fail(key, text.error());
  auto time = timetext::ParseRFC3339(*text);
  if (!time) return reader.Fail(key, time.error());
  field = *time;
}

// A duty time that cannot be read (the zero time "0001-01-01T00:00:00Z"
// among them, which no clock value holds) is unknown, as a null one is: the
// roster shows "Time unavailable" for it.
void DutyTime(const jsonx::Value& duty, const std::string& path, jsonx::UnknownFields& unknown, std::string_view key,
              std::optional<clock::SystemTime>& field) {
  // The time is read through a reader separate from the one ReadDutyAssignment uses for the other
  // fields, so a failure here does not show in that reader's Outcome and the duty is kept.
  jsonx::ReadOrLeaveUnknown(duty, path, unknown, [&](jsonx::ObjectReader& reader) { Time(reader, key, field); });
}

// Reads one duty of a roster list. The two times are the only fields that may be unreadable
// without losing the record: "starts_at":7 leaves StartsAt unset, but "revision":"three" makes the
// outcome a failure and the duty is left out of the list.
Status ReadDutyAssignment(const jsonx::Value& value, const std::string& path, DutyAssignment& duty,
                          jsonx::UnknownFields& unknown) {
  jsonx::ObjectReader reader(value, path);
  reader.Text("id", duty.ID);
  reader.Text("kind", duty.Kind);
  NullableText(reader, "department_id", duty.DepartmentID);
  NullableText(reader, "department_name", duty.DepartmentName);
  NullableText(reader, "team_member_id", duty.TeamMemberID);
  NullableText(reader, "user_id", duty.UserID);
  NullableText(reader, "name", duty.Name);
  DutyTime(value, path, unknown, "starts_at", duty.StartsAt);
  DutyTime(value, path, unknown, "ends_at", duty.EndsAt);
  reader.Text("source", duty.Source);
  reader.Text("reason", duty.Reason);
  reader.Text("status", duty.Status);
  reader.List("capabilities", duty.Capabilities, jsonx::ReadText);
  reader.Int("revision", duty.Revision);
  return reader.Outcome();
}

// Reads the roster reply shared by the three roster calls. Here as_of and next_change_at go
// through Time directly, not DutyTime, so an unreadable one fails the whole snapshot; an absent
// as_of is accepted, and DutySnapshot::Stale then counts the roster as stale.
Status ReadSnapshot(const jsonx::Value& reply, DutySnapshot& snapshot, const logging::Logger& logger) {
  jsonx::ObjectReader reader(reply);
  Time(reader, "as_of", snapshot.AsOf);
  reader.Text("timezone", snapshot.Timezone);
  jsonx::ReadRecordsMember(reader, "duties", snapshot.Duties, {logger, "duties"}, ReadDutyAssignment);
  jsonx::ReadRecordsMember(reader, "recent_duties", snapshot.RecentDuties, {logger, "recent duties"},
                           ReadDutyAssignment);
  Time(reader, "next_change_at", snapshot.NextChangeAt);
  return reader.Outcome();
}

Status ReadTask(const jsonx::Value& value, const std::string& path, DutyTask& task) {
  jsonx::ObjectReader reader(value, path);
  reader.Text("id", task.ID);
  reader.Text("title", task.Title);
  reader.Text("status", task.Status);
  NullableText(reader, "duty_assignment_id", task.DutyAssignmentID);
  return reader.Outcome();
}

Status ReadTaskPage(const jsonx::Value& reply, DutyTaskPage& page, const logging::Logger& logger) {
  jsonx::ObjectReader reader(reply);
  jsonx::ReadRecordsMember(reader, "results", page.Results, {logger, "duty tasks"}, ReadTask);
  NullableText(reader, "next", page.Next);
  reader.Int("count", page.Count);
  return reader.Outcome();
}

// Store "st 1", duty "d/1" and action "handover" give
// "/v1/api/rosters/st%201/duties/d%2F1/handover/". Escaping the slash keeps an id within one path
// segment. `action` is inserted unescaped, so it must be a fixed word that is valid in a path.
std::string DutyPath(std::string_view store_id, std::string_view duty_id, std::string_view action) {
  return "/v1/api/rosters/" + urlx::PathSegmentEscape(store_id) + "/duties/" + urlx::PathSegmentEscape(duty_id) +
         "/" + std::string(action) + "/";
}

}  // namespace

std::pair<Context, CancelFunc> DutyRequestContext(const Context& ctx, std::string session_token,
                                                  std::string user_id, std::string store_id,
                                                  std::function<bool()> guard) {
  Context scoped = UserSessionContext(ctx, std::move(session_token), {std::move(user_id), std::move(store_id)});
  // The guard is added to the scoped context and the timeout wraps both, so the one returned
  // context carries the staff scope, the guard and the deadline. The returned CancelFunc belongs
  // to that timeout.
  return WithTimeout(UserRequestGuardContext(scoped, std::move(guard)), kDutyRequestTimeout);
}

Result<DutySnapshot> APIClient::GetDuties(const Context& ctx, std::string_view store_id) {
  DutySnapshot snapshot;
  auto sent = DoUserAuth(ctx, "GET", "/v1/api/rosters/" + urlx::PathSegmentEscape(store_id) + "/duties/",
                         std::nullopt,
                         [&](const jsonx::Value& reply) { return ReadSnapshot(reply, snapshot, logger_); });
  // The prefix ends up in front of the cause, as in "get duties: staff session changed; refresh
  // duties".
  if (!sent) return FailWrap(sent.error(), "get duties");
  return snapshot;
}

Result<DutySnapshot> APIClient::DutyUnavailable(const Context& ctx, std::string_view store_id,
                                                std::string_view duty_id, std::string_view reason) {
  jsonx::Writer body;
  body.BeginObject();
  body.Key("reason");
  body.String(reason);
  body.EndObject();
  DutySnapshot snapshot;
  // The reply to a change is a full roster, read just as in GetDuties, so the caller can replace
  // its snapshot without another request.
  auto sent = DoUserAuth(ctx, "POST", DutyPath(store_id, duty_id, "unavailable"), body.Take(),
                         [&](const jsonx::Value& reply) { return ReadSnapshot(reply, snapshot, logger_); });
  if (!sent) return FailWrap(sent.error(), "mark duty unavailable");
  return snapshot;
}

Result<DutySnapshot> APIClient::HandoverDuty(const Context& ctx, std::string_view store_id, std::string_view duty_id,
                                             std::string_view notes, const std::vector<std::string>& task_ids) {
  jsonx::Writer body;
  body.BeginObject();
  body.Key("notes");
  body.String(notes);
  body.Key("task_ids");
  body.BeginArray();
  // With no tasks to hand over the loop writes nothing and the key is still sent, as
  // "task_ids":[].
  for (const auto& id : task_ids) body.String(id);
  body.EndArray();
  body.EndObject();
  DutySnapshot snapshot;
  auto sent = DoUserAuth(ctx, "POST", DutyPath(store_id, duty_id, "handover"), body.Take(),
                         [&](const jsonx::Value& reply) { return ReadSnapshot(reply, snapshot, logger_); });
  if (!sent) return FailWrap(sent.error(), "hand over duty");
  return snapshot;
}

// Fetches one page of a duty's open tasks, asking for 100 a page, and filters the records again
// after reading them.
Result<DutyTaskPage> APIClient::GetDutyTasksPage(const Context& ctx, std::string_view store_id,
                                                 std::string_view duty_id, std::int64_t page) {
  const std::string query = urlx::EncodeQuery({{"duty_assignment_id", {std::string(duty_id)}},
                                               {"page", {std::to_string(page)}},
                                               {"page_size", {"100"}},
                                               {"status", {"in_progress"}}});
  DutyTaskPage tasks;
  auto sent = DoUserAuth(ctx, "GET", "/v1/api/tasks/" + urlx::PathSegmentEscape(store_id) + "/?" + query,
                         std::nullopt, [&](const jsonx::Value& reply) { return ReadTaskPage(reply, tasks, logger_); });
  if (!sent) return FailWrap(sent.error(), "get handover tasks");
  // The query's two conditions are applied again here, so a task with another status, another duty
  // or no duty does not get through even if the reply contains it. Count and Next stay as the
  // backend sent them: a page can end up with fewer results than were received, or none, while
  // Next still points to another page.
  std::erase_if(tasks.Results, [&](const DutyTask& task) {
    return task.Status != "in_progress" || !task.DutyAssignmentID || *task.DutyAssignmentID != duty_id;
  });
  return tasks;
}

}  // namespace qb::connect
