#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/modules/connect/endpoints/diagnostics.h"

namespace qb::connect {

// One frame of the device WebSocket, both ways. The members of "any JSON"
// hold the value's text as it came ("" when absent, "null" when null).
struct WSMessage {
  std::string Type;
  std::string SessionID;   // "session_id": app/QR payment session
  std::int64_t Revision = 0;  // "revision" of that session
  std::string Payload;     // "payload": the fall-back for job, jobs and job_id
  std::string Job;         // "job": a backend print job
  std::string Jobs;        // "jobs": a list of them
  std::string JobID;       // "job_id": a string or a number
  std::string Mode;        // "mode": failover mode
  std::string Reason;      // "reason": cancel or failover reason
  std::string Void;        // "void": a void record
  std::optional<connect::Diagnostics> Diagnostics;  // only sent
  std::string Device;      // "device": {"id", "name"}

  friend bool operator==(const WSMessage&, const WSMessage&) = default;
};

// Reads one incoming frame: a JSON object whose keys have their types
// ("revision" an integer, "type", "session_id", "mode" and "reason" texts);
// unknown keys and "diagnostics" are ignored.
[[nodiscard]] Result<WSMessage> DecodeWSMessage(std::string_view text);

// The frame of a message: "type" always, every other key only when it is
// not empty.
std::string EncodeWSMessage(const WSMessage& message);

}  // namespace qb::connect
