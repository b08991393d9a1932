#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal/base/error.h"
#include "internal/store/value.h"

namespace qb::store {

namespace detail {
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

// The columns of one result row, read by index (0 is the first column).
//
// Get<T>(i) reads one column as T: std::int64_t or any other integer type
// (range-checked), bool, double, std::string, Blob, Value, or std::optional of
// any of these, which reads NULL as std::nullopt. Scan(a, b, ...) reads every
// column, in order, into variables of those types.
class Fields {
 public:
  Fields() = default;
  Fields(std::vector<Value> values, std::shared_ptr<const std::vector<std::string>> names)
      : values_(std::move(values)), names_(std::move(names)) {}

  std::size_t Size() const { return values_.size(); }
  // The column's name as the statement gave it; "" when unknown.
  std::string_view Name(std::size_t index) const;
  // The raw value; NULL when the index is out of range.
  const Value& At(std::size_t index) const;
  bool IsNull(std::size_t index) const { return At(index).IsNull(); }
  const std::vector<Value>& Values() const { return values_; }

  template <typename T>
  [[nodiscard]] Result<T> Get(std::size_t index) const {
    if (index >= values_.size()) return Fail(OutOfRange(index));
    auto read = Convert<T>(values_[index]);
    if (!read) return Fail(ColumnError(index, read.error()));
    return std::move(*read);
  }

  template <typename... T>
  [[nodiscard]] Status Scan(T&... out) const& {
    return ScanAll(*this, out...);
  }
  // The same, moving texts and bytes out of a row that is not read again.
  template <typename... T>
  [[nodiscard]] Status Scan(T&... out) && {
    return ScanAll(std::move(*this), out...);
  }

 private:
  template <typename Self, typename... T>
  [[nodiscard]] static Status ScanAll(Self&& self, T&... out) {
    if (sizeof...(T) != self.values_.size()) return Fail(self.CountMismatch(sizeof...(T)));
    std::size_t index = 0;
    Status status = Ok();
    // The fold stops at the first failure, which `status` keeps.
    (void)((status = ScanOne(std::forward<Self>(self), index++, out)) && ...);
    return status;
  }

  template <typename Self, typename T>
  [[nodiscard]] static Status ScanOne(Self&& self, std::size_t index, T& out) {
    auto read = [&] {
      if constexpr (std::is_lvalue_reference_v<Self>) {
        return Convert<T>(self.values_[index]);
      } else {
        return Convert<T>(std::move(self.values_[index]));
      }
    }();
    if (!read) return Fail(self.ColumnError(index, read.error()));
    out = std::move(*read);
    return Ok();
  }

  // Reads `value` as T; texts and bytes are moved out of an rvalue.
  template <typename T, typename V>
  [[nodiscard]] static Result<T> Convert(V&& value) {
    if constexpr (detail::IsOptional<T>::value) {
      if (value.IsNull()) return T{};
      auto inner = Convert<typename T::value_type>(std::forward<V>(value));
      if (!inner) return Fail(inner.error());
      return T(std::move(*inner));
    } else if constexpr (std::same_as<T, Value>) {
      return std::forward<V>(value);
    } else if constexpr (std::same_as<T, bool>) {
      return AsBool(value);
    } else if constexpr (std::same_as<T, std::int64_t>) {
      return AsInteger(value);
    } else if constexpr (std::integral<T>) {
      auto wide = AsInteger(value);
      if (!wide) return Fail(wide.error());
      if (!std::in_range<T>(*wide)) return Fail(Error("integer out of range for the destination"));
      return static_cast<T>(*wide);
    } else if constexpr (std::floating_point<T>) {
      auto real = AsReal(value);
      if (!real) return Fail(real.error());
      return static_cast<T>(*real);
    } else if constexpr (std::same_as<T, std::string>) {
      return AsText(std::forward<V>(value));
    } else {
      static_assert(std::same_as<T, Blob>, "unsupported column destination type");
      return AsBlob(std::forward<V>(value));
    }
  }

  Error OutOfRange(std::size_t index) const;
  Error ColumnError(std::size_t index, const Error& cause) const;
  Error CountMismatch(std::size_t destinations) const;

  std::vector<Value> values_;
  std::shared_ptr<const std::vector<std::string>> names_;
};

}  // namespace qb::store
