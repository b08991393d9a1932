#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "internal/modules/telemetry/event.h"

// The wire form of crash reports: an envelope of newline-separated JSON with
// one "event" item.
namespace qb::telemetry {

inline constexpr std::string_view kEnvelopeContentType = "application/x-sentry-envelope";
// The client name in the auth header and in every event's "sdk".
inline constexpr std::string_view kSdkName = "quarn-brenk";

// Three lines, each ending in "\n": the envelope header {"event_id", "sent_at"},
// the item header {"type":"event","length":<payload bytes>,"content_type":
// "application/json"}, and the event's JSON payload.
std::string EncodeEnvelope(const Event& event, std::chrono::system_clock::time_point sent_at);

}  // namespace qb::telemetry
