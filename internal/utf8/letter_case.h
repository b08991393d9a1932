#pragma once

#include <string>
#include <string_view>

// Unicode case mapping, the same in every language (ICU's root locale): "ß"
// becomes "SS", and a dotless "ı" an "I".
namespace qb::utf8 {

std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);
// Each word's first letter in title case and the rest in lower case, words
// as the Unicode word breaker finds them ("COMPLETED" becomes "Completed",
// "awaiting_payment" "Awaiting_payment": an underscore joins a word).
std::string ToTitle(std::string_view text);

// Each code point in its simple lower-case form, one for one (no "İ" to
// "i̇"), as the backend lower-cases for searches; ill-formed bytes become
// U+FFFD. ASCII text takes a fast path, for searches over long lists.
std::string LowerEachRune(std::string_view text);
// The same appended to `out`, for loops that reuse one buffer.
void AppendLowerEachRune(std::string& out, std::string_view text);
// The upper-case counterparts, one for one as well ("ß" stays "ß"), for text
// whose characters must keep their count, such as a code's cells.
std::string UpperEachRune(std::string_view text);
void AppendUpperEachRune(std::string& out, std::string_view text);
// The text with its first code point in simple upper case, the rest kept.
std::string UpperFirstRune(std::string_view text);
// Each code point in its simple case-folded form, one for one, so that two
// texts equal but for letter case fold to the same text ("Straße" and
// "STRAẞE", a Kelvin sign and "k"). For comparing, never for showing.
std::string FoldEachRune(std::string_view text);

}  // namespace qb::utf8
