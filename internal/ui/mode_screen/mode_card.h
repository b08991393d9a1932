#pragma once

#include <string_view>

#include "internal/ui/components/motion.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::mode_screen {

struct ModeCardContent {
  std::string_view title;
  std::string_view description;
  std::string_view letter;
  bool lastUsed = false;
};

// One mode card across the offered width and `heightDp` high: a clickable
// surface that lifts while hovered, tinted and marked when last used.
toolkit::Dimensions LayoutModeCard(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::Clickable& click,
                                   components::InteractionMotion& motion, const ModeCardContent& card,
                                   float heightDp);

}  // namespace qb::mode_screen
