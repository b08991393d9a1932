#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qb::text {

// The text of an HTML fragment parsed in the context of a body element, with
// line breaks for br, li, tr and the block elements and a bullet before each
// list item; scripts, styles and templates contribute nothing. The text is
// not yet normalised. No value when the parser gives up.
std::optional<std::string> HtmlText(std::string_view html);

}  // namespace qb::text
