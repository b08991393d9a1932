/*
 * Turns receipt records into JSON text and back, with Schema<T>::Visit handing the fields, their
 * keys and their omit rules to a callback in both directions. The Write and Read overloads are
 * chosen by field type and recurse through lists, optionals and nested records. Encoding follows
 * the order of the visit, while decoding parses the whole text first and then follows the order of
 * the document. The first failure ends decoding and drops the record being filled, so a caller
 * gets a whole record or an error.
 */
#include "internal/modules/print/receipt/receipt_json.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/jsonx/document.h"
#include "internal/jsonx/value.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/print/receipt/receipt_schema.h"

namespace qb::print {
namespace {

using jsonx::Kind;
using jsonx::Value;
using jsonx::Writer;
using receipt_detail::Omit;
using receipt_detail::Schema;

// Satisfied only where Schema<T> is a complete type, as sizeof demands; other types are left to
// the scalar, list and optional overloads.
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

void Write(Writer& w, const std::string& v) { w.String(v); }
void Write(Writer& w, bool v) { w.Bool(v); }
void Write(Writer& w, std::int64_t v) { w.Int(v); }
// The templates call one another for nested types, and ordinary lookup in a template finds only
// what is declared above it, so the declarations precede the bodies.
template <typename T>
void Write(Writer& w, const std::vector<T>& v);
template <typename T>
void Write(Writer& w, const std::optional<T>& v);
template <Record T>
void Write(Writer& w, const T& record);

// An empty list is written as null, as the peers write a list never set.
template <typename T>
void Write(Writer& w, const std::vector<T>& v) {
  if (v.empty()) return w.Null();
  w.BeginArray();
  for (const T& item : v) Write(w, item);
  w.EndArray();
}

template <typename T>
void Write(Writer& w, const std::optional<T>& v) {
  if (!v) return w.Null();
  Write(w, *v);
}

template <Record T>
void Write(Writer& w, const T& record) {
  w.BeginObject();
  Schema<T>::Visit(record, [&w](std::string_view key, const auto& field, Omit omit) {
    // Returning before Key keeps a key from being written without its value. False and 0 count as
    // empty too, but only under kWhenEmpty: a false is_station_ticket vanishes, while a tax line
    // still writes "included":false.
    if (omit == Omit::kWhenEmpty && IsEmpty(field)) return;
    w.Key(key);
    Write(w, field);
  });
  w.EndObject();
}

template <Record T>
std::string Encode(const T& record) {
  Writer w;
  Write(w, record);
  return w.Take();
}

// ---- reading ----

std::string FieldPath(const std::string& path, std::string_view key) {
  // At the root the path is empty, so the key stands alone without a leading dot.
  return path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
}

std::unexpected<Error> TypeError(const Value& v, std::string_view want, const std::string& path) {
  return Fail(fmt::format("{}: cannot read {} as {}", path, jsonx::KindName(v.GetKind()), want));
}

// A null leaves a scalar or record as it is and clears a list or an optional
// record, as the peers' decoder does.
[[nodiscard]] Status Read(const Value& v, std::string& out, const std::string& path);
[[nodiscard]] Status Read(const Value& v, bool& out, const std::string& path);
[[nodiscard]] Status Read(const Value& v, std::int64_t& out, const std::string& path);
template <typename T>
[[nodiscard]] Status Read(const Value& v, std::vector<T>& out, const std::string& path);
template <typename T>
[[nodiscard]] Status Read(const Value& v, std::optional<T>& out, const std::string& path);
template <Record T>
[[nodiscard]] Status Read(const Value& v, T& out, const std::string& path);

// Stores a scalar read by `read`, failing with the field's path.
template <typename T, typename R>
[[nodiscard]] Status ReadScalar(const Value& v, T& out, const std::string& path, R (Value::*read)() const) {
  // Null is accepted before the accessor runs, so it never fails as a wrong kind.
  if (v.IsNull()) return Ok();
  R value = (v.*read)();
  if (!value) return FailWrap(value.error(), path);
  out = T(*value);
  return Ok();
}

// Texts and amounts must be strings: a number is refused, not converted.
[[nodiscard]] Status Read(const Value& v, std::string& out, const std::string& path) {
  return ReadScalar(v, out, path, &Value::AsText);
}

[[nodiscard]] Status Read(const Value& v, bool& out, const std::string& path) {
  return ReadScalar(v, out, path, &Value::AsBool);
}

// Only a whole number in range: 1.0 or 1e3 is refused, not converted.
[[nodiscard]] Status Read(const Value& v, std::int64_t& out, const std::string& path) {
  return ReadScalar(v, out, path, &Value::AsInt64);
}

template <typename T>
[[nodiscard]] Status Read(const Value& v, std::vector<T>& out, const std::string& path) {
  if (v.IsNull()) {
    out.clear();
    return Ok();
  }
  if (v.GetKind() != Kind::kArray) return TypeError(v, "a list", path);
  // Elements are read into a fresh list that replaces the old one only on success, so a repeated
  // key replaces the earlier list instead of extending it. A null element stays default:
  // ["a",null] gives "a" and "".
  std::vector<T> items(v.Items().size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (Status s = Read(v.Items()[i], items[i], fmt::format("{}[{}]", path, i)); !s) return s;
  }
  out = std::move(items);
  return Ok();
}

template <typename T>
[[nodiscard]] Status Read(const Value& v, std::optional<T>& out, const std::string& path) {
  if (v.IsNull()) {
    out.reset();
    return Ok();
  }
  // A value already present is read into, not replaced, so a repeated station_snapshot keeps the
  // fields that the later one does not name.
  if (!out) out.emplace();
  return Read(v, *out, path);
}

// Members are applied in document order, so a repeated key's last value wins
// (and a repeated record reads into the one before it).
template <Record T>
[[nodiscard]] Status Read(const Value& v, T& out, const std::string& path) {
  if (v.IsNull()) return Ok();
  if (v.GetKind() != Kind::kObject) return TypeError(v, "an object", path);
  for (const jsonx::Member& member : v.Members()) {
    Status status = Ok();
    bool matched = false;
    Schema<T>::Visit(out, [&](std::string_view key, auto& field, Omit) {
      // The callback cannot stop the visit, so matched turns the remaining fields into no-ops and
      // one member fills at most one field.
      if (matched || !jsonx::KeyMatches(member.key, key)) return;
      matched = true;
      // The path uses the schema's key, so an error names "total" even when the document spelt it
      // "TOTAL".
      status = Read(member.value, field, FieldPath(path, key));
    });
    if (!status) return status;
  }
  return Ok();
}

template <Record T>
[[nodiscard]] Result<T> Decode(std::string_view json, std::string_view what) {
  Result<jsonx::Document> doc = jsonx::Parse(json);
  if (!doc) return std::unexpected(doc.error());
  const Value& root = doc->Root();
  // Checked here because the root has no path to put in front of the message; a null root passes
  // and yields a default record.
  if (!root.IsNull() && root.GetKind() != Kind::kObject) {
    return Fail(fmt::format("cannot read {} as {}", jsonx::KindName(root.GetKind()), what));
  }
  T record;
  if (Status s = Read(root, record, std::string()); !s) return std::unexpected(s.error());
  return record;
}

}  // namespace

[[nodiscard]] Result<ReceiptPayload> ParseReceiptPayload(std::string_view json) {
  return Decode<ReceiptPayload>(json, "a receipt document");
}

std::string ToJSON(const ReceiptPayload& payload) { return Encode(payload); }

[[nodiscard]] Result<Attribution> ParseAttribution(std::string_view json) {
  return Decode<Attribution>(json, "an attribution");
}

std::string ToJSON(const Attribution& attribution) { return Encode(attribution); }

}  // namespace qb::print
