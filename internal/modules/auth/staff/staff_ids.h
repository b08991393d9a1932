#pragma once

#include <string>
#include <string_view>

#include "internal/jsonx/value.h"

// The backend sends the IDs of staff, stores and organisations as numbers in
// some replies and as text in others; these read them into decimal text.
namespace qb::auth {

// A user ID: a number, or text holding one, that is a positive 64-bit
// integer written canonically ("42"); empty for anything else ("042", 0, -5,
// 4.2, "abc", null, or no value).
std::string CanonicalStaffID(const jsonx::Value* value);

// A store or organisation ID: empty for no value; a number's integer part
// (12.7 gives "12"); a string's text; any other value's JSON text as sent.
std::string FlexibleID(const jsonx::Value* value);

// FlexibleID of a value kept as its raw JSON text; empty text gives empty.
std::string FlexibleIDOfRaw(std::string_view raw);

}  // namespace qb::auth
