// The orders screen's detail view: one order's header, its cards in one or
// two columns, this till's voids of it and the reprint and void actions.
#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "internal/base/text.h"
#include "internal/modules/checkout/cart/money_format.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/feedback/error_state.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/feedback/loading.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/layout/rows.h"
#include "internal/ui/components/time_format.h"
#include "internal/ui/panels/orders/order_texts.h"
#include "internal/ui/panels/orders/orders_panel.h"
#include "internal/ui/panels/screen_kit/lookup_widgets.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::orders_panel {
namespace {

// From this width of the view the side cards stand beside the items.
constexpr float kTwoColumnsDp = 1040;
// The gap is used twice, as pixels when the column widths are worked out and as the left inset of
// the side column; both must use this constant or the columns no longer add up to the view.
constexpr float kColumnGapDp = 16;
// The part of the width, after the gap is taken off, that goes to the column with the items.
constexpr float kMainShare = 0.62F;
constexpr float kCardGapDp = 12;

using Widgets = std::span<const toolkit::Widget>;

// The widgets one below the other, 12 dp apart.
toolkit::Dimensions orderStack(toolkit::Context& ctx, Widgets widgets) {
  // The gap is a top inset on each widget but the first, so nothing is added above or below the
  // stack: three cards get two gaps, 24 dp in all.
  return components::LayoutColumn(ctx, widgets.size(), [&](toolkit::Context& c, std::size_t i) {
    return toolkit::Inset{.top = i == 0 ? 0.0F : kCardGapDp}.Layout(c, widgets[i]);
  });
}

// The widget at its natural size at the left of a full-width row.
toolkit::Dimensions orderLeftAligned(toolkit::Context& ctx, toolkit::Widget widget) {
  // The row is widened, not the widget: as a rigid child of the row it keeps its own width and the
  // rest stays empty.
  ctx.constraints.min.x = ctx.constraints.max.x;
  return toolkit::Flex{}.Layout(ctx, {toolkit::Rigid(widget)});
}

// The two ends of a full-width row, centred vertically.
toolkit::Dimensions spreadRow(toolkit::Context& ctx, toolkit::Widget start, toolkit::Widget end) {
  // Both ends are rigid and the free width goes between them, so an end with empty dimensions
  // leaves the other in its place.
  ctx.constraints.min.x = ctx.constraints.max.x;
  return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {toolkit::Rigid(start), toolkit::Rigid(end)});
}

toolkit::Dimensions secondaryText(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text) {
  return screen_kit::LookupText(ctx, theme, 14, toolkit::Weight::kNormal, components::TextSec(theme), text);
}

// A text on one line taking the width offered, cut at its end.
toolkit::Dimensions oneLineText(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text) {
  // The text is measured with a width far beyond the view, so it does not wrap. A quarter of the
  // largest int leaves room for layout sums on top of it without overflow.
  const toolkit::Measured line =
      toolkit::Measure(ctx, toolkit::Constraints::Loose({std::numeric_limits<int>::max() / 4, ctx.constraints.max.y}),
                       [&](toolkit::Context& l) {
                         return screen_kit::LookupText(l, theme, 16, toolkit::Weight::kNormal, theme.palette.fg, text);
                       });
  // The width reported is the one offered, not that of the text: a short name still fills its cell
  // and a long one does not push the price out of the row.
  const toolkit::Point size{ctx.constraints.max.x, line.dims.size.y};
  ctx.ops->SetOffset(line.slot, {});
  // The recorded text is replayed between push and pop, so that the part past the cell is cut. The
  // pop must follow the call, or the clip would stay on for whatever is drawn next.
  toolkit::PushClip(ctx, toolkit::Rect::FromSize({}, size));
  ctx.ops->Call(line.recording);
  toolkit::PopClip(ctx);
  return {.size = size, .baseline = line.dims.baseline};
}

// A card across the whole width of its column.
toolkit::Dimensions fullCard(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::Widget content) {
  // The width is set twice: here it stretches the card to its column, and inside it stretches the
  // content to what the card leaves for it.
  ctx.constraints.min.x = ctx.constraints.max.x;
  return components::Card(ctx, theme, [&](toolkit::Context& c) {
    c.constraints.min.x = c.constraints.max.x;
    return content(c);
  });
}

// One label and amount pair, shared by the totals and the payments. Emphasised stands for the
// total, in bold and larger; tinted stands for the discount, in the success colour.
toolkit::Dimensions orderAmountRow(toolkit::Context& ctx, const toolkit::Theme& theme, bool emphasised,
                                   std::string_view label, std::string_view amount, bool tinted) {
  // For the label emphasis comes before the tint, while for the amount the tint decides alone. No
  // caller here sets both.
  const toolkit::Color labelColor = emphasised ? theme.palette.fg
                                    : tinted   ? components::StatusSuccess
                                               : components::TextSec(theme);
  const toolkit::Color amountColor = tinted ? components::StatusSuccess : theme.palette.fg;
  return toolkit::Inset{.top = 4, .bottom = 4}.Layout(ctx, [&](toolkit::Context& c) {
    return spreadRow(
        c,
        [&](toolkit::Context& l) {
          return screen_kit::LookupText(
              l, theme, 14, emphasised ? toolkit::Weight::kSemiBold : toolkit::Weight::kNormal, labelColor, label);
        },
        [&](toolkit::Context& a) {
          if (!emphasised) return screen_kit::LookupText(a, theme, 14, toolkit::Weight::kNormal, amountColor, amount);
          // The total at a size of its own, whatever the theme's text size.
          return toolkit::LayoutLabel(a, theme, {.weight = toolkit::Weight::kBold, .sizeSp = 17, .color = amountColor},
                                      amount);
        });
  });
}

// The label column is at least 90 dp wide, so the values of several rows start at the same place
// as long as the labels fit in it.
toolkit::Dimensions orderKVRow(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view label,
                               std::string_view value) {
  return toolkit::Inset{.top = 5, .bottom = 5}.Layout(ctx, [&](toolkit::Context& c) {
    c.constraints.min.x = c.constraints.max.x;
    return toolkit::Flex{}.Layout(c, {toolkit::Rigid([&](toolkit::Context& l) {
                                        // The minimum is capped at the width on offer, as it must
                                        // not exceed the maximum: with 60 pixels left and 90 asked
                                        // for, it is 60.
                                        l.constraints.min.x = std::min(l.Dp(90), l.constraints.max.x);
                                        return secondaryText(l, theme, label);
                                      }),
                                      toolkit::Flexed(1, [&](toolkit::Context& v) {
                                        return screen_kit::LookupText(v, theme, 14, toolkit::Weight::kNormal,
                                                                      theme.palette.fg, value);
                                      })});
  });
}

toolkit::Dimensions cardTitle(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view title) {
  return toolkit::Inset{.bottom = 12}.Layout(ctx, [&](toolkit::Context& c) {
    return screen_kit::LookupText(c, theme, 20, toolkit::Weight::kSemiBold, theme.palette.fg, title,
                                  toolkit::FontStack::kHeading);
  });
}

// One item: odd rows, counted from 1, on the subtle surface.
toolkit::Dimensions itemRow(toolkit::Context& ctx, const toolkit::Theme& theme, const checkout::OrderItem& item,
                            bool tinted, std::string_view currency) {
  ctx.constraints.min.x = ctx.constraints.max.x;
  // Drawn under the item to the size it is given, so the rounded background follows the height of
  // the row.
  auto under = [&](toolkit::Context& c, toolkit::Point size) {
    if (!tinted) return;
    toolkit::FillRounded(c, toolkit::Rect::FromSize({}, size), static_cast<float>(c.Dp(6)),
                         components::PaletteFor(theme).SurfaceSubtle);
  };
  // Quantity and unit price make one text, a quantity of 2 giving "2 × " and the price; the amount
  // for the line stands apart at the right end.
  const std::string price = item.QtyDisplay() + " × " + checkout::FormatMoney(item.ItemPrice, currency);
  const std::string subtotal = checkout::FormatMoney(item.Subtotal, currency);
  return components::LayoutOver(ctx, under, [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 9, .right = 8, .bottom = 9, .left = 8}.Layout(c, [&](toolkit::Context& r) {
      r.constraints.min.x = r.constraints.max.x;
      // The name takes what the two money cells leave and is cut there, so a long product name
      // costs no money text its space.
      return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
          r, {toolkit::Flexed(1, [&](toolkit::Context& n) { return oneLineText(n, theme, item.ProductName()); }),
              toolkit::Rigid([&](toolkit::Context& p) {
                return toolkit::Inset{.right = 12, .left = 12}.Layout(
                    p, [&](toolkit::Context& t) { return secondaryText(t, theme, price); });
              }),
              toolkit::Rigid([&](toolkit::Context& s) {
                // A shared minimum width with text set to its end lines the subtotals up on the
                // right and keeps the price texts before them from shifting with each amount. The
                // cap keeps the minimum within the width on offer.
                s.constraints.min.x = std::min(s.Dp(110), s.constraints.max.x);
                return toolkit::LayoutLabel(s, theme,
                                            {.weight = toolkit::Weight::kMedium,
                                             .sizeSp = theme.textSize,
                                             .color = theme.palette.fg,
                                             .align = toolkit::TextAlign::kEnd},
                                            subtotal);
              })});
    });
  });
}

// Item rows, a divider, then the totals. Subtotal and discount appear only when they say something
// more; the total is shown for each order, even one without items.
toolkit::Dimensions layoutOrderItemsCard(toolkit::Context& ctx, const toolkit::Theme& theme,
                                         const checkout::OrderDetail& order, std::string_view currency) {
  // Static, so that the reference below has a list to bind to that outlives this call when the
  // order has no cart.
  static const std::vector<checkout::OrderItem> kNoItems;
  // The cart's own items: a frame copies none of them.
  const std::vector<checkout::OrderItem>& items = order.Cart ? order.Cart->Items : kNoItems;
  // The three amounts are worked out once, ahead of the layout closures, which hold them by
  // reference and run before this method returns.
  const std::string subtotal = order.Subtotal();
  const std::string discount(TrimSpace(order.DiscountAmount));
  const std::string total = order.Payable();
  return fullCard(ctx, theme, [&](toolkit::Context& c) {
    auto rows = [&](toolkit::Context& r) {
      if (items.empty()) return secondaryText(r, theme, "No items on this order");
      return components::LayoutColumn(r, items.size(), [&](toolkit::Context& row, std::size_t i) {
        // The index counts from zero, so an even index is an odd row: items 0 and 2 are the first
        // and third rows, and they get the background.
        return itemRow(row, theme, items[i], i % 2 == 0, currency);
      });
    };
    auto totals = [&](toolkit::Context& t) {
      return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
          t, {toolkit::Rigid([&](toolkit::Context& s) {
                // The total is passed along because the subtotal line depends on how the two
                // compare, not on the subtotal alone.
                if (!subtotalShown(subtotal, total)) return toolkit::Dimensions{};
                return orderAmountRow(s, theme, false, "Subtotal", checkout::FormatMoney(subtotal, currency), false);
              }),
              toolkit::Rigid([&](toolkit::Context& d) {
                if (!hasDiscount(discount)) return toolkit::Dimensions{};
                // The amount is stored without its sign, so the minus is put in front of the
                // finished money text, before whatever the formatting places first.
                return orderAmountRow(d, theme, false, "Discount", "-" + checkout::FormatMoney(discount, currency),
                                      true);
              }),
              toolkit::Rigid([&](toolkit::Context& g) {
                return orderAmountRow(g, theme, true, "Total", checkout::FormatMoney(total, currency), false);
              })});
    };
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& h) { return cardTitle(h, theme, "Items"); }), toolkit::Rigid(rows),
            toolkit::Rigid([&](toolkit::Context& d) {
              return toolkit::Inset{.top = 10, .bottom = 10}.Layout(
                  d, [&](toolkit::Context& l) { return components::Divider(l, theme); });
            }),
            toolkit::Rigid(totals)});
  });
}

// Called only for notes that hold more than blanks, so there is no wording for an empty card. The
// notes are shown as stored, untrimmed.
toolkit::Dimensions layoutOrderNotesCard(toolkit::Context& ctx, const toolkit::Theme& theme,
                                         const checkout::OrderDetail& order) {
  return fullCard(ctx, theme, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& h) { return components::SectionHeader(h, theme, "NOTES"); }),
            toolkit::Rigid([&](toolkit::Context& n) {
              return screen_kit::LookupText(n, theme, 14, toolkit::Weight::kNormal, theme.palette.fg, order.Notes,
                                            toolkit::FontStack::kBody);
            })});
  });
}

toolkit::Dimensions layoutOrderCustomerCard(toolkit::Context& ctx, const toolkit::Theme& theme,
                                            const checkout::OrderDetail& order) {
  // The name comes from a helper that takes the whole order, since there may be no customer record
  // to read it from; this card is laid out in either case.
  const std::string name = customerCardName(order);
  // The customer may be missing, so it is tested before it is read; an empty phone then hides the
  // second line together with its gap.
  const std::string phone = order.Customer ? order.Customer->PhoneNumber : "";
  return fullCard(ctx, theme, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& h) { return components::SectionHeader(h, theme, "CUSTOMER"); }),
            toolkit::Rigid([&](toolkit::Context& n) {
              return screen_kit::LookupText(n, theme, 20, toolkit::Weight::kSemiBold, theme.palette.fg, name);
            }),
            toolkit::Rigid([&](toolkit::Context& p) {
              if (phone.empty()) return toolkit::Dimensions{};
              return toolkit::Inset{.top = 4}.Layout(p, [&](toolkit::Context& l) { return secondaryText(l, theme, phone); });
            })});
  });
}

// One row for each payment, in the order stored. The card has no text for an empty list: the
// caller leaves it out when there are no payments.
toolkit::Dimensions layoutOrderPaymentsCard(toolkit::Context& ctx, const toolkit::Theme& theme,
                                            const checkout::OrderDetail& order, std::string_view currency) {
  return fullCard(ctx, theme, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& h) { return components::SectionHeader(h, theme, "PAYMENT"); }),
            toolkit::Rigid([&](toolkit::Context& rows) {
              return components::LayoutColumn(rows, order.Payments.size(), [&](toolkit::Context& r, std::size_t i) {
                const checkout::OrderPayment& payment = order.Payments[i];
                return orderAmountRow(r, theme, false, paymentLabel(payment),
                                      checkout::FormatMoney(payment.Amount, currency), false);
              });
            })});
  });
}

toolkit::Dimensions layoutOrderMetaCard(toolkit::Context& ctx, const toolkit::Theme& theme,
                                        const checkout::OrderDetail& order) {
  // The value is an owned string because it is made from a temporary; the label may be a view, as
  // it points at a literal.
  struct KV {
    std::string_view label;
    std::string value;
  };
  // "Items" counts the lines of the cart, not the quantities: one line of three pieces gives 1.
  // Without a cart it is "0", which is not empty, so this row is shown even when the other two are
  // skipped.
  const std::array<KV, 3> rows{{
      {"Placed", components::FormatTimestamp(order.CreatedAt)},
      {"Cashier", order.CashierDisplayName()},
      {"Items", std::to_string(order.Cart ? order.Cart->Items.size() : 0)},
  }};
  return fullCard(ctx, theme, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& h) { return components::SectionHeader(h, theme, "ORDER"); }),
            toolkit::Rigid([&](toolkit::Context& kv) {
              return components::LayoutColumn(kv, rows.size(), [&](toolkit::Context& r, std::size_t i) {
                if (rows[i].value.empty()) return toolkit::Dimensions{};
                return orderKVRow(r, theme, rows[i].label, rows[i].value);
              });
            })});
  });
}

}  // namespace

// Picks one of four states, and the order of the tests is what keeps them apart: first load,
// error, order, nothing left to show. An error hides an order that is still held, while loading
// hides nothing once an order is there.
toolkit::Dimensions OrdersPanel::layoutDetail(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // The full-area loading row is for the first load. During a refresh the held order stays on
  // screen and the header shows the progress instead. With no order yet, loading also comes before
  // an earlier error.
  if (detailLoading_ && !detail_) {
    return screen_kit::CentredInArea(
        ctx, [&](toolkit::Context& c) { return components::LoadingRow(c, theme, "Loading order…"); });
  }
  if (!detailErr_.empty()) {
    // A failed load offers a retry first and the way back second; the buttons are the panel's own,
    // so their click state lasts between layouts.
    const std::array<components::ErrorAction, 2> actions{{{.Btn = &detailRetryBtn_, .Label = "Try Again", .Primary = true},
                                                          {.Btn = &backBtn_, .Label = "← Back to Orders"}}};
    return screen_kit::CentredInArea(ctx, [&](toolkit::Context& c) {
      return components::ErrorState(c, theme, "Couldn't open this order", detailErr_, actions);
    });
  }
  if (detail_) return layoutShownOrder(ctx, theme, *detail_);
  // Reached with no load running, no error and no order. There is nothing to retry, so going back
  // becomes the primary action.
  const std::array<components::ErrorAction, 1> actions{
      {{.Btn = &backBtn_, .Label = "← Back to Orders", .Primary = true}}};
  return screen_kit::CentredInArea(ctx, [&](toolkit::Context& c) {
    return components::ErrorState(c, theme, "This order is no longer available", "", actions);
  });
}

// Header, scrolling body, void cards and actions from top to bottom. Only the body is flexed: it
// takes the height the others leave, so the header and the buttons stay in view however long the
// order is.
toolkit::Dimensions OrdersPanel::layoutShownOrder(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                  const checkout::OrderDetail& order) {
  // Laying out an order also records which one it is, so these two fields follow the order last
  // shown and must be set as a pair.
  voidOrderID_ = order.ID;
  voidOrderNumber_ = order.OrderNumber;
  const std::string currency = storeCurrency();
  auto body = [&](toolkit::Context& c) {
    // Decided from the width offered to the scroll area, in pixels on both sides: at two pixels
    // per dp the second column needs 2080 pixels.
    const bool twoColumns = c.constraints.max.x >= c.Dp(kTwoColumnsDp);
    // The body is a single list element that scrolls as a whole, because the two columns differ in
    // height and cannot be split into common rows.
    return detailScroll_.Layout(c, theme, 1, [&](toolkit::Context& b, int) {
      b.constraints.min.x = b.constraints.max.x;
      return layoutOrderBody(b, theme, order, currency, twoColumns);
    });
  };
  auto cards = [&](toolkit::Context& c) {
    // voidCards_ is used without a null test, so it must be set before an order is laid out. With
    // no cards the strip and its top gap disappear.
    if (voidCards_->list().empty()) return toolkit::Dimensions{};
    return toolkit::Inset{.top = 8}.Layout(c, [&](toolkit::Context& v) { return voidCards_->Layout(v, theme); });
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& h) { return layoutOrderHeader(h, theme, order); }),
            toolkit::Flexed(1, body), toolkit::Rigid(cards), toolkit::Rigid([&](toolkit::Context& a) {
              return toolkit::Inset{.top = 12}.Layout(a, [&](toolkit::Context& r) { return layoutOrderActions(r, theme, order); });
            })});
}

// A back button on its own line, then number and status at the left with the time and the refresh
// control at the right.
toolkit::Dimensions OrdersPanel::layoutOrderHeader(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                   const checkout::OrderDetail& order) {
  const std::string number = "#" + order.OrderNumber;
  const std::string placed = components::FormatTimestamp(order.CreatedAt);
  auto title = [&](toolkit::Context& c) {
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& n) {
              return screen_kit::LookupText(n, theme, 24, toolkit::Weight::kBold, components::BrandPrimary, number,
                                            toolkit::FontStack::kHeading);
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.left = 12}.Layout(b, [&](toolkit::Context& s) { return statusBadge(s, theme, order.Status); });
            })});
  };
  auto refresh = [&](toolkit::Context& c) {
    return toolkit::Inset{.left = 12}.Layout(c, [&](toolkit::Context& r) {
      // While a load runs the button gives way to a progress text, so a second refresh cannot be
      // asked for from here until the first is over.
      if (detailLoading_) return components::LoadingRow(r, theme, "Refreshing…");
      return components::SmallGhostButton(r, theme, detailRefreshBtn_, "Refresh");
    });
  };
  auto row = [&](toolkit::Context& c) {
    c.constraints.min.x = c.constraints.max.x;
    // The title is flexed, so it takes the free width and moves the time and the refresh control
    // to the right edge.
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Flexed(1, title), toolkit::Rigid([&](toolkit::Context& t) { return secondaryText(t, theme, placed); }),
            toolkit::Rigid(refresh)});
  };
  return toolkit::Inset{.bottom = 16}.Layout(ctx, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.bottom = 10}.Layout(b, [&](toolkit::Context& l) {
                // Keeps the back button at its natural width; the row around it fills the line.
                return orderLeftAligned(
                    l, [&](toolkit::Context& g) { return components::SmallGhostButton(g, theme, backBtn_, "← Orders"); });
              });
            }),
            toolkit::Rigid(row)});
  });
}

// Fills two lists of cards and then either joins them or sets them side by side. The same cards
// appear in both layouts; only their places change.
toolkit::Dimensions OrdersPanel::layoutOrderBody(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                 const checkout::OrderDetail& order, std::string_view currency,
                                                 bool twoColumns) {
  auto items = [&](toolkit::Context& c) { return layoutOrderItemsCard(c, theme, order, currency); };
  auto notes = [&](toolkit::Context& c) { return layoutOrderNotesCard(c, theme, order); };
  auto customer = [&](toolkit::Context& c) { return layoutOrderCustomerCard(c, theme, order); };
  auto payments = [&](toolkit::Context& c) { return layoutOrderPaymentsCard(c, theme, order, currency); };
  auto meta = [&](toolkit::Context& c) { return layoutOrderMetaCard(c, theme, order); };
  // Items and customer are in each layout, and so is the order data added last. Notes made only of
  // blanks and an empty payment list get no card.
  std::vector<toolkit::Widget> main{items};
  if (!TrimSpace(order.Notes).empty()) main.emplace_back(notes);
  std::vector<toolkit::Widget> side{customer};
  if (!order.Payments.empty()) side.emplace_back(payments);
  side.emplace_back(meta);
  if (!twoColumns) {
    // In one column the side cards follow the main ones, which gives items, notes, customer,
    // payments and order data from top to bottom.
    main.insert(main.end(), side.begin(), side.end());
    return orderStack(ctx, main);
  }
  const int gap = ctx.Dp(kColumnGapDp);
  // The gap comes off first and the product is cut to whole pixels. For a width of 1040 at one
  // pixel per dp: 1040 - 16 = 1024, and 1024 × 0.62 = 634.88 gives 634.
  const int mainWidth = static_cast<int>(static_cast<float>(ctx.constraints.max.x - gap) * kMainShare);
  // The side takes the remainder and not its own share of the width, so no pixel is lost to
  // rounding: 1040 - 16 - 634 = 390.
  const int sideWidth = ctx.constraints.max.x - gap - mainWidth;
  auto column = [&](int width, Widgets widgets) {
    // Width and widgets are captured by value because they are parameters of the outer closure,
    // gone once it returns. The span still points into the two vectors, which must not grow or
    // move before the layout below is done.
    return [&, width, widgets](toolkit::Context& c) {
      // Minimum and maximum are set to the same value, so the column has exactly this width
      // whatever its cards would take.
      c.constraints.min.x = c.constraints.max.x = width;
      return orderStack(c, widgets);
    };
  };
  auto mainColumn = column(mainWidth, main);
  auto sideColumn = column(sideWidth, side);
  return toolkit::Flex{}.Layout(ctx, {toolkit::Rigid(mainColumn), toolkit::Rigid([&](toolkit::Context& c) {
                                        // The inset holds the gap on the outside of the
                                        // fixed-width column; the width already leaves it out, so
                                        // the two together end at the right edge.
                                        return toolkit::Inset{.left = kColumnGapDp}.Layout(c, sideColumn);
                                      })});
}

// The buttons stand at the left and the outcome of the last reprint at the right. Without a
// message that end is empty and the buttons do not move.
toolkit::Dimensions OrdersPanel::layoutOrderActions(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                    const checkout::OrderDetail& order) {
  auto buttons = [&](toolkit::Context& c) {
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) {
              return components::SmallSecondaryButton(b, theme, reprintBtn_, "Reprint Receipt");
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.left = 8}.Layout(b, [&](toolkit::Context& s) {
                return components::SmallSecondaryButton(s, theme, reprintStationBtn_, "Reprint Station Tickets");
              });
            }),
            toolkit::Rigid([&](toolkit::Context& v) { return layoutVoidAction(v, theme, order); })});
  };
  auto line = [&](toolkit::Context& c) {
    if (reprintMsg_.empty()) return toolkit::Dimensions{};
    // The same line reports success and failure; reprintIsErr_ chooses the colour and has to be
    // set along with the text.
    return screen_kit::LookupText(c, theme, 14, toolkit::Weight::kNormal,
                                  reprintIsErr_ ? components::StatusDanger : components::StatusSuccess, reprintMsg_,
                                  toolkit::FontStack::kBody);
  };
  return spreadRow(ctx, buttons, line);
}

// Shows a button, a hint or nothing. Marketplace orders are settled first and leave before the
// void test, so they do not get the button whatever canVoid would say; some of them get a hint to
// the other screen instead.
toolkit::Dimensions OrdersPanel::layoutVoidAction(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                  const checkout::OrderDetail& order) {
  if (order.IsMarketplace()) {
    if (!showsMarketplaceHint(order)) return {};
    return toolkit::Inset{.left = 16}.Layout(
        ctx, [&](toolkit::Context& c) { return secondaryText(c, theme, "Use Reject in Incoming orders"); });
  }
  // The test takes the panel's held order and not the parameter. Both are the same order here,
  // since layoutDetail passes on what detail_ holds; a caller with another order would break that.
  if (!canVoid(detail_)) return {};
  return toolkit::Inset{.left = 16}.Layout(
      ctx, [&](toolkit::Context& c) { return components::SmallDangerButton(c, theme, voidBtn_, "Void sale"); });
}

}  // namespace qb::orders_panel
