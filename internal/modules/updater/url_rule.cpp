/*
 * Checks and resolves URLs purely as text. Both entry points run their input through Split(),
 * which breaks it into the five RFC 3986 parts or rejects it. resolveReference() builds a target
 * from the parts of both inputs and joins them again, but applies no HTTPS rule, so its result has
 * to go through validateHTTPSURL() before it is requested.
 */
#include "internal/modules/updater/url_rule.h"

#include <re2/re2.h>

#include <optional>
#include <string>
#include <vector>

#include "internal/base/text.h"

namespace qb::updater {
namespace {

// The generic syntax of RFC 3986, appendix B.
struct Reference {
  // An unset part differs from an empty one: "/x?" has an empty query and "/x" has none, and
  // Join() writes the "?" back for the first only.
  std::optional<std::string> scheme;
  std::optional<std::string> authority;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

std::optional<Reference> Split(std::string_view text) {
  static const RE2 kSyntax(R"(^(([A-Za-z][A-Za-z0-9+.\-]*):)?(//([^/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?$)");
  static const RE2 kClean(R"(^[!-~]*$)");  // visible ASCII only: no blanks, no control characters
  static const RE2 kEscapes(R"(^([^%]|%[0-9A-Fa-f]{2})*$)");
  // kSyntax alone accepts almost any text, so blanks and broken escapes such as "%zz" are turned
  // away first.
  if (!RE2::FullMatch(text, kClean) || !RE2::FullMatch(text, kEscapes)) return std::nullopt;
  re2::StringPiece groups[10];
  if (!kSyntax.Match(text, 0, text.size(), RE2::ANCHOR_BOTH, groups, 10)) return std::nullopt;
  auto part = [&](int i) -> std::optional<std::string> {
    // RE2 leaves a null data pointer for a group that took no part in the match, while a group
    // that matched empty text has a non-null one.
    if (groups[i].data() == nullptr) return std::nullopt;
    return std::string(groups[i].data(), groups[i].size());
  };
  Reference ref;
  ref.scheme = part(2);
  ref.authority = part(4);
  ref.path = part(5).value_or("");
  ref.query = part(7);
  ref.fragment = part(9);
  return ref;
}

// A host name or bracketed IP literal, then an optional numeric port.
bool ValidAuthorityWithoutUser(const std::string& authority) {
  static const RE2 kHostPort(R"(^(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9\-._~%!$&'()*+,;=]+)(:[0-9]*)?$)");
  return RE2::FullMatch(authority, kHostPort);
}

// RFC 3986, 5.2.4.
std::string RemoveDotSegments(std::string_view input) {
  // Works as a stack: "/a/b/../c" pushes a and b, pops b, pushes c and gives "/a/c". Empty
  // segments are pushed too, which keeps double slashes.
  std::vector<std::string_view> out;
  bool absolute = input.starts_with('/');
  std::size_t start = absolute ? 1 : 0;
  bool trailing_slash = false;
  // With <= a path that ends in "/" yields a last empty segment, so "/a/" keeps its slash.
  while (start <= input.size()) {
    std::size_t end = input.find('/', start);
    if (end == std::string_view::npos) end = input.size();
    std::string_view segment = input.substr(start, end - start);
    bool last = end == input.size();
    if (segment == "..") {
      if (!out.empty()) out.pop_back();
      // A final dot segment stands for a directory: "/a/b/.." becomes "/a/".
      trailing_slash = last;
    } else if (segment == ".") {
      trailing_slash = last;
    } else {
      out.push_back(segment);
      trailing_slash = false;
    }
    start = end + 1;
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i > 0) result += '/';
    result += out[i];
  }
  if (trailing_slash && !result.ends_with('/')) result += '/';
  return result;
}

std::string Join(const Reference& ref) {
  std::string text;
  if (ref.scheme) text += *ref.scheme + ":";
  if (ref.authority) text += "//" + *ref.authority;
  text += ref.path;
  if (ref.query) text += "?" + *ref.query;
  if (ref.fragment) text += "#" + *ref.fragment;
  return text;
}

}  // namespace

[[nodiscard]] Status validateHTTPSURL(std::string_view url) {
  static const Error kRule("update URL must be absolute HTTPS without credentials or fragment");
  std::optional<Reference> ref = Split(url);
  if (!ref || !ref->scheme || AsciiLower(*ref->scheme) != "https") return Fail(kRule);
  if (!ref->authority || ref->authority->find('@') != std::string::npos) return Fail(kRule);
  if (!ValidAuthorityWithoutUser(*ref->authority)) return Fail(kRule);
  if (ref->fragment && !ref->fragment->empty()) return Fail(kRule);
  return Ok();
}

[[nodiscard]] Result<std::string> resolveReference(std::string_view base_text, std::string_view reference) {
  std::optional<Reference> base = Split(base_text);
  std::optional<Reference> ref = Split(reference);
  if (!base || !base->scheme) return Fail(std::string("invalid base URL"));
  if (!ref) return Fail(std::string("invalid redirect location"));
  if (ref->scheme) return std::string(reference);

  Reference target;
  target.scheme = base->scheme;
  target.fragment = ref->fragment;
  if (ref->authority) {
    target.authority = ref->authority;
    target.path = RemoveDotSegments(ref->path);
    target.query = ref->query;
  } else {
    target.authority = base->authority;
    if (ref->path.empty()) {
      target.path = base->path;
      // A reference such as "#f" keeps the base's path and query; "?a=1" keeps the path but brings
      // its own query.
      target.query = ref->query ? ref->query : base->query;
    } else {
      if (ref->path.starts_with('/')) {
        target.path = RemoveDotSegments(ref->path);
      } else if (base->authority && base->path.empty()) {
        target.path = RemoveDotSegments("/" + ref->path);
      } else {
        // What follows the base's last slash is replaced: "hop1" against "/dl/hop0" gives
        // "/dl/hop1". With no slash, npos + 1 wraps to 0 and nothing of the base path is kept.
        target.path = RemoveDotSegments(base->path.substr(0, base->path.rfind('/') + 1) + ref->path);
      }
      target.query = ref->query;
    }
  }
  return Join(target);
}

}  // namespace qb::updater
