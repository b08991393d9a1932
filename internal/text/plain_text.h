#pragma once

#include <string>
#include <string_view>

namespace qb::text {

// Turns a note that may be HTML (order notes from the backend, station-ticket
// notes) into short plain text for screens and printed tickets: markup becomes
// line breaks and bullets, entities are decoded, control characters go, runs
// of blanks collapse, lines are trimmed and at most one blank line is kept.
// A result longer than 1000 characters (code points) is cut to 1000,
// end-trimmed, and "…" appended. The result is always valid UTF-8.
std::string PlainText(std::string_view note);

}  // namespace qb::text
