#pragma once

#include <span>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace qb::checkout {

struct VoidReason {
  std::string_view Code;
  std::string_view Label;
};

// The reasons staff choose from, in display order.
std::span<const VoidReason> VoidReasons();

// The label of a reason code; the code itself when it is not one of ours.
std::string_view VoidReasonLabel(std::string_view code);

// "choose a reason" unless the code is one of VoidReasons exactly; "add a note
// for Other" when the code is "other" and the note is blank.
[[nodiscard]] Status ValidateVoidReason(std::string_view code, std::string_view note);

}  // namespace qb::checkout
