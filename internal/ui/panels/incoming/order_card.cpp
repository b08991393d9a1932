/*
 * Turns one incoming order into a card: its texts, its colours and its layout. orderCardTexts
 * makes the strings that need nothing but the entry, and the caller keeps them and hands them back
 * to layoutOrderCard. For each frame layoutOrderCard works out highlight, accent and hint again
 * from the entry and ctx.wall, because the answer changes as the order ages. The content is laid
 * out as three columns inside one clickable, and the background is painted beneath it at the size
 * the content came to.
 */
#include "internal/ui/panels/incoming/order_card.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "internal/modules/checkout/cart/money_format.h"
#include "internal/modules/incoming_orders/model/labels.h"
#include "internal/ui/components/feedback/badges.h"
#include "internal/ui/components/clickables.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/time_format.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::incoming {

namespace {

using incoming_orders::IncomingOrderEntry;
using toolkit::Color;
using toolkit::Dimensions;
using toolkit::Rgb;

constexpr Color kGrey = Rgb(0x6B7280);
// Shared by needsActionHighlight and orderCardHint, so "Needs acknowledging" and the highlight
// lapse at the same moment. Changing it in one of them alone would leave a tinted card without its
// hint, or the reverse.
constexpr std::chrono::hours kHintRecency{12};

// The value is a view, so a table row must point at text that outlives the table, as the string
// literals below do.
struct BadgeColor {
  std::string_view value;
  Color color;
};

constexpr BadgeColor kChannelColors[] = {
    {"chat", Rgb(0x8B5CF6)},        {"chowdeck", Rgb(0xF97316)}, {"quarn_menu", Rgb(0x3B82F6)},
    {"marketplace", Rgb(0x10B981)}, {"custom", kGrey},           {"assisted", kGrey},
};

constexpr BadgeColor kStatusColors[] = {
    {"pending_acceptance", Rgb(0xF59E0B)}, {"accepted", Rgb(0x10B981)}, {"modified", Rgb(0x10B981)},
    {"rejected", Rgb(0xEF4444)},           {"acknowledged", Rgb(0x6366F1)},
};

// Walks the table comparing whole values, case included, so "Chat" would miss the "chat" row and
// come back grey. "custom" and "assisted" are listed although the fallback would give them the
// same colour.
Color lookUp(std::span<const BadgeColor> table, std::string_view value) {
  const auto found = std::ranges::find(table, value, &BadgeColor::value);
  return found == table.end() ? kGrey : found->color;
}

// Beneath the content: the card's surface, tinted for an order that needs
// a person in the light palette, and the accent strip down its left side.
void paintCardBackground(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::Point size, bool highlight,
                         Color accent) {
  const float radius = static_cast<float>(ctx.Dp(12));
  const toolkit::Rect all = toolkit::Rect::FromSize({}, size);
  Color fill = components::PaletteFor(theme).SurfaceElevated;
  // The dark palette keeps its plain elevated surface for a highlighted order, which leaves the
  // strip and the hint to mark it.
  if (highlight && !components::IsDark(theme)) {
    fill = accent;
    // Scales the accent's own alpha to about a tenth: an opaque accent gives 255 * 26 / 255 = 26.
    // Multiplying first matters, as 26 / 255 alone is 0 in whole numbers.
    fill.a = static_cast<std::uint8_t>(accent.a * 26 / 255);
  }
  // This is the one fill of the whole surface, so a tinted card lets what lies behind it show
  // through; SurfaceElevated is not painted under the tint.
  toolkit::FillRounded(ctx, all, radius, fill);
  if (!highlight) return;
  Color strip = accent;
  // The strip is drawn opaque whatever alpha the accent carries, and it lies over the faint tint.
  strip.a = 255;
  // The card's own outline, cut to the strip, keeps the rounded corners.
  toolkit::PushClip(ctx, {0, 0, ctx.Dp(4), size.y});
  toolkit::FillRounded(ctx, all, radius, strip);
  // Has to pair with the PushClip above, or whatever is drawn after the background would stay cut
  // to the 4 dp strip.
  toolkit::PopClip(ctx);
}

}  // namespace

// Keyed by the backend's raw value and not by the label shown in the badge, so rewording a label
// leaves the colour alone.
Color channelBadgeColor(std::string_view channel) { return lookUp(kChannelColors, channel); }
Color statusBadgeColor(std::string_view status) { return lookUp(kStatusColors, status); }

// Age counts for acknowledging alone: an unresolved order stays highlighted however old it is,
// while an acknowledgeable one is highlighted at 11 h 59 min and no longer at 12 h. Highlight and
// hint can differ, since a "pending_modification" order has a hint but needs no highlight unless
// it is unresolved.
bool needsActionHighlight(const IncomingOrderEntry& entry, clock::SystemTime now) {
  return entry.IsUnresolved() || (entry.CanAcknowledgeNow() && entry.IsRecentAt(kHintRecency, now));
}

Color cardAccent(const IncomingOrderEntry& entry) {
  return entry.IsUnresolved() ? components::StatusWarning : components::AccentIndigo;
}

std::string orderCardSubtitle(const IncomingOrderEntry& entry) {
  std::vector<std::string> parts;
  if (!entry.CustomerName.empty()) parts.push_back(entry.CustomerName);
  if (!entry.TimeSincePlaced.empty()) parts.push_back(entry.TimeSincePlaced);
  // A result equal to the input means the time was not turned into anything readable. It is then
  // left out, so a CreatedAt of "yesterday" does not appear in the subtitle.
  if (std::string placed = components::FormatTimestamp(entry.CreatedAt);
      !placed.empty() && placed != entry.CreatedAt) {
    parts.push_back(std::move(placed));
  }
  if (parts.empty()) return "—";
  return fmt::format("{}", fmt::join(parts, "  ·  "));
}

// The first match wins, so the order of the checks is the priority. The two statuses come before
// the capabilities: a "needs_attention" order that can also be accepted says "Stock conflict", not
// "Needs accepting". Accepting has no age limit, acknowledging does.
std::string orderCardHint(const IncomingOrderEntry& entry, clock::SystemTime now) {
  if (entry.Status == "needs_attention") return "Stock conflict";
  if (entry.Status == "pending_modification") return "Awaiting customer";
  if (entry.CanAcceptNow()) return "Needs accepting";
  if (entry.CanAcknowledgeNow() && entry.IsRecentAt(kHintRecency, now)) return "Needs acknowledging";
  return "";
}

std::string itemCountText(std::int64_t count) {
  if (count == 0) return "";
  if (count == 1) return "1 item";
  return fmt::format("{} items", count);
}

// The age text is copied from the entry as it stands, so the subtitle does not advance until these
// texts are made again from a fresh entry.
OrderCardTexts orderCardTexts(const IncomingOrderEntry& entry) {
  return {.subtitle = orderCardSubtitle(entry),
          .amount = checkout::FormatMoney(entry.Total.String(), entry.Currency),
          .itemCount = itemCountText(entry.ItemCount)};
}

// Built from lambdas that capture this call's locals by reference, so none of them may be kept
// beyond the call. `texts` must come from the same entry, as nothing here compares the two.
Dimensions layoutOrderCard(toolkit::Context& ctx, const toolkit::Theme& theme, const IncomingOrderEntry& entry,
                           const OrderCardTexts& texts, toolkit::Clickable& card, toolkit::Clickable& badge) {
  const components::Palette& palette = components::PaletteFor(theme);
  const bool highlight = needsActionHighlight(entry, ctx.wall);
  const Color accent = cardAccent(entry);
  // Uses the same ctx.wall as the highlight above, so both judge the 12 hours at one instant
  // within a frame.
  const std::string hint = orderCardHint(entry, ctx.wall);
  const std::string& subtitle = texts.subtitle;
  const std::string& amount = texts.amount;
  const std::string& items = texts.itemCount;
  // Three quarters of the theme's size, so a text size of 16 gives 12 and the small lines scale
  // with the theme.
  const float small = theme.textSize * 12 / 16;

  auto titleRow = [&](toolkit::Context& c) {
    auto unread = [&](toolkit::Context& b) {
      // Leaving here also keeps the entry.Thread dereference below from running for an order
      // without unread messages. The inset sits inside the branch, so no gap remains where the
      // badge would be.
      if (!entry.HasUnread()) return Dimensions{};
      return toolkit::Inset{.left = 6}.Layout(b, [&](toolkit::Context& ic) {
        // The pill keeps its own size in the middle of the larger tap target.
        return components::PointerClickable(
            ic, badge,
            [&](toolkit::Context& pc) {
              return toolkit::Center(pc, [&](toolkit::Context& bc) {
                return components::UnreadBadge(bc, theme, entry.Thread->UnreadCount);
              });
            },
            "Open chat");
      });
    };
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::LayoutLabel(b, theme, {.weight = toolkit::Weight::kBold, .sizeSp = theme.textSize, .color = palette.TextPrimary},
                           entry.Reference);
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.left = 10}.Layout(b, [&](toolkit::Context& ic) {
                return components::StatusBadge(ic, theme, incoming_orders::ChannelLabel(entry.Channel),
                                               channelBadgeColor(entry.Channel));
              });
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.left = 6}.Layout(b, [&](toolkit::Context& ic) {
                return components::StatusBadge(ic, theme, incoming_orders::StatusLabel(entry.Status),
                                               statusBadgeColor(entry.Status));
              });
            }),
            toolkit::Rigid(unread)});
  };
  auto left = [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid(titleRow), toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.top = 4}.Layout(b, [&](toolkit::Context& ic) {
                return toolkit::LayoutLabel(ic, theme, {.sizeSp = small, .color = palette.TextSecondary}, subtitle);
              });
            })});
  };
  auto middle = [&](toolkit::Context& c) {
    return toolkit::Inset{.left = 16}.Layout(c, [&](toolkit::Context& ic) {
      // A copy, so the wider minimum applies to this column and not to the context the caller
      // passed in.
      toolkit::Context column = ic;
      // Asks for at least 140 dp but never more than the maximum, which keeps min.x <= max.x. With
      // one pixel per dp, an incoming minimum of 0 and a maximum of 100, it becomes min(max(0,
      // 140), 100) = 100.
      column.constraints.min.x = std::min(std::max(column.constraints.min.x, ic.Dp(140)), column.constraints.max.x);
      return toolkit::Flex{.axis = toolkit::Axis::kVertical, .alignment = toolkit::Alignment::kEnd}.Layout(
          column, {toolkit::Rigid([&](toolkit::Context& b) {
                     return toolkit::LayoutLabel(b, theme,
                                  {.weight = toolkit::Weight::kSemiBold, .sizeSp = theme.textSize, .color = palette.TextPrimary},
                                  amount);
                   }),
                   toolkit::Rigid([&](toolkit::Context& b) {
                     if (items.empty()) return Dimensions{};
                     return toolkit::LayoutLabel(b, theme, {.sizeSp = small, .color = palette.TextTertiary}, items);
                   })});
    });
  };
  auto right = [&](toolkit::Context& c) {
    // Without a hint the column takes no width at all, its 20 dp gap included, and the amount
    // moves to the card's right edge.
    if (hint.empty()) return Dimensions{};
    return toolkit::Inset{.left = 20}.Layout(c, [&](toolkit::Context& ic) {
      toolkit::Context box = ic;
      // Hints narrower than 112 dp all take that width, so the amounts line up between cards with
      // hints of different length. On a narrower card the maximum wins: 80 stays 80.
      box.constraints.min.x = std::min(ic.Dp(112), box.constraints.max.x);
      return toolkit::LayoutLabel(box, theme, {.weight = toolkit::Weight::kSemiBold, .sizeSp = small, .color = accent}, hint);
    });
  };
  auto content = [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 14, .right = 16, .bottom = 14, .left = 16}.Layout(c, [&](toolkit::Context& ic) {
      return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
          ic, {toolkit::Flexed(1, left), toolkit::Rigid(middle), toolkit::Rigid(right)});
    });
  };
  // The size arrives with the callback because the background depends on how tall the content
  // turned out.
  auto under = [&](toolkit::Context& c, toolkit::Point size) { paintCardBackground(c, theme, size, highlight, accent); };
  return components::LayoutOver(ctx, under, [&](toolkit::Context& c) {
    // The unread badge's clickable is laid out inside this one, so `card` and `badge` must be two
    // separate objects.
    return components::PointerClickable(c, card, content, entry.Reference);
  });
}

}  // namespace qb::incoming
