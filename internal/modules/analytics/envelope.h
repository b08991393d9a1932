#pragma once

#include <any>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "internal/base/error.h"

namespace qb::analytics {

// An event's properties: names to JSON-like values. A value may be empty
// (null), bool, any integer type, float or double (finite), std::string,
// const char*, std::string_view, a nested Properties or PropertyList, or an
// nlohmann::json. Anything else has no JSON form and drops the event.
using Properties = std::map<std::string, std::any>;
using PropertyList = std::vector<std::any>;

// Who an event belongs to: a facade's identity and session at one moment,
// kept with a sale so that a later event (a void) counts for the same person.
struct Attribution {
  std::string UserID;     // "user_id"
  std::string StoreID;    // "store_id"
  std::string OrgID;      // "org_id"
  std::string SessionID;  // "session_id"

  bool operator==(const Attribution&) const = default;
};

// One analytics event as it is sent.
struct Envelope {
  std::string EventID;  // lower-case 8-4-4-4-12 UUID
  std::string EventName;
  int SchemaVersion = 1;
  std::chrono::system_clock::time_point ClientTS;
  std::string AnonymousID;  // the device ID
  std::string UserID;       // left out when empty
  std::string StoreID;      // left out when empty
  std::string OrgID;        // left out when empty
  std::string SessionID;
  std::string Surface = "brenk";
  std::string Platform = "macos";
  std::string AppVersion;
  std::string Consent = "not_required";
  analytics::Properties Properties;  // left out when empty
};

// The envelope's canonical text: compact JSON with the members sorted by
// name in byte order at every level, "client_ts" in UTC with exactly three
// fractional digits. It is built once per event and never changed, so a
// re-sent event keeps its identity. Fails when a property has no JSON form.
[[nodiscard]] Result<std::string> CanonicalJSON(const Envelope& envelope);

}  // namespace qb::analytics
