#include "internal/ui/panels/register/refresh_icon.h"

#include <string_view>

#include "internal/ui/components/icons.h"

namespace qb::register_panel {
namespace {

// Three quarters of a circle, then the arrowhead along its end.
constexpr std::string_view kRefreshGlyph =
    "box 24; S 2 17.36 16.50 15.58 18.02 13.39 18.86 11.04 18.93 8.81 18.23 6.93 16.82 5.62 14.88 5.03 12.61 "
    "5.22 10.27 6.17 8.13 7.77 6.42 9.85 5.34 12.17 5.00 14.48 5.45 16.50 6.64; F 18.80 8.57 14.32 8.46 17.92 4.18";

}  // namespace

std::optional<toolkit::VectorIcon> DecodeRefreshIcon() { return components::DecodeIcon(kRefreshGlyph); }

}  // namespace qb::register_panel
