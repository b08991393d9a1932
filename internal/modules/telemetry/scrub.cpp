#include "internal/modules/telemetry/scrub.h"

#include <re2/re2.h>

#include <array>
#include <string>

namespace qb::telemetry {

namespace {

// The words that make a key a secret; shared by the key test and the
// key=value rule.
constexpr std::string_view kSecretWords =
    "token|secret|passw(?:or)?d|authorization|api[_-]?key|write[_-]?key|dsn|cookie|credential";

struct Rule {
  RE2 pattern;
  std::string_view rewrite;
};

const RE2& SecretKeyPattern() {
  static const RE2 pattern("(?i)" + std::string(kSecretWords));
  return pattern;
}

// "key=value", "key: value" and "\"key\":value" where the key names a
// secret, the value matching `value`.
std::string KeyValuePattern(std::string_view value) {
  return R"((?i)([\w.-]*(?:)" + std::string(kSecretWords) + R"()[\w.-]*)("?\s*[=:]\s*))" + std::string(value);
}

// Applied in this order; each rewrite leaves kFiltered in place of the secret.
const std::array<Rule, 7>& TextRules() {
  static const std::array<Rule, 7> rules{{
      // "https://user:pass@host" and DSNs.
      {RE2(R"((?i)\b([a-z][a-z0-9+.-]*://)[^\s/?#@"']+@)"), R"(\1[Filtered]@)"},
      // The query of any URL; punctuation that ends it belongs to the text
      // ("GET https://h/p?a=1: 401").
      {RE2(R"((?i)\b([a-z][a-z0-9+.-]*://[^\s?#"']*)\?(?:[^\s#"']*[^\s#"':,;.)])?)"), R"(\1?[Filtered])"},
      {RE2(R"((?i)\b(bearer|basic)\s+[a-z0-9._~+/=-]+)"), R"(\1 [Filtered])"},
      // JSON web tokens (identity and session tokens).
      {RE2(R"(\beyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*)"), "[Filtered]"},
      {RE2(KeyValuePattern(R"("[^"]*")")), R"(\1\2"[Filtered]")"},
      {RE2(KeyValuePattern(R"('[^']*')")), R"(\1\2'[Filtered]')"},
      // A bare value may not start with ":", so that "TokenStore::Load" stays.
      {RE2(KeyValuePattern(R"([^\s,;&"':{}][^\s,;&"'{}]*)")), R"(\1\2[Filtered])"},
  }};
  return rules;
}

void ScrubValue(const std::string& key, logging::Value& value) {
  if (IsSecretKey(key)) {
    value = std::string(kFiltered);
  } else if (auto* text = std::get_if<std::string>(&value)) {
    *text = ScrubText(*text);
  }
}

}  // namespace

bool IsSecretKey(std::string_view key) { return RE2::PartialMatch(key, SecretKeyPattern()); }

std::string ScrubText(std::string_view text) {
  std::string scrubbed(text);
  for (const Rule& rule : TextRules()) RE2::GlobalReplace(&scrubbed, rule.pattern, rule.rewrite);
  return scrubbed;
}

void ScrubEvent(Event& event) {
  event.message = ScrubText(event.message);
  for (ExceptionInfo& exception : event.exceptions) exception.value = ScrubText(exception.value);
  for (auto& [key, value] : event.tags) value = IsSecretKey(key) ? std::string(kFiltered) : ScrubText(value);
  for (auto& [name, fields] : event.contexts) {
    for (auto& [key, value] : fields) ScrubValue(key, value);
  }
}

}  // namespace qb::telemetry
