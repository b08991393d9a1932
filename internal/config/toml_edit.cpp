#include "internal/config/toml_edit.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "internal/base/text.h"

namespace qb::config {
namespace {

std::string_view TrimRight(std::string_view text) {
  auto last = text.find_last_not_of(kAsciiSpace);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

bool Bracketed(std::string_view text) { return text.size() >= 2 && text.front() == '[' && text.back() == ']'; }

// The header of a table line ("[ui]" of "  [ui]  # look"), or "" when the
// line is no header. The comment is cut at the first "#" only when what is
// left is still a header, so a quoted name holding "#" stays whole.
std::string_view HeaderOf(std::string_view line) {
  std::string_view trimmed = TrimSpace(line);
  if (trimmed.empty() || trimmed.front() != '[') return {};
  if (auto hash = trimmed.find('#'); hash != std::string_view::npos) {
    std::string_view before = TrimRight(trimmed.substr(0, hash));
    if (Bracketed(before)) return before;
  }
  return Bracketed(trimmed) ? trimmed : std::string_view();
}

// The length of "<blanks>key<blanks>=<blanks>" at the start of the line, or
// 0 when the line does not assign this key.
std::size_t AssignmentPrefix(std::string_view line, std::string_view key) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\r' || c == '\n'; };
  std::size_t i = 0;
  while (i < line.size() && is_space(line[i])) ++i;
  if (line.substr(i, key.size()) != key) return 0;
  i += key.size();
  while (i < line.size() && is_space(line[i])) ++i;
  if (i >= line.size() || line[i] != '=') return 0;
  ++i;
  while (i < line.size() && is_space(line[i])) ++i;
  return i;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

std::string QuoteTOML(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // TOML forbids raw control characters in basic strings.
        if (byte < 0x20 || byte == 0x7f) {
          out += fmt::format("\\u{:04X}", byte);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string FormatFloat(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  constexpr double kLimit = 9223372036854775808.0;  // 2^63: larger wholes keep the float form
  if (value == std::trunc(value) && value > -kLimit && value < kLimit) {
    return fmt::format("{}", static_cast<std::int64_t>(value));
  }
  return ShortestFloat(value);
}

}  // namespace

std::pair<std::string, std::string> splitSectionKey(std::string_view key) {
  auto dot = key.find('.');
  if (dot == std::string_view::npos) return {"", std::string(key)};
  return {std::string(key.substr(0, dot)), std::string(key.substr(dot + 1))};
}

std::string formatTOMLValue(const Value& value) {
  struct {
    std::string operator()(const std::string& v) const { return QuoteTOML(v); }
    std::string operator()(std::int64_t v) const { return fmt::format("{}", v); }
    std::string operator()(double v) const { return FormatFloat(v); }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
  } visitor;
  return std::visit(visitor, value);
}

std::string setTOMLValue(std::string_view text, std::string_view section, std::string_view key,
                         const Value& value) {
  std::string formatted = formatTOMLValue(value);
  std::vector<std::string_view> views = SplitLines(text);
  const std::string wanted = fmt::format("[{}]", section);

  std::size_t header = views.size();
  std::size_t end = views.size();
  for (std::size_t i = 0; i < views.size(); ++i) {
    std::string_view found = HeaderOf(views[i]);
    if (found.empty()) continue;
    if (header == views.size()) {
      if (found == wanted) header = i;
    } else {
      end = i;
      break;
    }
  }

  if (header == views.size()) {
    std::string out(text);
    if (!out.empty() && out.back() != '\n') out.push_back('\n');
    return out + fmt::format("\n{}\n{} = {}\n", wanted, key, formatted);
  }

  std::vector<std::string> lines(views.begin(), views.end());
  for (std::size_t i = header + 1; i < end; ++i) {
    if (std::size_t prefix = AssignmentPrefix(lines[i], key); prefix > 0) {
      lines[i] = lines[i].substr(0, prefix) + formatted;
      return JoinLines(lines);
    }
  }

  std::size_t insert_at = end;
  while (insert_at > header + 1 && TrimSpace(lines[insert_at - 1]).empty()) --insert_at;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), fmt::format("{} = {}", key, formatted));
  return JoinLines(lines);
}

}  // namespace qb::config
