#pragma once

#include <string>
#include <string_view>

// Pieces of an absolute URL ("scheme://authority/path?query#fragment").
namespace qb::urlx {

// The URL without its query and fragment: query strings often carry
// credentials, so texts that may be logged name a URL this way.
std::string WithoutQuery(std::string_view url);

// The host of the URL, lower-cased, without user information and port; an
// IPv6 address keeps its brackets ("[::1]"). "" when there is no "://".
std::string Host(std::string_view url);

// The scheme, lower-cased ("https"); "" when there is no "://".
std::string Scheme(std::string_view url);

// The absolute address that `reference` (a redirect's Location: absolute,
// scheme-relative "//host/x", absolute-path "/x" or relative "x") names,
// taken against the absolute URL `base`.
std::string ResolveReference(std::string_view base, std::string_view reference);

// Whether the host is this machine's loopback: "localhost", "127.0.0.1" or
// "[::1]".
bool IsLoopbackHost(std::string_view host);

}  // namespace qb::urlx
