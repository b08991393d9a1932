#pragma once

#include <span>
#include <string_view>

#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::components {

// One button of an error state; one without a clickable or a label is left out.
struct ErrorAction {
  toolkit::Clickable* Btn = nullptr;
  std::string_view Label;
  bool Primary = false;  // a filled primary button, else a small secondary one
};

// The red error icon, the title, the message and the actions, centred in the
// caller's minimum size and at most 480 dp wide.
toolkit::Dimensions ErrorState(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view title,
                               std::string_view message, std::span<const ErrorAction> actions);

}  // namespace qb::components
