#include "internal/urlx/parts.h"

#include "internal/base/text.h"

namespace qb::urlx {

std::string WithoutQuery(std::string_view url) { return std::string(url.substr(0, url.find_first_of("?#"))); }

std::string Scheme(std::string_view url) {
  auto separator = url.find("://");
  return separator == std::string_view::npos ? "" : AsciiLower(url.substr(0, separator));
}

std::string Host(std::string_view url) {
  auto separator = url.find("://");
  if (separator == std::string_view::npos) return "";
  std::string_view authority = url.substr(separator + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    return AsciiLower(authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1));
  }
  return AsciiLower(authority.substr(0, authority.find(':')));
}

bool IsLoopbackHost(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "[::1]"; }

}  // namespace qb::urlx
