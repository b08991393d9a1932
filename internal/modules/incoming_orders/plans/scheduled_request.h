#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"

// One meal-plan pass action as it is sent and journaled, so that an action
// of unknown outcome (a crash, a time-out, a dropped connection) is sent again
// byte for byte, with the same idempotency key, rather than done twice.
namespace qb::incoming_orders {

struct ScheduledRequest {
  // "/v1/api/plans/<store>/<resource>/actions/<action>/".
  std::string Path;
  // The JSON body, compact; it carries the pass's resolution token, so it
  // never goes into a log or an error.
  std::string Body;
  std::string ActorID;  // the staff member who made the action
  std::string StoreID;
  std::string Label;  // for the recovery banner; may be empty

  // The occurrence or subscription acted on: Path before "/actions/", or the
  // whole path when it has none.
  std::string Resource() const;
};

// "/v1/api/plans/<store>/", the store escaped as one path segment.
std::string planStorePath(std::string_view storeID);

// An action on `relativePath` (such as "occurrences/<id>/actions/check-in")
// of the store, with the JSON text `body` made compact; a body that is no
// JSON fails, naming only where it stopped.
[[nodiscard]] Result<ScheduledRequest> NewScheduledRequest(std::string_view actorID, std::string_view storeID,
                                                           std::string_view relativePath, std::string_view body);

// The body's compact form, byte for byte what the backend's encoder writes;
// a text that is no JSON fails with notJSON.
[[nodiscard]] Result<std::string> compactJSON(std::string_view text, std::string_view what);

// "<what> is not valid JSON (stopped at byte N)": a parse failure told by
// position alone, for texts that may hold a secret.
Error notJSON(std::string_view what, const Error& parseError);

// How a failed action ends: a permanent failure settles it (its journal row
// is cleared); any other leaves it to be retried.
struct ScheduledErrorClass {
  bool Permanent = false;
  int Status = 0;        // the backend's status; 0 when it never answered
  std::string Code;      // the backend's "code"
  std::string Message;   // the backend's message for staff
};

// A refusal with status 400 to 499 is permanent, but for 408, 429 and the
// code "idempotency_in_progress"; any other answer only when the backend
// says "retryable": false. An error without a backend answer (no network,
// an incomplete result) is never permanent.
ScheduledErrorClass ClassifyScheduledError(const Error& error);

}  // namespace qb::incoming_orders
