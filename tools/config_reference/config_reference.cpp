/*
 * Builds the README's configuration section as Markdown tables and puts it into a text in place of
 * the old one. Tables walks the declared keys and then the undeclared ones, gathering rows by
 * section, and Section prints those rows between the two markers. WithSection finds the markers in
 * a text and swaps what lies between them for a fresh Section.
 */
#include "tools/config_reference/config_reference.h"

#include <vector>

#include "internal/config/keys.h"
#include "internal/config/toml_edit.h"

namespace qb::config_reference {
namespace {

// One row of a section's table: keys that share a default and a meaning
// (a key without a comment of its own shares the one above it in its
// section, as in the template).
struct Row {
  std::vector<std::string> names;
  // Empty for undeclared keys, which Section prints as "(absent)".
  std::string value;
  std::string meaning;
};

struct Table {
  std::string section;
  std::vector<Row> rows;
};

// The template's comment as one sentence of a table cell.
std::string Sentence(std::string_view comment) {
  // A line break or a bare pipe would break the table row, so "a|b" over a line "c" becomes "a\|b
  // c." with its closing full stop. An empty comment stays empty.
  std::string out;
  for (char c : comment) {
    if (c == '\n') {
      out += ' ';
    } else if (c == '|') {
      out += "\\|";
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() != '.') out += '.';
  return out;
}

// Who writes the key, and whether a reset to the defaults keeps it.
std::string Notes(std::string_view key, bool in_template, bool persisted) {
  // Each note starts with a space, as it is appended to a sentence. A key both in the template and
  // persisted gets no note on who writes it.
  std::string notes;
  if (in_template && !persisted) notes += " Written on first start only.";
  if (!in_template && persisted) notes += " Not in the file written on first start; written once a setting is saved.";
  if (!in_template && !persisted) notes += " Never written by the till: set it by hand.";
  if (config::KeptByReset(key)) notes += " A reset to the defaults keeps it.";
  return notes;
}

// Finds the section's table or adds it at the end, so sections keep the order of their first key.
// Adding one may move the others, so a returned reference is good only until the next call.
Table& TableOf(std::vector<Table>& tables, const std::string& section) {
  for (Table& table : tables) {
    if (table.section == section) return table;
  }
  return tables.emplace_back(Table{section, {}});
}

std::vector<Table> Tables() {
  std::vector<Table> tables;
  std::string shared_meaning;
  for (const config::KeySpec& spec : config::Keys()) {
    auto [section, name] = config::splitSectionKey(spec.key);
    Table& table = TableOf(tables, section);
    std::string value = spec.written.empty() ? config::formatTOMLValue(spec.value) : spec.written;
    // A section's first key replaces the shared meaning even when its comment is empty, so it does
    // not inherit one from the section before.
    if (!spec.comment.empty() || table.rows.empty()) shared_meaning = Sentence(spec.comment);
    std::string meaning = shared_meaning + Notes(spec.key, spec.in_template, spec.persisted);
    // Notes are part of the meaning, so a key joins the row above only if its default and its
    // notes match too.
    if (spec.comment.empty() && !table.rows.empty() && table.rows.back().value == value &&
        table.rows.back().meaning == meaning) {
      table.rows.back().names.push_back(name);
    } else {
      table.rows.push_back(Row{{name}, value, meaning});
    }
  }
  for (const config::UndeclaredKey& undeclared : config::UndeclaredKeys()) {
    auto [section, name] = config::splitSectionKey(undeclared.key);
    std::string meaning = Sentence(undeclared.meaning) + Notes(undeclared.key, false, false);
    // These come after the declared keys of their section, or open a new section at the end.
    TableOf(tables, section).rows.push_back(Row{{name}, "", std::move(meaning)});
  }
  return tables;
}

}  // namespace

std::string Section() {
  std::string out = std::string(kBegin) + "\n";
  for (const Table& table : Tables()) {
    out += "\n### `[" + table.section + "]`\n\n| Key | Default | Meaning |\n| --- | --- | --- |\n";
    for (const Row& row : table.rows) {
      std::string names;
      for (const std::string& name : row.names) names += (names.empty() ? "`" : ", `") + name + "`";
      const std::string value = row.value.empty() ? "(absent)" : "`" + row.value + "`";
      out += "| " + names + " | " + value + " | " + row.meaning + " |\n";
    }
  }
  return out + "\n" + std::string(kEnd) + "\n";
}

std::optional<std::string> WithSection(std::string_view text) {
  const auto begin = text.find(kBegin);
  if (begin == std::string_view::npos) return std::nullopt;
  // Searching from the opening marker skips a closing one that stands before it.
  auto end = text.find(kEnd, begin);
  if (end == std::string_view::npos) return std::nullopt;
  end += kEnd.size();
  // Section ends with its own line break, so the old one is dropped too; otherwise each update
  // would add a blank line.
  if (end < text.size() && text[end] == '\n') ++end;
  return std::string(text.substr(0, begin)) + Section() + std::string(text.substr(end));
}

}  // namespace qb::config_reference
