/*
 * Cuts URLs up by searching for their delimiters, with no validation or decoding. ResolveReference
 * keeps a prefix of its base and appends the reference to it.
 */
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
  // Handled before the port, since the first ":" of "[::1]:9" lies inside the address.
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    return AsciiLower(authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1));
  }
  return AsciiLower(authority.substr(0, authority.find(':')));
}

bool IsLoopbackHost(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "[::1]"; }

std::string ResolveReference(std::string_view base, std::string_view reference) {
  if (reference.find("://") != std::string_view::npos) return std::string(reference);
  const std::size_t authority_start = base.find("://") + 3;
  if (reference.starts_with("//")) return std::string(base.substr(0, authority_start - 2)) + std::string(reference);
  // A base that ends with its authority gives npos, which min turns into its size.
  const std::size_t path_start = std::min(base.find_first_of("/?#", authority_start), base.size());
  if (reference.starts_with('/')) return std::string(base.substr(0, path_start)) + std::string(reference);
  const std::string path = WithoutQuery(base.substr(path_start));
  const std::size_t last_slash = path.rfind('/');
  // "/a/b/c.png" gives "/a/b/"; an empty path gives "/".
  const std::string directory = last_slash == std::string::npos ? "/" : path.substr(0, last_slash + 1);
  return std::string(base.substr(0, path_start)) + directory + std::string(reference);
}

}  // namespace qb::urlx
