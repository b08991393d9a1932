/*
 * Decodes values that may arrive either as JSON strings or as bare numbers. FlexString keeps the
 * text, while FlexQty parses a decimal and remembers whether it ever got one; its other methods
 * rely on that flag or on the decimal.
 */
#include "internal/modules/incoming_orders/model/flex.h"

#include "internal/jsonx/document.h"
#include "internal/utf8/white_space.h"

namespace qb::incoming_orders {
namespace {

std::string_view TrimQuotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

}  // namespace

void FlexString::Decode(const jsonx::Value& value) {
  const std::string_view raw = utf8::TrimWhiteSpace(value.Raw());
  if (raw.empty() || value.IsNull()) {
    text_.clear();
    return;
  }
  if (value.GetKind() == jsonx::Kind::kString) {
    text_ = std::string(*value.AsText());
    return;
  }
  // Keeps the source text, so a bare 12.50 stays "12.50" without passing through a floating-point
  // number.
  text_ = std::string(TrimQuotes(raw));
}

void FlexQty::Decode(const jsonx::Value& value) {
  if (value.IsNull()) return;
  // Trimmed outside and inside the quotes, so that " 2 " as a string reads as 2.
  const std::string_view text = utf8::TrimWhiteSpace(TrimQuotes(utf8::TrimWhiteSpace(value.Raw())));
  if (text.empty()) return;
  Result<decimal::Decimal> parsed = decimal::Decimal::Parse(text);
  // Unreadable input, like null or blank, leaves the earlier quantity in place.
  if (!parsed) return;
  d_ = std::move(*parsed);
  isSet_ = true;
}

void FlexQty::Write(jsonx::Writer& w) const {
  if (!isSet_) {
    w.Null();
    return;
  }
  // The decimal's text is a JSON number; written through the parser so the
  // writer keeps it as it stands.
  Result<jsonx::Document> number = jsonx::Parse(d_.String());
  if (number) {
    w.Raw(number->Root());
  } else {
    w.Null();
  }
}

std::int64_t FlexQty::Int() const {
  // Truncates, so 2.9 gives 2.
  Result<std::int64_t> whole = d_.Round(0, decimal::RoundingMode::kTruncate).ToInt64();
  return whole ? *whole : 0;
}

std::string FlexQty::Display() const {
  if (!isSet_) return "1";
  return d_.String();
}

}  // namespace qb::incoming_orders
