#pragma once

#include <string_view>

#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::components {

// Filled by the caller every frame. A slot's button is drawn when its
// clickable is given, with whatever label it has.
struct ActionBarSpec {
  std::string_view Label;
  std::string_view Total;
  toolkit::Clickable* TertiaryBtn = nullptr;
  std::string_view TertiaryLabel;
  toolkit::Clickable* SecondaryBtn = nullptr;
  std::string_view SecondaryLabel;
  toolkit::Clickable* PrimaryBtn = nullptr;
  std::string_view PrimaryLabel;
};

// The amount and up to three buttons across the whole width: in a row from
// 520 dp, stacked below that.
toolkit::Dimensions ActionBar(toolkit::Context& ctx, const toolkit::Theme& theme, const ActionBarSpec& bar);

// The caption over the amount.
toolkit::Dimensions actionTotal(toolkit::Context& ctx, const toolkit::Theme& theme, const ActionBarSpec& bar);

// The stacked form: amount, ghost and secondary buttons, then the primary
// button across the whole width.
toolkit::Dimensions compactActionBar(toolkit::Context& ctx, const toolkit::Theme& theme, const ActionBarSpec& bar);

}  // namespace qb::components
