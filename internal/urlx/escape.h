#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

// Percent-escaping for request paths and queries. Every identifier that goes
// into a request path is escaped as one segment, so that a "/" or "?" in it
// can never change which resource is addressed.
namespace qb::urlx {

// Escapes `text` for use as one path segment: letters, digits, "-._~" and
// "$&+:=@" stay, every other byte (space, "/", "?", ";", ",", non-ASCII UTF-8)
// becomes %XX with upper-case hex.
std::string PathSegmentEscape(std::string_view text);

// The same for a path of several segments: "/" stays as well, so the text
// can only add segments, never a query or a fragment.
std::string PathEscape(std::string_view text);

// Escapes `text` for use as a query key or value: letters, digits and "-._~"
// stay, a space becomes "+", every other byte becomes %XX.
std::string QueryEscape(std::string_view text);

// Reverses QueryEscape: %XX becomes its byte and "+" a space. A "%" not
// followed by two hex digits fails with `invalid URL escape "%zz"`.
[[nodiscard]] Result<std::string> QueryUnescape(std::string_view text);

// Reverses PathSegmentEscape: %XX becomes its byte; "+" stays. Fails like
// QueryUnescape.
[[nodiscard]] Result<std::string> PathUnescape(std::string_view text);

// Query parameters: each key with its values in the order they were added.
using Values = std::map<std::string, std::vector<std::string>, std::less<>>;

// "a=1&b=2&b=3": keys in byte order, a key repeated once per value in order,
// keys and values query-escaped; a key without values is left out.
std::string EncodeQuery(const Values& values);

}  // namespace qb::urlx
