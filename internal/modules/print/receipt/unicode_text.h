#pragma once

#include <string_view>

// Text rules of the document's peers: white space is Unicode White_Space, and
// characters are read as JSON text is (internal/jsonx/utf8.h).
namespace qb::print::receipt_detail {

// The text without leading and trailing white space.
std::string_view TrimSpace(std::string_view text);

}  // namespace qb::print::receipt_detail
