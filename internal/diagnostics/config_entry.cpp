#include "internal/diagnostics/config_entry.h"

#include <array>

#include "internal/config/file_io.h"

namespace qb::diagnostics {
namespace {

constexpr std::string_view kRedacted = "# [REDACTED]";
constexpr std::array<std::string_view, 6> kSecretWords = {"token", "secret", "password", "api_key", "write_key", "dsn"};

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool MayHoldSecret(std::string_view line) {
  const std::string lower = AsciiLower(line);
  if (lower.find("device_id") != std::string::npos) return false;
  for (std::string_view word : kSecretWords) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::string RedactConfig(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::string_view rest = text;
  for (;;) {
    // A "\r\n" ends a line just as "\n" does; a lone "\r" stays text.
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    out += MayHoldSecret(line) ? kRedacted : line;
    if (end == std::string_view::npos) break;
    out += '\n';
    rest.remove_prefix(end + 1);
  }
  return out;
}

std::optional<std::string> ConfigEntry(const std::string& path) {
  auto text = config::ReadFile(path);
  if (!text) return std::nullopt;
  return RedactConfig(*text);
}

}  // namespace qb::diagnostics
