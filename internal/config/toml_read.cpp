#include "internal/config/toml_read.h"

#include <sstream>
#include <vector>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "internal/config/toml_scan.h"
#include "internal/fsx/files.h"

namespace qb::config {
namespace {

[[nodiscard]] Result<toml::table> Parse(std::string_view text, std::string_view source) {
  // The text is outside input: a file nested thousands of levels deep must
  // fail like any other corrupt file, so it is measured before the parser
  // builds (and later destroys) a tree of that depth by recursion.
  if (TOMLNestingDepth(text) > kMaxTOMLNesting) {
    return Fail(fmt::format("parse {}: nested deeper than {} levels", source, kMaxTOMLNesting));
  }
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

// Tables become dotted key prefixes.
void Flatten(const toml::table& root, Store& out) {
  struct Pending {
    const toml::table* table;
    std::string prefix;
  };
  std::vector<Pending> pending{{&root, ""}};
  while (!pending.empty()) {
    Pending at = std::move(pending.back());
    pending.pop_back();
    for (const auto& [key, node] : *at.table) {
      std::string full = at.prefix.empty() ? std::string(key.str()) : fmt::format("{}.{}", at.prefix, key.str());
      if (const toml::table* nested = node.as_table()) {
        pending.push_back({nested, std::move(full)});
      } else {
        out.insert_or_assign(std::move(full), ValueOf(node));
      }
    }
  }
}

}  // namespace

[[nodiscard]] Status CheckTOML(std::string_view text, std::string_view source) {
  if (auto parsed = Parse(text, source); !parsed) return Fail(parsed.error());
  return Ok();
}

[[nodiscard]] Status MergeTOMLFile(const std::string& path, Store& store) {
  auto text = fsx::ReadFile(path);
  if (!text) return Fail(text.error());
  auto parsed = Parse(*text, path);
  if (!parsed) return Fail(parsed.error());
  Flatten(*parsed, store);
  return Ok();
}

}  // namespace qb::config
