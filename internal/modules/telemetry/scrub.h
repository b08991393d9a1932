#pragma once

#include <string>
#include <string_view>

#include "internal/modules/telemetry/event.h"

// Keeps secrets out of crash reports: every event is scrubbed before it
// leaves the process.
namespace qb::telemetry {

// What a scrubbed value or text part becomes.
inline constexpr std::string_view kFiltered = "[Filtered]";

// True for keys that name a secret: token, secret, password, authorization,
// API and write keys, DSN, cookie, credential (any case, anywhere in the key).
bool IsSecretKey(std::string_view key);

// The text with the secrets it shows replaced: URL query strings and
// credentials in URLs, bearer and basic credentials, JSON web tokens, and the
// values in "key=value", "key: value" and "\"key\":\"value\"" forms whose key
// names a secret.
std::string ScrubText(std::string_view text);

// Scrubs the message, the exception values, and the tags and context entries
// (a secret key loses its whole value, other texts are scrubbed). Stack
// frames are left alone.
void ScrubEvent(Event& event);

}  // namespace qb::telemetry
