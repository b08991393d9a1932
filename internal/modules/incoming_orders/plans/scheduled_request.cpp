/*
 * Builds requests for plan actions and decides from a failure whether a retry can still help.
 * NewScheduledRequest checks and compacts the body before it forms the path, so text that is not
 * JSON yields an error and no request. ClassifyScheduledError combines the HTTP status with what
 * ReadRefusal finds in the reply.
 */
#include "internal/modules/incoming_orders/plans/scheduled_request.h"

#include <fmt/format.h>

#include <optional>

#include "internal/jsonx/document.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/connect/client/api_error.h"
#include "internal/urlx/escape.h"
#include "internal/utf8/white_space.h"

namespace qb::incoming_orders {
namespace {

constexpr std::string_view kActions = "/actions/";

// The members of a refusal's body that decide its class.
struct Refusal {
  std::string code;
  std::string message;
  // Unset when the body does not say, which differs from false: false alone makes any refusal
  // permanent.
  std::optional<bool> retryable;
};

// Gives an empty Refusal for a body that is not JSON or has a member of the wrong type, so the
// status alone then decides.
Refusal ReadRefusal(std::string_view body) {
  Result<jsonx::Document> doc = jsonx::Parse(body);
  if (!doc) return {};
  Refusal refusal;
  std::string detail;
  jsonx::ObjectReader r(doc->Root());
  r.Text("code", refusal.code);
  r.Text("message", refusal.message);
  // Detail may also be an object, as with field errors; just a string can serve as a message.
  if (const jsonx::Value* value = r.Member("detail"); value != nullptr && value->GetKind() == jsonx::Kind::kString) {
    detail = std::string(*value->AsText());
  }
  r.Optional("retryable", refusal.retryable, [](const jsonx::Value& value, const std::string&, bool& flag) -> Status {
    Result<bool> read = value.AsBool();
    if (!read) return Fail(read.error());
    flag = *read;
    return Ok();
  });
  // One bad member discards the rest too, since a half-read body could mislead.
  if (!r.Outcome()) return {};
  refusal.message = std::string(utf8::TrimWhiteSpace(refusal.message));
  if (refusal.message.empty()) refusal.message = std::string(utf8::TrimWhiteSpace(detail));
  return refusal;
}

}  // namespace

// "/v1/api/plans/7/occurrences/occ-9/actions/release/" gives "/v1/api/plans/7/occurrences/occ-9",
// so different actions on one occurrence share a resource.
std::string ScheduledRequest::Resource() const {
  const std::size_t actions = Path.find(kActions);
  return actions == std::string::npos ? Path : Path.substr(0, actions);
}

std::string planStorePath(std::string_view storeID) {
  return fmt::format("/v1/api/plans/{}/", urlx::PathSegmentEscape(storeID));
}

// A new error, not a wrapped one, keeps the parser's own text out; without a known offset it
// reports byte 0.
Error notJSON(std::string_view what, const Error& parseError) {
  return Error(fmt::format("{} is not valid JSON (stopped at byte {})", what,
                           jsonx::ParseErrorOffset(parseError).value_or(0)));
}

Result<std::string> compactJSON(std::string_view text, std::string_view what) {
  Result<jsonx::Document> doc = jsonx::Parse(text);
  if (!doc) return Fail(notJSON(what, doc.error()));
  jsonx::Writer w;
  w.Raw(doc->Root());
  return w.Take();
}

Result<ScheduledRequest> NewScheduledRequest(std::string_view actorID, std::string_view storeID,
                                             std::string_view relativePath, std::string_view body) {
  Result<std::string> compact = compactJSON(body, "action body");
  if (!compact) return Fail(compact.error());
  return ScheduledRequest{.Path = fmt::format("{}{}/", planStorePath(storeID), relativePath),
                          .Body = std::move(*compact),
                          .ActorID = std::string(actorID),
                          .StoreID = std::string(storeID),
                          .Label = ""};
}

ScheduledErrorClass ClassifyScheduledError(const Error& error) {
  const connect::APIError* refused = connect::AsAPIError(error);
  // Not an API refusal, such as a lost connection: the default class is not permanent.
  if (refused == nullptr) return {};
  const Refusal refusal = ReadRefusal(refused->Body);
  const int status = refused->StatusCode;
  const bool retriedByRule = status == 408 || status == 429 || refusal.code == "idempotency_in_progress";
  // An explicit false overrides the retry rule, so a 429 with it is permanent; true does not
  // soften a 409.
  const bool permanent = (status >= 400 && status <= 499 && !retriedByRule) ||
                         (refusal.retryable.has_value() && !*refusal.retryable);
  return {.Permanent = permanent, .Status = status, .Code = refusal.code, .Message = refusal.message};
}

}  // namespace qb::incoming_orders
