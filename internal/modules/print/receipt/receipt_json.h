#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/modules/print/receipt/receipt_payload.h"

// The JSON form of the receipt document and of its attribution, byte for byte
// what the backend and the sibling apps write: keys in field order, empty
// optional keys left out, empty lists that are always written as null, compact,
// with <, >, & and U+2028/U+2029 escaped as \u sequences.
//
// Reading matches key names without regard to case, ignores unknown keys and
// leaves absent fields empty. Texts and amounts must be JSON strings (an amount
// keeps its text exactly, "12.50" stays "12.50"); a null leaves a field as it
// is. Invalid UTF-8 in the input is read as U+FFFD. Other documents embed these
// forms as raw JSON text.
namespace qb::print {

[[nodiscard]] Result<ReceiptPayload> ParseReceiptPayload(std::string_view json);
std::string ToJSON(const ReceiptPayload& payload);

[[nodiscard]] Result<Attribution> ParseAttribution(std::string_view json);
std::string ToJSON(const Attribution& attribution);

}  // namespace qb::print
