/*
 * Draws the cards of an order's detail screen from texts prepared beforehand: notes, items,
 * fulfillment, customer, payment, linked order and timeline. The functions keep no state and
 * decide little beyond leaving out optional parts whose text is empty. Each card stacks its parts
 * vertically, and the lists go through a shared column helper that asks for one row per index. All
 * text passes through one helper that scales it with the theme, so sizes here are relative to the
 * theme's text size.
 */
#include "internal/ui/panels/incoming/detail_cards.h"

#include <algorithm>

#include "internal/ui/components/feedback/badges.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/buttons/links.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/panels/incoming/view_parts.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::incoming {
namespace {

// A text at `sixteenths` of the theme's text size.
struct textStyle {
  // 16 means the theme's own size, so `{}` is plain body text. With a theme size of 18, a value of
  // 20 gives 18 * 20 / 16 = 22.5 sp. Callers fill the fields by position, so their order must not
  // change.
  float sixteenths = 16;
  toolkit::Weight weight = toolkit::Weight::kNormal;
  toolkit::FontStack stack = toolkit::FontStack::kDefault;
};

toolkit::Dimensions cardText(toolkit::Context& ctx, const toolkit::Theme& theme, textStyle style, toolkit::Color color,
                std::string_view content) {
  return toolkit::LayoutLabel(ctx, theme,
                              {.stack = style.stack,
                               .weight = style.weight,
                               .sizeSp = theme.textSize * style.sixteenths / 16,
                               .color = color},
                              content);
}

// A card's title in the heading face, 20/16, SemiBold.
toolkit::Dimensions cardTitle(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view title) {
  // The text comes from the palette of the theme passed in, so the title follows the light and
  // dark palettes.
  return cardText(ctx, theme, {20, toolkit::Weight::kSemiBold, toolkit::FontStack::kHeading},
              components::PaletteFor(theme).TextPrimary, title);
}

// The full width offered, so that rows can spread to both ends.
toolkit::Context fullWidth(const toolkit::Context& ctx) {
  // Works on a copy, so the wider minimum does not reach siblings laid out with the caller's
  // context. Without it a row could shrink to its content, and spacing between its children would
  // have no room to act on.
  toolkit::Context c = ctx;
  c.constraints.min.x = c.constraints.max.x;
  return c;
}

// One line of the order: the name takes the flexed share, which pushes the quantity and the amount
// to the right end.
toolkit::Dimensions itemRow(toolkit::Context& ctx, const toolkit::Theme& theme, const itemText& item) {
  const components::Palette& palette = components::PaletteFor(theme);
  return toolkit::Inset{.top = 6, .bottom = 6}.Layout(ctx, [&](toolkit::Context& c) {
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Flexed(1, [&](toolkit::Context& b) { return cardText(b, theme, {}, palette.TextPrimary, item.name); }),
            toolkit::Rigid([&](toolkit::Context& b) {
              // The 24 on the right keeps the quantity apart from the amount. It stays when there
              // is no amount, so the quantity then ends 24 short of the row's edge.
              return toolkit::Inset{.right = 24, .left = 16}.Layout(
                  b, [&](toolkit::Context& ic) { return cardText(ic, theme, {14}, palette.TextSecondary, item.quantity); });
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              // An item without an amount takes no width here, rather than drawing an empty label.
              if (item.amount.empty()) return toolkit::Dimensions{};
              return cardText(b, theme, {16, toolkit::Weight::kMedium}, palette.TextPrimary, item.amount);
            })});
  });
}

toolkit::Dimensions timelineRow(toolkit::Context& ctx, const toolkit::Theme& theme, const timelineText& event) {
  return toolkit::Inset{.bottom = 10}.Layout(ctx, [&](toolkit::Context& c) {
    return toolkit::Flex{}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) {
              // The row is not centred vertically, as the text beside the dot is two lines high.
              // The top inset brings the dot down from the row's edge towards the first line, the
              // label.
              return toolkit::Inset{.top = 5, .right = 10}.Layout(b, [&](toolkit::Context& ic) {
                // A terminal event gets the danger colour, any other the brand colour.
                return components::StatusDot(ic, 8, event.terminal ? components::StatusDanger : components::BrandPrimary);
              });
            }),
            toolkit::Flexed(1, [&](toolkit::Context& b) {
              return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
                  b, {toolkit::Rigid([&](toolkit::Context& l) {
                        return cardText(l, theme, {14, toolkit::Weight::kSemiBold}, components::PaletteFor(theme).TextPrimary,
                                    event.label);
                      }),
                      toolkit::Rigid([&](toolkit::Context& l) { return cardText(l, theme, {12}, components::TextTer(theme), event.when); })});
            })});
  });
}

}  // namespace

// Draws the heading whether or not `notes` is empty, so a caller that wants no card for an order
// without notes has to leave out the call.
toolkit::Dimensions layoutNotesCard(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view notes) {
  return components::ToneSurface(ctx, theme, components::ToneWarning, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.bottom = 6}.Layout(b, [&](toolkit::Context& ic) {
                // The heading takes the foreground of the same tone as the surface. The two must
                // be changed together, or the heading may lose its contrast.
                return cardText(ic, theme, {14, toolkit::Weight::kSemiBold},
                            components::ToneForeground(theme, components::ToneWarning), "Order notes");
              });
            }),
            toolkit::Rigid([&](toolkit::Context& b) { return cardText(b, theme, {}, components::PaletteFor(theme).TextPrimary, notes); })});
  });
}

// The list and the total are prepared as separate widgets and then stacked under the title with a
// divider between them. The total is a ready text: nothing is added up here, so it can differ from
// the sum of the amounts shown.
toolkit::Dimensions layoutItemsCard(toolkit::Context& ctx, const toolkit::Theme& theme, const detailTexts& texts) {
  const components::Palette& palette = components::PaletteFor(theme);
  auto lines = [&](toolkit::Context& c) {
    // An order without items gets a line saying so, and the divider and the total still follow.
    if (texts.items.empty()) return cardText(c, theme, {14}, palette.TextSecondary, "No items on this order");
    // The count passed here bounds the index, so it must be the size of the same list that the row
    // reads from.
    return column(c, texts.items.size(), [&](toolkit::Context& rc, std::size_t i) { return itemRow(rc, theme, texts.items[i]); });
  };
  auto total = [&](toolkit::Context& c) {
    // "Total" and its amount are placed at opposite ends, which needs the row as wide as the
    // card's content and not just as wide as the two texts.
    toolkit::Context row = fullWidth(c);
    return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kMiddle}.Layout(
        row, {toolkit::Rigid([&](toolkit::Context& b) { return cardText(b, theme, {20, toolkit::Weight::kSemiBold}, palette.TextPrimary, "Total"); }),
              toolkit::Rigid([&](toolkit::Context& b) {
                return cardText(b, theme, {20, toolkit::Weight::kBold, toolkit::FontStack::kHeading}, palette.TextPrimary,
                            texts.total);
              })});
  };
  return components::Card(ctx, theme, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.bottom = 12}.Layout(b, [&](toolkit::Context& ic) { return cardTitle(ic, theme, "Items"); });
            }),
            toolkit::Rigid(lines), toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.top = 10, .bottom = 10}.Layout(
                  b, [&](toolkit::Context& ic) { return components::Divider(ic, theme); });
            }),
            toolkit::Rigid(total)});
  });
}

// Uses only the texts it is given: a title with an optional badge at the far end, then one label
// and value pair for each row. With no rows just the header is left.
toolkit::Dimensions layoutFulfillmentCard(toolkit::Context& ctx, const toolkit::Theme& theme, const fulfillmentTexts& texts) {
  auto header = [&](toolkit::Context& c) {
    toolkit::Context row = fullWidth(c);
    return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kMiddle}.Layout(
        row, {toolkit::Rigid([&](toolkit::Context& b) { return cardTitle(b, theme, "Fulfillment"); }), toolkit::Rigid([&](toolkit::Context& b) {
                // With no badge text the second child has no size and the title stands alone;
                // badgeColor is then not used.
                if (texts.badge.empty()) return toolkit::Dimensions{};
                return components::StatusBadge(b, theme, texts.badge, texts.badgeColor);
              })});
  };
  return components::Card(ctx, theme, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) { return toolkit::Inset{.bottom = 12}.Layout(b, header); }), toolkit::Rigid([&](toolkit::Context& b) {
              return column(b, texts.rows.size(), [&](toolkit::Context& rc, std::size_t i) {
                // Goes through kvRow, which keeps the values lined up from one row to the next.
                return kvRow(rc, theme, texts.rows[i].label, texts.rows[i].value);
              });
            })});
  });
}

// The name is drawn as given, even when empty, while the phone line and the gap above it disappear
// together when there is no number.
toolkit::Dimensions layoutCustomerCard(toolkit::Context& ctx, const toolkit::Theme& theme, const detailTexts& texts) {
  const components::Palette& palette = components::PaletteFor(theme);
  return components::Card(ctx, theme, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) { return components::SectionHeader(b, theme, "CUSTOMER"); }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return cardText(b, theme, {20, toolkit::Weight::kSemiBold}, palette.TextPrimary, texts.customerName);
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              // Tested outside the inset, since an inset around nothing would still add its 4 of
              // space.
              if (texts.customerPhone.empty()) return toolkit::Dimensions{};
              return toolkit::Inset{.top = 4}.Layout(
                  b, [&](toolkit::Context& ic) { return cardText(ic, theme, {14}, palette.TextSecondary, texts.customerPhone); });
            })});
  });
}

// Fee rows appear in the order given, followed by an optional small note. The labels and values
// arrive formatted, so no amount is worked out or checked here.
toolkit::Dimensions layoutPaymentCard(toolkit::Context& ctx, const toolkit::Theme& theme, const paymentTexts& texts) {
  auto row = [&](toolkit::Context& c, std::size_t i) {
    const feeRow& fee = texts.rows[i];
    // `bold` decides the layout as well as the weight: an ordinary row is drawn at once, a bold
    // one goes on to get the rule above it. Each bold row would get its own rule, wherever it
    // stands in the list.
    if (!fee.bold) return amountRow(c, theme, fee.label, fee.value, false);
    // The payout stands apart below a rule.
    return toolkit::Inset{.top = 8, .bottom = 4}.Layout(c, [&](toolkit::Context& ic) {
      return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
          ic, {toolkit::Rigid([&](toolkit::Context& b) {
                 return toolkit::Inset{.bottom = 8}.Layout(b, [&](toolkit::Context& d) { return components::Divider(d, theme); });
               }),
               toolkit::Rigid([&](toolkit::Context& b) { return amountRow(b, theme, fee.label, fee.value, true); })});
    });
  };
  return components::Card(ctx, theme, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) { return components::SectionHeader(b, theme, "PAYMENT SUMMARY"); }),
            toolkit::Rigid([&](toolkit::Context& b) { return column(b, texts.rows.size(), row); }), toolkit::Rigid([&](toolkit::Context& b) {
              // An empty note leaves out its top inset too, so the card ends right after the last
              // row.
              if (texts.note.empty()) return toolkit::Dimensions{};
              return toolkit::Inset{.top = 8}.Layout(
                  b, [&](toolkit::Context& ic) { return cardText(ic, theme, {12}, components::TextTer(theme), texts.note); });
            })});
  });
}

// `link` belongs to the caller, which must keep it from frame to frame for clicks to register. The
// card only draws it, and following the link is left to whoever reads the clicks.
toolkit::Dimensions layoutLinkedOrderCard(toolkit::Context& ctx, const toolkit::Theme& theme, const detailTexts& texts,
                                 toolkit::Clickable& link) {
  return components::Card(ctx, theme, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) { return components::SectionHeader(b, theme, "LINKED QUARN ORDER"); }),
            toolkit::Rigid([&](toolkit::Context& b) {
              // Keeps the link at the left edge of the card, at its own width instead of stretched
              // across.
              return leftAligned(b, [&](toolkit::Context& l) { return components::LinkButton(l, theme, link, texts.linkText); });
            })});
  });
}

// The events go to the column in the order given and are not sorted here. An empty list leaves the
// section header with nothing below it.
toolkit::Dimensions layoutTimelineCard(toolkit::Context& ctx, const toolkit::Theme& theme, const std::vector<timelineText>& events) {
  return components::Card(ctx, theme, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) { return components::SectionHeader(b, theme, "TIMELINE"); }), toolkit::Rigid([&](toolkit::Context& b) {
              return column(b, events.size(), [&](toolkit::Context& rc, std::size_t i) { return timelineRow(rc, theme, events[i]); });
            })});
  });
}

// Unlike the helpers at the top, this and amountRow have external linkage. Both are called above
// their definitions, so they rely on a declaration in a header.
toolkit::Dimensions kvRow(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view label, std::string_view value) {
  const components::Palette& palette = components::PaletteFor(theme);
  return toolkit::Inset{.top = 5, .bottom = 5}.Layout(ctx, [&](toolkit::Context& c) {
    return toolkit::Flex{}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) {
              toolkit::Dimensions d = cardText(b, theme, {14}, palette.TextSecondary, label);
              // Widens the reported size after the label has been drawn, which gives the labels a
              // column at least 120 dp wide so that the values line up. At one pixel per dp an 80
              // px label takes 120, while a 150 px one keeps 150 and moves only its own value to
              // the right.
              d.size.x = std::max(d.size.x, b.Dp(120));
              return d;
            }),
            toolkit::Flexed(1, [&](toolkit::Context& b) { return cardText(b, theme, {14}, palette.TextPrimary, value); })});
  });
}

// A label and an amount at opposite ends. `bold` raises both weights, semibold for the label and
// bold for the amount, and lifts the label from the secondary to the primary colour; the amount is
// in the primary colour either way.
toolkit::Dimensions amountRow(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view label, std::string_view value,
                     bool bold) {
  const components::Palette& palette = components::PaletteFor(theme);
  return toolkit::Inset{.top = 4, .bottom = 4}.Layout(ctx, [&](toolkit::Context& c) {
    // Needed for the spacing between the two texts: at their natural width the amounts would
    // follow their labels directly and not form a right-hand column.
    toolkit::Context row = fullWidth(c);
    return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kMiddle}.Layout(
        row, {toolkit::Rigid([&](toolkit::Context& b) {
                return cardText(b, theme, {14, bold ? toolkit::Weight::kSemiBold : toolkit::Weight::kNormal},
                            bold ? palette.TextPrimary : palette.TextSecondary, label);
              }),
              toolkit::Rigid([&](toolkit::Context& b) {
                return cardText(b, theme, {14, bold ? toolkit::Weight::kBold : toolkit::Weight::kNormal}, palette.TextPrimary, value);
              })});
  });
}

}  // namespace qb::incoming
