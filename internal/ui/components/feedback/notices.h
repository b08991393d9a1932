#pragma once

#include <optional>
#include <string_view>

#include "internal/ui/components/tones.h"
#include "internal/ui/toolkit/context.h"

// Tone boxes, status banners and empty states.
namespace qb::components {

// Filled by the caller every frame; an empty message and an absent trailing
// widget take no space.
struct StatusBannerSpec {
  std::string_view Title;
  std::string_view Message;
  std::optional<toolkit::Widget> Trailing;
};

// The content across the whole width offered, inset 12/14 dp, in a 14 dp
// rounded box of the tone's surface with a one-pixel outline in its border.
toolkit::Dimensions ToneSurface(toolkit::Context& ctx, const Theme& theme, StatusTone tone, toolkit::Widget content);

// A tone box holding the title, the message under it and the trailing
// widget at the right.
toolkit::Dimensions StatusBanner(toolkit::Context& ctx, const Theme& theme, StatusTone tone,
                                 const StatusBannerSpec& banner);

// A centred title, message and action, across the whole width and in the
// middle of the minimum height given.
toolkit::Dimensions EmptyState(toolkit::Context& ctx, const Theme& theme, std::string_view title,
                               std::string_view message, std::optional<toolkit::Widget> action);

}  // namespace qb::components
