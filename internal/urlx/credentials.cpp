/*
 * Copies the text piece by piece: each "://" is kept, and what follows it up to the last '@' of
 * the authority is dropped.
 */
#include "internal/urlx/credentials.h"

namespace qb::urlx {
namespace {

// Where the authority of a URL written inside other text ends.
bool EndsAuthority(char c) {
  switch (c) {
    case '/': case '?': case '#': case ' ': case '\t': case '\n': case '\r':
    case '"': case '\'': case '<': case '>': case '`':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string WithoutCredentials(std::string_view text) {
  std::string out;
  std::size_t from = 0;
  for (;;) {
    auto separator = text.find("://", from);
    if (separator == std::string_view::npos) break;
    std::size_t authority = separator + 3;
    std::size_t end = authority;
    while (end < text.size() && !EndsAuthority(text[end])) ++end;
    out += text.substr(from, authority - from);
    // The last '@' counts, since a password may hold one itself: "u:p@ss@host" keeps just "host".
    // An '@' after the authority, as in a path, stays.
    auto at = text.substr(authority, end - authority).rfind('@');
    from = at == std::string_view::npos ? authority : authority + at + 1;
  }
  out += text.substr(from);
  return out;
}

}  // namespace qb::urlx
