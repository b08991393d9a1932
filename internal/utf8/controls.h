#pragma once

#include <string>
#include <string_view>

namespace qb::utf8 {

// A C0 or C1 control character, or DEL.
bool IsControl(char32_t c);

// A character that turns the direction of the text after it: the marks
// U+061C, U+200E and U+200F, the embeddings and overrides U+202A to U+202E,
// and the isolates U+2066 to U+2069. In a name from outside, U+202E makes
// "gpj.exe" read as "exe.jpg".
bool IsBidiControl(char32_t c);

// Text from outside as one line of a message: control characters (line
// breaks and tabs included) and bidi controls dropped, every stray byte as
// U+FFFD.
std::string OneLine(std::string_view text);

}  // namespace qb::utf8
