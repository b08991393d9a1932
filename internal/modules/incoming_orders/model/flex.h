#pragma once

#include <string>
#include <string_view>

#include "internal/decimal/decimal.h"
#include "internal/jsonx/value.h"
#include "internal/jsonx/writer.h"

// Scalars the backend sends in more than one JSON type (a phone number or an
// amount as a number or a string, a quantity as a number, a string or null).
// Decoding them never fails, so that one such field cannot fail a whole reply.
namespace qb::incoming_orders {

// Any JSON scalar as text; always written back as a JSON string.
class FlexString {
 public:
  FlexString() = default;
  explicit FlexString(std::string text) : text_(std::move(text)) {}

  // Null gives the empty text, a string its text, any other value its JSON
  // text as written, without surrounding double quotes: 12.50 stays "12.50".
  void Decode(const jsonx::Value& value);
  void Write(jsonx::Writer& w) const { w.String(text_); }

  const std::string& String() const { return text_; }
  bool Empty() const { return text_.empty(); }

  friend bool operator==(const FlexString&, const FlexString&) = default;

 private:
  std::string text_;
};

// A quantity that may be missing. Written as a bare JSON number when set,
// else as null.
class FlexQty {
 public:
  FlexQty() = default;
  explicit FlexQty(decimal::Decimal value) : d_(std::move(value)), isSet_(true) {}

  // A number or a string holding a decimal (quotes and surrounding blanks
  // ignored) sets the quantity; null, an empty text or anything that is no
  // decimal leaves it as it was.
  void Decode(const jsonx::Value& value);
  void Write(jsonx::Writer& w) const;

  bool IsSet() const { return isSet_; }
  // 0 when unset.
  const decimal::Decimal& Decimal() const { return d_; }
  // The integer part, truncated toward zero; 0 when unset or beyond int64.
  std::int64_t Int() const;
  // "1" when unset, else the shortest decimal text ("2", "1.5").
  std::string Display() const;
  std::string String() const { return Display(); }

  friend bool operator==(const FlexQty&, const FlexQty&) = default;

 private:
  decimal::Decimal d_;
  bool isSet_ = false;
};

}  // namespace qb::incoming_orders
