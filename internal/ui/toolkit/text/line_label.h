#pragma once

#include <string_view>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::toolkit {

// A text on one line: what does not fit in the maximum width is cut at a
// character and "…" put in its place. Line breaks in the text count as spaces.
Dimensions LayoutLineLabel(Context& ctx, const Theme& theme, const LabelStyle& style, std::string_view text);

}  // namespace qb::toolkit
