#pragma once

#include <string_view>
#include <vector>

#include "internal/ui/panels/incoming/detail_texts.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

// The cards of an open order's body, drawn from the texts made of its
// detail (detail_texts.h); which of them show, and where, is the detail
// view's choice.
namespace qb::incoming {

// The channel's notes on the warning tone.
toolkit::Dimensions layoutNotesCard(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view notes);
// The lines, or "No items on this order", and the total.
toolkit::Dimensions layoutItemsCard(toolkit::Context& ctx, const toolkit::Theme& theme, const detailTexts& texts);
toolkit::Dimensions layoutFulfillmentCard(toolkit::Context& ctx, const toolkit::Theme& theme,
                                          const fulfillmentTexts& texts);
toolkit::Dimensions layoutCustomerCard(toolkit::Context& ctx, const toolkit::Theme& theme, const detailTexts& texts);
// The merchant's fees and payout, for staff with finance access.
toolkit::Dimensions layoutPaymentCard(toolkit::Context& ctx, const toolkit::Theme& theme, const paymentTexts& texts);
// The link to the back-office order; `link` is the screen's, handled in its event pass.
toolkit::Dimensions layoutLinkedOrderCard(toolkit::Context& ctx, const toolkit::Theme& theme, const detailTexts& texts,
                                          toolkit::Clickable& link);
toolkit::Dimensions layoutTimelineCard(toolkit::Context& ctx, const toolkit::Theme& theme,
                                       const std::vector<timelineText>& events);

// A label at least 120 dp wide and its value in the rest of the width, which it wraps in.
toolkit::Dimensions kvRow(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view label,
                          std::string_view value);
// A label at the start and an amount at the end; both emphasised when bold.
toolkit::Dimensions amountRow(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view label,
                              std::string_view value, bool bold);

}  // namespace qb::incoming
