/*
 * Converts millimetres to whole pixels, cutting towards zero: 3 mm at 203 dpi is 23.98, so 23.
 */
#include "internal/modules/print/render/length.h"

namespace qb::print {

int px(double mm, int dpi) { return static_cast<int>(mm * static_cast<double>(dpi) / 25.4); }

}  // namespace qb::print
