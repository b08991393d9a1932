#include "internal/config/toml_read.h"

#include <sstream>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "internal/config/file_io.h"

namespace qb::config {
namespace {

Result<toml::table> Parse(std::string_view text, std::string_view source) {
  try {
    return toml::parse(text, source);
  } catch (const toml::parse_error& e) {
    const auto& begin = e.source().begin;
    return Fail(fmt::format("parse {}: {} (line {}, column {})", source, e.description(), begin.line,
                            begin.column));
  }
}

Value ValueOf(const toml::node& node) {
  if (auto v = node.as_string()) return v->get();
  if (auto v = node.as_integer()) return v->get();
  if (auto v = node.as_floating_point()) return v->get();
  if (auto v = node.as_boolean()) return v->get();
  std::ostringstream text;
  node.visit([&text](const auto& n) { text << n; });
  return text.str();
}

void Flatten(const toml::table& table, const std::string& prefix, Store& out) {
  for (const auto& [key, node] : table) {
    std::string full = prefix.empty() ? std::string(key.str()) : fmt::format("{}.{}", prefix, key.str());
    if (const toml::table* nested = node.as_table()) {
      Flatten(*nested, full, out);
    } else {
      out.insert_or_assign(std::move(full), ValueOf(node));
    }
  }
}

}  // namespace

Status CheckTOML(std::string_view text, std::string_view source) {
  if (auto parsed = Parse(text, source); !parsed) return Fail(parsed.error());
  return Ok();
}

Status MergeTOMLFile(const std::string& path, Store& store) {
  auto text = ReadFile(path);
  if (!text) return Fail(text.error());
  auto parsed = Parse(*text, path);
  if (!parsed) return Fail(parsed.error());
  Flatten(*parsed, "", store);
  return Ok();
}

}  // namespace qb::config
