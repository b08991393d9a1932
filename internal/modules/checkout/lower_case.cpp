/*
 * Lower-cases text by handing it whole to the utf8 module.
 */
#include "internal/modules/checkout/lower_case.h"

#include "internal/utf8/letter_case.h"

namespace qb::checkout {

std::string LowerCase(std::string_view text) { return utf8::LowerEachRune(text); }

}  // namespace qb::checkout
