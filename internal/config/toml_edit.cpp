/*
 * Edits TOML text by the byte offsets and line numbers that ScanTOML gives, without printing a
 * parsed tree, so what an edit does not touch keeps its bytes. Both setters turn a section and key
 * into a path and look for a statement with that path. A hit is replaced in the text; a miss goes
 * under the section's header, inside its inline table, beside its dotted keys or into a new
 * section, tried in that order. Offsets hold only for the text that was scanned, so text is
 * scanned again once it has changed.
 */
#include "internal/config/toml_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "internal/base/text.h"
#include "internal/config/toml_scan.h"

namespace qb::config {
namespace {

// The path a value of `key` in `section` has: the section, then the key's
// dotted parts.
std::vector<std::string> TargetPath(std::string_view section, std::string_view key) {
  // The section stays one part even if it holds dots, while the key is split: section a with key
  // b.c gives {a, b, c}. At least one part comes out, so callers may drop the last.
  std::vector<std::string> path;
  if (!section.empty()) path.emplace_back(section);
  for (;;) {
    auto dot = key.find('.');
    path.emplace_back(key.substr(0, dot));
    if (dot == std::string_view::npos) return path;
    key.remove_prefix(dot + 1);
  }
}

bool IsHeader(const TOMLStatement& statement) { return statement.kind != TOMLStatement::Kind::kKeyValue; }

const TOMLStatement* FindValue(const std::vector<TOMLStatement>& statements, const std::vector<std::string>& path) {
  for (const TOMLStatement& statement : statements) {
    if (!IsHeader(statement) && statement.path == path) return &statement;
  }
  return nullptr;
}

// Gives at least one line, and a closing newline yields an empty last one, so JoinLines restores
// the text exactly.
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
    // As a signed char, a UTF-8 byte such as 0xC3 would be negative and pass the test for control
    // characters; unsigned, it is copied as it is.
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
  // The limits are strict because a cast beyond the 64-bit range is undefined: 1e6 prints as
  // 1000000, while 1e20 goes on to the shortest float form.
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

std::optional<std::string_view> findTOMLValue(std::string_view text, std::string_view section,
                                              std::string_view key) {
  auto statements = ScanTOML(text);
  const TOMLStatement* found = FindValue(statements, TargetPath(section, key));
  if (!found) return std::nullopt;
  // The view points into the caller's text, not into the statements that die here.
  return text.substr(found->value_begin, found->value_end - found->value_begin);
}

std::string setTOMLValue(std::string_view text, std::string_view section, std::string_view key,
                         const Value& value) {
  // Whatever goes into the first line, the mark stays before it.
  if (text.starts_with(kUTF8ByteOrderMark)) {
    return std::string(kUTF8ByteOrderMark) +
           setTOMLValue(text.substr(kUTF8ByteOrderMark.size()), section, key, value);
  }
  std::string formatted = formatTOMLValue(value);
  const std::vector<std::string> target = TargetPath(section, key);
  const std::vector<TOMLStatement> statements = ScanTOML(text);

  if (const TOMLStatement* found = FindValue(statements, target)) {
    std::string out(text.substr(0, found->value_begin));
    out += formatted;
    if (found->in_inline_table) return out += text.substr(found->value_end);
    // The rest of the value's last line (a trailing comment) goes with it.
    auto line_end = text.find('\n', found->value_end);
    if (line_end != std::string_view::npos) out += text.substr(line_end);
    return out;
  }

  std::vector<std::string_view> views = SplitLines(text);
  std::vector<std::string> lines(views.begin(), views.end());
  auto insert_line = [&](std::size_t at, std::string line) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    return JoinLines(lines);
  };

  // The section's own header, its end at the next header; the root ends at
  // the first header.
  const std::vector<std::string> table(target.begin(), target.end() - 1);
  std::optional<std::size_t> header;
  std::size_t end = lines.size();
  if (table.empty()) header = 0;
  for (const TOMLStatement& statement : statements) {
    if (!IsHeader(statement)) continue;
    // Tested before the match below, so a header cannot end the section it opens; after that, the
    // next header of either kind ends it, a subtable's too.
    if (header) {
      end = statement.first_line;
      break;
    }
    if (statement.kind == TOMLStatement::Kind::kTable && statement.path == table) header = statement.first_line + 1;
  }
  if (header) {
    // Steps back over blank lines so that the key joins the section's others. In [a], x = 1, two
    // blank lines, [b], header is 1 and end is 4; insert_at drops to 2, just below x = 1. It stops
    // at header, so an empty section gets the key right under its header.
    std::size_t insert_at = end;
    while (insert_at > *header && TrimSpace(lines[insert_at - 1]).empty()) --insert_at;
    return insert_line(insert_at, fmt::format("{} = {}", key, formatted));
  }

  // A table written inline takes the new key inside its braces: nothing
  // outside them may add to it.
  for (const TOMLStatement& statement : statements) {
    if (IsHeader(statement) || statement.path != table) continue;
    std::string_view written = text.substr(statement.value_begin, statement.value_end - statement.value_begin);
    if (written.size() < 2 || written.front() != '{' || written.back() != '}') continue;
    const std::size_t close = statement.value_end - 1;
    // The last character before the closing brace that is not blank; the size test above keeps
    // this search from passing the opening brace. For {a=1} it is the 1, and a comma is put after
    // it; for {} it is the opening brace itself, so no comma is written.
    const std::size_t last = text.find_last_not_of(" \t", close - 1);
    const bool empty = last == statement.value_begin;
    return fmt::format("{}{}{} = {} {}", text.substr(0, last + 1), empty ? " " : ", ", target.back(), formatted,
                       text.substr(close));
  }

  // A table made by dotted keys at the root takes the new key there too:
  // a header for it further down would define it twice.
  const TOMLStatement* dotted = nullptr;
  for (const TOMLStatement& statement : statements) {
    // Without a break the last such line wins. The size test comes first so that std::equal can't
    // read past a shorter path.
    if (!IsHeader(statement) && statement.at_root && statement.path.size() > table.size() &&
        std::equal(table.begin(), table.end(), statement.path.begin())) {
      dotted = &statement;
    }
  }
  if (dotted) return insert_line(dotted->last_line + 1, fmt::format("{}.{} = {}", section, key, formatted));

  std::string out(text);
  if (!out.empty() && out.back() != '\n') out.push_back('\n');
  return out + fmt::format("\n[{}]\n{} = {}\n", section, key, formatted);
}

namespace {

std::string setOneByOne(std::string_view text, const std::vector<TOMLAssignment>& assignments) {
  std::string out(text);
  for (const TOMLAssignment& assignment : assignments) {
    out = setTOMLValue(out, assignment.section, assignment.key, assignment.value);
  }
  return out;
}

}  // namespace

std::string setTOMLValues(std::string_view text, const std::vector<TOMLAssignment>& assignments) {
  const std::vector<TOMLStatement> statements = ScanTOML(text);
  // By where the value starts: a key given twice keeps its last value.
  struct Replacement {
    std::size_t end;
    std::string value;
  };
  std::map<std::size_t, Replacement> replacements;
  std::vector<const TOMLAssignment*> missing;
  for (const TOMLAssignment& assignment : assignments) {
    const TOMLStatement* found = FindValue(statements, TargetPath(assignment.section, assignment.key));
    if (!found) {
      // A missing key listed twice is added by its first entry, then found and overwritten by its
      // second.
      missing.push_back(&assignment);
      continue;
    }
    // As in setTOMLValue: outside an inline table the rest of the value's
    // last line goes with it.
    std::size_t end = found->value_end;
    // npos is the largest size, so min turns a value on an unterminated last line into an edit up
    // to the end of the text.
    if (!found->in_inline_table) end = std::min(text.find('\n', found->value_end), text.size());
    replacements.insert_or_assign(found->value_begin, Replacement{end, formatTOMLValue(assignment.value)});
  }
  std::string out;
  std::size_t at = 0;
  // The map runs by position in the scanned text, and at marks the first byte not yet copied or
  // replaced. If a line holds two wanted values, the first edit runs to the line's end, past the
  // start of the second, and the partial result is dropped.
  for (const auto& [begin, replacement] : replacements) {
    // Damaged text whose values share a line: the edits one by one.
    if (begin < at) return setOneByOne(text, assignments);
    out += text.substr(at, begin - at);
    out += replacement.value;
    at = replacement.end;
  }
  out += text.substr(at);
  for (const TOMLAssignment* assignment : missing) {
    out = setTOMLValue(out, assignment->section, assignment->key, assignment->value);
  }
  return out;
}

}  // namespace qb::config
