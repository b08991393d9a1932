#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/till/shift_records.h"
#include "internal/ui/toolkit/geometry.h"

// What the till screen says about a shift, apart from how it is drawn.
namespace qb::till_panel {

// A backend time as the screen shows it: a text of more than 15 characters
// as its first 10, a space and its characters 12 to 16 ("2026-11-18T02:24:13Z"
// shows as "2026-11-18 02:24"); a shorter one unchanged. No zone conversion.
std::string ShiftTimeText(std::string_view time);

// "Register <number> · <status>", or the status alone without a register.
std::string ShiftRowTitle(const till::CashShift& shift);

// The over/short result at the right of a history row.
struct ShiftResult {
  std::string text;
  toolkit::Color color{};

  friend bool operator==(const ShiftResult&, const ShiftResult&) = default;
};

// None for an open shift or one without a variance; the variance status is
// compared exactly, case included.
std::optional<ShiftResult> ShiftRowResult(const till::CashShift& shift, std::string_view currency);

// One label and value line of the shift details.
struct DetailLine {
  std::string label;
  std::string value;

  friend bool operator==(const DetailLine&, const DetailLine&) = default;
};

// The lines of the details, in order; the closing time, the counted cash and
// the variance only when the shift has them.
std::vector<DetailLine> ShiftDetailLines(const till::CashShift& shift, std::string_view currency);

}  // namespace qb::till_panel
