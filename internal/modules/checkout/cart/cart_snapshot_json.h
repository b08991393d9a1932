#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/modules/checkout/cart/cart_snapshot.h"

// The one stored form of a cart (parked tabs, the saved active cart, app
// payments in progress): a JSON object whose keys are the field names.
// Decimals are strings of their shortest text ("12.5", "-3.25", "0"); age
// checks are RFC 3339 times in UTC with the fraction the time has.
// "AgeChecks" is left out when empty, and so are a line's "ContentClasses"
// when empty, "MinAge" when 0 and "IsExplicit" when false.
namespace qb::jsonx {
class Value;
class Writer;
}  // namespace qb::jsonx

namespace qb::checkout {

std::string EncodeCartSnapshot(const CartSnapshot& snapshot);

// Reads the stored form. Decimals may also be bare JSON numbers (read from
// their literal text); unknown keys are ignored, missing and null ones leave
// the field empty.
[[nodiscard]] Result<CartSnapshot> DecodeCartSnapshot(std::string_view text);

// The same form as one value inside a larger document; `path` names the
// value in read failures.
void WriteCartSnapshot(jsonx::Writer& w, const CartSnapshot& snapshot);
[[nodiscard]] Status ReadCartSnapshot(const jsonx::Value& value, const std::string& path, CartSnapshot& snapshot);

}  // namespace qb::checkout
