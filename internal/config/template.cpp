/*
 * Builds the commented configuration text from the key table on the first call and keeps it in a
 * static string, so the returned view stays valid until that string is destroyed at exit.
 */
#include "internal/config/template.h"

#include <string>

#include "internal/config/keys.h"
#include "internal/config/toml_edit.h"

namespace qb::config {
namespace {

std::string BuildTemplate() {
  std::string out = "# Quarn Brenk Configuration\n# Auto-generated on first run\n";
  std::string section;
  for (const KeySpec& spec : Keys()) {
    if (!spec.in_template) continue;
    auto [table, name] = splitSectionKey(spec.key);
    // Keys of one table must follow each other in Keys(): a table that came back later would get a
    // second header, which TOML forbids.
    if (table != section) {
      out += "\n[" + table + "]\n";
      section = table;
    } else if (!spec.comment.empty()) {
      out += "\n";
    }
    std::string_view comment = spec.comment;
    while (!comment.empty()) {
      auto end = comment.find('\n');
      out += "# ";
      out += comment.substr(0, end);
      out += "\n";
      comment.remove_prefix(end == std::string_view::npos ? comment.size() : end + 1);
    }
    out += name + " = " + (spec.written.empty() ? formatTOMLValue(spec.value) : spec.written) + "\n";
  }
  return out;
}

}  // namespace

std::string_view ConfigTemplate() {
  static const std::string text = BuildTemplate();
  return text;
}

}  // namespace qb::config
