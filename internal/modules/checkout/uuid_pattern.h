#pragma once

namespace re2 {
class RE2;
}

namespace qb::checkout {

// A UUID in text form and nothing around it: groups of 8, 4, 4, 4 and 12
// hexadecimal digits of either case, joined by "-".
const re2::RE2& uuidPattern();

}  // namespace qb::checkout
