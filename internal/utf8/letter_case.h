#pragma once

#include <string>
#include <string_view>

// Unicode case mapping, the same in every language (ICU's root locale): "ß"
// becomes "SS", and a dotless "ı" an "I".
namespace qb::utf8 {

std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);

}  // namespace qb::utf8
