#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "internal/base/error.h"

namespace qb::store {

using Blob = std::vector<std::uint8_t>;

enum class ValueType { kNull, kInteger, kReal, kText, kBlob };

// One SQLite value: a bound statement argument or a column read back.
// Converts implicitly from the C++ values repositories hold, so arguments read
// naturally: Exec(ctx, "... WHERE id = ? AND copies > ?", id, 2).
class Value {
 public:
  using Storage = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(std::nullopt_t) {}
  Value(bool v) : storage_(std::int64_t{v ? 1 : 0}) {}
  template <std::signed_integral T>
  Value(T v) : storage_(static_cast<std::int64_t>(v)) {}
  // 64-bit unsigned values do not all fit SQLite's signed integers; cast
  // explicitly where the range is known.
  template <std::unsigned_integral T>
    requires(!std::same_as<T, bool> && sizeof(T) < sizeof(std::int64_t))
  Value(T v) : storage_(static_cast<std::int64_t>(v)) {}
  template <std::unsigned_integral T>
    requires(sizeof(T) >= sizeof(std::int64_t))
  Value(T v) = delete;
  template <std::floating_point T>
  Value(T v) : storage_(static_cast<double>(v)) {}
  Value(std::string v) : storage_(std::move(v)) {}
  Value(std::string_view v) : storage_(std::string(v)) {}
  Value(const char* v) : storage_(std::string(v)) {}
  // Any other pointer would silently become a bool.
  template <typename T>
  Value(const T*) = delete;
  Value(Blob v) : storage_(std::move(v)) {}
  Value(std::span<const std::uint8_t> v) : storage_(Blob(v.begin(), v.end())) {}
  template <typename T>
    requires std::constructible_from<Value, const T&>
  Value(const std::optional<T>& v) {
    if (v) *this = Value(*v);
  }

  ValueType Type() const { return static_cast<ValueType>(storage_.index()); }
  bool IsNull() const { return Type() == ValueType::kNull; }
  const Storage& Get() const { return storage_; }
  Storage& Get() { return storage_; }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  Storage storage_;
};

// "NULL", "integer", "real", "text" or "blob".
std::string_view TypeName(ValueType type);

// Typed reads of a value, converting the way a column read needs: an integer
// from an integral real or from integer text, a real from an integer or from
// number text, text from a blob's bytes or a number's decimal form, a blob
// from text, a bool from 0 or 1. NULL is never converted; read an optional.
[[nodiscard]] Result<std::int64_t> AsInteger(const Value& value);
[[nodiscard]] Result<double> AsReal(const Value& value);
[[nodiscard]] Result<std::string> AsText(const Value& value);
[[nodiscard]] Result<Blob> AsBlob(const Value& value);
// The same reads of a value that is no longer needed: its text or bytes are
// moved, not copied.
[[nodiscard]] Result<std::string> AsText(Value&& value);
[[nodiscard]] Result<Blob> AsBlob(Value&& value);
[[nodiscard]] Result<bool> AsBool(const Value& value);

}  // namespace qb::store
