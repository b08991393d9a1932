#include "internal/modules/print/receipt/receipt_json.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/modules/print/receipt/json_tree.h"
#include "internal/modules/print/receipt/json_writer.h"
#include "internal/modules/print/receipt/receipt_schema.h"
#include "internal/modules/print/receipt/unicode_text.h"

namespace qb::print {
namespace {

using receipt_detail::JsonMember;
using receipt_detail::JsonNode;
using receipt_detail::JsonWriter;
using receipt_detail::Omit;
using receipt_detail::Schema;

template <typename T>
concept Record = requires {
  sizeof(Schema<T>);
};

// ---- writing ----

bool IsEmpty(const std::string& v) { return v.empty(); }
bool IsEmpty(bool v) { return !v; }
bool IsEmpty(std::int64_t v) { return v == 0; }
template <typename T>
bool IsEmpty(const std::vector<T>& v) {
  return v.empty();
}
template <typename T>
bool IsEmpty(const std::optional<T>& v) {
  return !v.has_value();
}
// A record is never left out; an optional one is left out when absent.
template <Record T>
bool IsEmpty(const T&) {
  return false;
}

void Write(JsonWriter& w, const std::string& v) { w.String(v); }
void Write(JsonWriter& w, bool v) { w.Bool(v); }
void Write(JsonWriter& w, std::int64_t v) { w.Int(v); }
template <typename T>
void Write(JsonWriter& w, const std::vector<T>& v);
template <typename T>
void Write(JsonWriter& w, const std::optional<T>& v);
template <Record T>
void Write(JsonWriter& w, const T& record);

// An empty list is written as null, as the peers write a list never set.
template <typename T>
void Write(JsonWriter& w, const std::vector<T>& v) {
  if (v.empty()) return w.Null();
  w.BeginArray();
  for (const T& item : v) Write(w, item);
  w.EndArray();
}

template <typename T>
void Write(JsonWriter& w, const std::optional<T>& v) {
  if (!v) return w.Null();
  Write(w, *v);
}

template <Record T>
void Write(JsonWriter& w, const T& record) {
  w.BeginObject();
  Schema<T>::Visit(record, [&w](std::string_view key, const auto& field, Omit omit) {
    if (omit == Omit::kWhenEmpty && IsEmpty(field)) return;
    w.Key(key);
    Write(w, field);
  });
  w.EndObject();
}

template <Record T>
std::string Encode(const T& record) {
  JsonWriter w;
  Write(w, record);
  return w.Take();
}

// ---- reading ----

// Whether a member's key names a field (whose key is lower-case ASCII): letters
// match regardless of case, and U+017F and U+212A fold to s and k, as the
// peers' decoder folds them.
bool KeyMatches(std::string_view key, std::string_view field) {
  std::size_t j = 0;
  for (std::size_t i = 0; i < key.size(); ++j) {
    if (j == field.size()) return false;
    const receipt_detail::Rune r = receipt_detail::DecodeRune(key, i);
    i += r.width;
    char32_t c = r.value;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c == 0x017F) c = 's';
    if (c == 0x212A) c = 'k';
    if (c != static_cast<unsigned char>(field[j])) return false;
  }
  return j == field.size();
}

std::string FieldPath(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
}

std::unexpected<Error> TypeError(const JsonNode& n, std::string_view want,
                                 const std::string& path) {
  return Fail(
      fmt::format("{}: cannot read {} as {}", path, receipt_detail::KindName(n.kind), want));
}

// A null leaves a scalar or record as it is and clears a list or an optional
// record, as the peers' decoder does.
Status Read(const JsonNode& n, std::string& out, const std::string& path);
Status Read(const JsonNode& n, bool& out, const std::string& path);
Status Read(const JsonNode& n, std::int64_t& out, const std::string& path);
template <typename T>
Status Read(const JsonNode& n, std::vector<T>& out, const std::string& path);
template <typename T>
Status Read(const JsonNode& n, std::optional<T>& out, const std::string& path);
template <Record T>
Status Read(const JsonNode& n, T& out, const std::string& path);

Status Read(const JsonNode& n, std::string& out, const std::string& path) {
  if (n.kind == JsonNode::Kind::kNull) return Ok();
  if (n.kind != JsonNode::Kind::kString) return TypeError(n, "text", path);
  out = n.text;
  return Ok();
}

Status Read(const JsonNode& n, bool& out, const std::string& path) {
  if (n.kind == JsonNode::Kind::kNull) return Ok();
  if (n.kind != JsonNode::Kind::kBool) return TypeError(n, "a boolean", path);
  out = n.boolean;
  return Ok();
}

// Only a whole number in range: 1.0 or 1e3 is refused, not converted.
Status Read(const JsonNode& n, std::int64_t& out, const std::string& path) {
  if (n.kind == JsonNode::Kind::kNull) return Ok();
  if (n.kind != JsonNode::Kind::kNumber) return TypeError(n, "an integer", path);
  std::int64_t value = 0;
  const char* end = n.text.data() + n.text.size();
  const auto [ptr, ec] = std::from_chars(n.text.data(), end, value);
  if (ec != std::errc() || ptr != end) {
    return Fail(fmt::format("{}: cannot read the number {} as an integer", path, n.text));
  }
  out = value;
  return Ok();
}

template <typename T>
Status Read(const JsonNode& n, std::vector<T>& out, const std::string& path) {
  if (n.kind == JsonNode::Kind::kNull) {
    out.clear();
    return Ok();
  }
  if (n.kind != JsonNode::Kind::kArray) return TypeError(n, "a list", path);
  std::vector<T> items(n.items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (Status s = Read(n.items[i], items[i], fmt::format("{}[{}]", path, i)); !s) return s;
  }
  out = std::move(items);
  return Ok();
}

template <typename T>
Status Read(const JsonNode& n, std::optional<T>& out, const std::string& path) {
  if (n.kind == JsonNode::Kind::kNull) {
    out.reset();
    return Ok();
  }
  if (!out) out.emplace();
  return Read(n, *out, path);
}

// Members are applied in document order, so a repeated key's last value wins.
template <Record T>
Status Read(const JsonNode& n, T& out, const std::string& path) {
  if (n.kind == JsonNode::Kind::kNull) return Ok();
  if (n.kind != JsonNode::Kind::kObject) return TypeError(n, "an object", path);
  for (const JsonMember& member : n.members) {
    Status status = Ok();
    bool matched = false;
    Schema<T>::Visit(out, [&](std::string_view key, auto& field, Omit) {
      if (matched || !KeyMatches(member.key, key)) return;
      matched = true;
      status = Read(member.value, field, FieldPath(path, key));
    });
    if (!status) return status;
  }
  return Ok();
}

template <Record T>
Result<T> Decode(std::string_view json, std::string_view what) {
  Result<JsonNode> tree = receipt_detail::ParseJsonTree(json);
  if (!tree) return std::unexpected(tree.error());
  if (tree->kind != JsonNode::Kind::kNull && tree->kind != JsonNode::Kind::kObject) {
    return Fail(fmt::format("cannot read {} as {}", receipt_detail::KindName(tree->kind), what));
  }
  T record;
  if (Status s = Read(*tree, record, std::string()); !s) return std::unexpected(s.error());
  return record;
}

}  // namespace

Result<ReceiptPayload> ParseReceiptPayload(std::string_view json) {
  return Decode<ReceiptPayload>(json, "a receipt document");
}

std::string ToJSON(const ReceiptPayload& payload) { return Encode(payload); }

Result<Attribution> ParseAttribution(std::string_view json) {
  return Decode<Attribution>(json, "an attribution");
}

std::string ToJSON(const Attribution& attribution) { return Encode(attribution); }

}  // namespace qb::print
