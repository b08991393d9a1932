#include "internal/config/toml_read.h"

#include <sstream>
#include <vector>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "internal/fsx/files.h"

namespace qb::config {
namespace {

constexpr std::size_t kMaxTableDepth = 64;

[[nodiscard]] Result<toml::table> Parse(std::string_view text, std::string_view source) {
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

// Tables become dotted key prefixes. Iterative, and bounded in depth: the
// text is outside input, and a file thousands of tables deep must fail like
// any other corrupt file rather than exhaust the stack.
[[nodiscard]] Status Flatten(const toml::table& root, std::string_view source, Store& out) {
  struct Pending {
    const toml::table* table;
    std::string prefix;
    std::size_t depth;
  };
  Store flat;
  std::vector<Pending> pending{{&root, "", 0}};
  while (!pending.empty()) {
    Pending at = std::move(pending.back());
    pending.pop_back();
    for (const auto& [key, node] : *at.table) {
      std::string full = at.prefix.empty() ? std::string(key.str()) : fmt::format("{}.{}", at.prefix, key.str());
      if (const toml::table* nested = node.as_table()) {
        if (at.depth + 1 > kMaxTableDepth) {
          return Fail(fmt::format("parse {}: tables nested deeper than {} levels", source, kMaxTableDepth));
        }
        pending.push_back({nested, std::move(full), at.depth + 1});
      } else {
        flat.insert_or_assign(std::move(full), ValueOf(node));
      }
    }
  }
  for (auto& [key, value] : flat) out.insert_or_assign(key, std::move(value));
  return Ok();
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
  return Flatten(*parsed, path, store);
}

}  // namespace qb::config
