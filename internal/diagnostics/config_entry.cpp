#include "internal/diagnostics/config_entry.h"

#include <array>
#include <optional>
#include <vector>

#include "internal/base/text.h"
#include "internal/config/toml_scan.h"
#include "internal/fsx/files.h"
#include "internal/urlx/credentials.h"

namespace qb::diagnostics {
namespace {

constexpr std::string_view kRedacted = "# [REDACTED]";
constexpr std::string_view kDeviceIDKey = "device_id";
constexpr std::array<std::string_view, 14> kSecretWords = {
    "token",  "secret", "password", "passwd", "pwd",     "key",    "credential",
    "dsn",    "auth",   "cookie",   "bearer", "private", "session", "signature"};

bool NamesSecret(std::string_view text) {
  const std::string lower = AsciiLower(text);
  for (std::string_view word : kSecretWords) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

// A "\r\n" ends a line just as "\n" does; a lone "\r" stays text.
std::string WithoutCRLF(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

// Whether an assignment may give a secret away: its key or table names a
// secret, or its value or the comment after it does, or it spans lines (a
// multi-line string or array can hold anything). The device ID stays: support
// needs it.
bool MayHoldSecret(const config::TOMLStatement& statement, std::string_view text) {
  if (statement.path.back() == kDeviceIDKey) return false;
  if (statement.first_line != statement.last_line) return true;
  for (const std::string& part : statement.path) {
    if (NamesSecret(part)) return true;
  }
  return NamesSecret(text);
}

}  // namespace

std::string RedactConfig(std::string_view text) {
  const std::string normalised = WithoutCRLF(text);
  const std::vector<std::string_view> lines = SplitLines(normalised);
  std::vector<std::optional<std::string>> out(lines.begin(), lines.end());  // nothing: left out
  std::vector<bool> in_statement(lines.size(), false);
  for (const config::TOMLStatement& statement : config::ScanTOML(normalised)) {
    for (std::size_t line = statement.first_line; line <= statement.last_line; ++line) in_statement[line] = true;
    if (statement.kind != config::TOMLStatement::Kind::kKeyValue) continue;
    const char* begin = lines[statement.first_line].data();
    const char* end = lines[statement.last_line].data() + lines[statement.last_line].size();
    if (!MayHoldSecret(statement, std::string_view(begin, static_cast<std::size_t>(end - begin)))) continue;
    out[statement.first_line] = std::string(kRedacted);
    for (std::size_t line = statement.first_line + 1; line <= statement.last_line; ++line) out[line].reset();
  }
  std::string redacted;
  bool first = true;
  for (std::size_t line = 0; line < lines.size(); ++line) {
    // Comments and lines no reader could make sense of go by their words.
    if (!in_statement[line] && NamesSecret(lines[line])) out[line] = std::string(kRedacted);
    if (!out[line]) continue;
    if (!first) redacted += '\n';
    redacted += *out[line];
    first = false;
  }
  return urlx::WithoutCredentials(redacted);
}

std::optional<std::string> ConfigEntry(const std::string& path) {
  auto text = fsx::ReadFile(path);
  if (!text) return std::nullopt;
  return RedactConfig(*text);
}

}  // namespace qb::diagnostics
