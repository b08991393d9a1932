#pragma once

#include <string_view>

namespace qb::analytics {

// True for an https URL with a host, or an http URL on this machine's
// loopback (127.0.0.1, [::1], localhost) such as a test's ingest. Anything
// else would send the write key and the events in the clear.
bool IsSafeIngestURL(std::string_view url);

}  // namespace qb::analytics
