#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What the notification service is handed: its body is markup (a link or an
// image in a customer's name would be drawn as such), both fields travel as
// D-Bus strings (valid UTF-8, no NUL), and a server shows only so much.
namespace qb::notifications {

inline constexpr std::size_t kMaxTitleBytes = 256;
inline constexpr std::size_t kMaxBodyBytes = 1024;

// The text as valid UTF-8 without control characters (line breaks kept, a tab
// as a space), cut on a character boundary to at most `limit` bytes.
std::string PlainField(std::string_view text, std::size_t limit);

// PlainField with "&", "<" and ">" written as entities, so that the service
// shows the characters instead of reading them as markup; the entities count
// towards `limit`, and none is ever cut.
std::string MarkupBody(std::string_view text, std::size_t limit);

}  // namespace qb::notifications
