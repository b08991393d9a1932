#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/scale/reading.h"

// The NCI 7800 weight reply: STX, the value, the unit and the status
// separated by spaces, CR and ETX ("\x02+001.250 kg S\r\x03").
namespace qb::scale {

inline constexpr char kSTX = 0x02;
inline constexpr char kETX = 0x03;
inline constexpr char kENQ = 0x05;

// The value, unit and status of a reply (no time stamp). Fails on fewer than
// three fields and on a value that is not a finite number; fields after the
// third are ignored.
[[nodiscard]] Result<WeightReading> parseNCIFrame(std::string_view frame);

// "S" stable, "U" under capacity, "Z" zero, "O" over capacity, in any case;
// anything else is motion.
std::string mapNCIStatus(std::string_view status);

}  // namespace qb::scale
