#pragma once

// Reading members of the free JSON objects the order records keep as text,
// for the monitor and the screens that show them.

#include <optional>
#include <string>
#include <string_view>

namespace qb::incoming_orders {

// The member's value of the object text, as JSON text; none when the text is
// empty or no object, or the member is absent.
std::optional<std::string> MemberJSON(std::string_view object, std::string_view key);

// The member's text when it is a JSON string; none otherwise.
std::optional<std::string> MemberText(std::string_view object, std::string_view key);

}  // namespace qb::incoming_orders
