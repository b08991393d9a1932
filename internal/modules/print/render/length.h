#pragma once

namespace qb::print {

// Pixels of `mm` millimetres at `dpi`: the integer part of mm × dpi / 25.4,
// truncated after the multiplication so that every layout agrees to the pixel.
int px(double mm, int dpi);

}  // namespace qb::print
