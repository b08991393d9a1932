#include "internal/jsonx/parse_error_text.h"

#include <array>

namespace qb::jsonx {
namespace {

constexpr std::string_view kLastRead = "; last read: '";
constexpr std::string_view kOverflow = "number overflow parsing '";

// What can follow the quoted text in the library's message: nothing, or the
// name of the token it expected, from its fixed list of names.
constexpr std::array<std::string_view, 16> kExpected = {
    "<uninitialized>", "true literal",   "false literal", "null literal",
    "string literal",  "number literal", "'['",           "'{'",
    "']'",             "'}'",            "':'",           "','",
    "<parse error>",   "end of input",   "'[', '{', or a literal", "unknown token"};

std::string_view withoutTag(std::string_view what) {
  if (const auto tag = what.find("] "); what.starts_with("[json.exception.") && tag != std::string_view::npos) {
    what.remove_prefix(tag + 2);
  }
  return what;
}

}  // namespace

std::string ParseErrorText(std::string_view what) {
  what = withoutTag(what);
  if (what.starts_with(kOverflow)) return "number overflow";
  const auto quoted = what.find(kLastRead);
  if (quoted == std::string_view::npos) return std::string(what);
  // The quoted text may hold anything, quotes and "; expected" included, so
  // its end is found from the message's end, whose shape is fixed.
  std::string_view tail;
  for (const std::string_view name : kExpected) {
    const std::string suffix = "'; expected " + std::string(name);
    if (what.size() >= quoted + kLastRead.size() + suffix.size() && what.ends_with(suffix)) {
      tail = what.substr(what.size() - suffix.size() + 1);
      break;
    }
  }
  return std::string(what.substr(0, quoted)) + std::string(tail);
}

}  // namespace qb::jsonx
