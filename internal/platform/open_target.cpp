/*
 * Vets a URL or a path by its text alone and answers with a Status; neither check touches the
 * network or the file system.
 */
#include "internal/platform/open_target.h"

#include <fmt/format.h>

#include "internal/base/text.h"

namespace qb::platform {
namespace {

bool IsControlOrSpace(char c) {
  // Where char is signed, a UTF-8 byte such as 0xC3 would be negative without the cast and count
  // as a control character.
  auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7f;
}

}  // namespace

[[nodiscard]] Status CheckOpenURL(std::string_view url) {
  auto refuse = [url] { return Fail(fmt::format("refuse to open {:?}: not an absolute http or https URL", url)); };
  auto separator = url.find("://");
  if (separator == std::string_view::npos) return refuse();
  std::string scheme = AsciiLower(url.substr(0, separator));
  if (scheme != "http" && scheme != "https") return refuse();
  std::string_view rest = url.substr(separator + 3);
  if (rest.substr(0, rest.find_first_of("/?#")).empty()) return refuse();
  for (char c : url) {
    if (IsControlOrSpace(c)) return refuse();
  }
  return Ok();
}

[[nodiscard]] Status CheckOpenPath(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) {
    return Fail(fmt::format("refuse to open {:?}: not an absolute path", path));
  }
  return Ok();
}

}  // namespace qb::platform
