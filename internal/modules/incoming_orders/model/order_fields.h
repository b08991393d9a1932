#pragma once

// Package-private: the field kinds of the order records that the object
// reader does not know, read as the backend's decoder reads them.

#include <string>
#include <string_view>

#include "internal/jsonx/object_reader.h"
#include "internal/modules/incoming_orders/model/flex.h"

namespace qb::incoming_orders::fields {

// Lenient scalars: never a failure.
void Flex(jsonx::ObjectReader& r, std::string_view key, FlexString& field);
void Qty(jsonx::ObjectReader& r, std::string_view key, FlexQty& field);
// A free JSON object kept as its text; another kind fails.
void Object(jsonx::ObjectReader& r, std::string_view key, std::string& field);

}  // namespace qb::incoming_orders::fields
