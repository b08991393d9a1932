#pragma once

#include <string_view>
#include <vector>

namespace qb::print {

// The text split into grapheme clusters (Unicode text segmentation): a base
// character with its combining marks, an emoji sequence or a flag stays whole.
std::vector<std::string_view> graphemeClusters(std::string_view text);

}  // namespace qb::print
