#pragma once

#include <string>
#include <string_view>

namespace qb::cli {

// The version the window shows: "v1.4.6 (34c1c96)" with the commit's first
// seven characters, or the version alone when the commit is "unknown" or
// shorter than that.
std::string DisplayVersion(std::string_view version, std::string_view commit);

}  // namespace qb::cli
