// The payment step's drawing: one scrolling column of the customer, the
// channel, the totals, the coupon, store credit and a row per method, over
// Back and Place Order.
#include <algorithm>
#include <limits>
#include <string>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/layout/rows.h"
#include "internal/ui/panels/payment/payment_step_texts.h"
#include "internal/ui/panels/payment/payment_wizard.h"
#include "internal/ui/panels/payment/wizard_parts.h"
#include "internal/ui/panels/screen_kit/lookup_widgets.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::payment_panel {

namespace {

// One width for the name column, so that the fields beside it start at the same place in each
// method row.
constexpr float kMethodNameDp = 132;

// Below, Above and RightOf put the gap on the part that needs it. A part that may be absent can
// then return empty Dimensions before its gap is added, and leaves no hole behind.
toolkit::Dimensions Below(toolkit::Context& ctx, float dp, toolkit::Widget content) {
  return toolkit::Inset{.bottom = dp}.Layout(ctx, content);
}

toolkit::Dimensions Above(toolkit::Context& ctx, float dp, toolkit::Widget content) {
  return toolkit::Inset{.top = dp}.Layout(ctx, content);
}

toolkit::Dimensions RightOf(toolkit::Context& ctx, float dp, toolkit::Widget content) {
  return toolkit::Inset{.left = dp}.Layout(ctx, content);
}

// The text on one line, cut at `widthDp`.
toolkit::Dimensions OneLine(toolkit::Context& ctx, float widthDp, toolkit::Widget text) {
  const int width = ctx.Dp(widthDp);
  // The text is measured with next to no limit on its width, so it has no reason to wrap. A
  // quarter of the largest int also leaves room for sums on that width before an int overflows.
  const toolkit::Measured line =
      toolkit::Measure(ctx, toolkit::Constraints::Loose({std::numeric_limits<int>::max() / 4, ctx.constraints.max.y}),
                       text);
  ctx.ops->SetOffset(line.slot, {});
  // The clip must be in place before the recording is called and popped straight after it, or it
  // would miss this text or cut what is drawn next.
  toolkit::PushClip(ctx, toolkit::Rect::FromSize({}, {width, line.dims.size.y}));
  ctx.ops->Call(line.recording);
  toolkit::PopClip(ctx);
  // The full width is reported even for a short text, so that whatever follows in the row does not
  // shift with the name's length.
  return {.size = {width, line.dims.size.y}};
}

// `note` in the place of the controls `stand` would draw, as tall as they
// would be and centred down it, so that the rows below stay where they are
// whether the controls or the note show.
toolkit::Dimensions InPlaceOf(toolkit::Context& ctx, toolkit::Widget stand, toolkit::Widget note) {
  const toolkit::Constraints loose = toolkit::Constraints::Loose(ctx.constraints.max);
  // Measured only: never drawn, so it takes no input either.
  const toolkit::Dimensions place = toolkit::Measure(ctx, loose, stand).dims;
  const toolkit::Measured shown = toolkit::Measure(ctx, loose, note);
  // With controls 60 high and a note 20 high the note starts 20 down. A note taller than the
  // controls would give a negative offset, so it is held at 0.
  ctx.ops->SetOffset(shown.slot, {0, std::max((place.size.y - shown.dims.size.y) / 2, 0)});
  ctx.ops->Call(shown.recording);
  // The larger of the two in each direction, so that a note bigger than the controls still gets
  // its own room.
  return {.size = {std::max(place.size.x, shown.dims.size.x), std::max(place.size.y, shown.dims.size.y)}};
}

}  // namespace

// Lays out the step for one frame. State that the rows depend on is settled first: the credit
// toggle, the visible methods and their fields. Then the list asks for its children by index, and
// each index is mapped to a head part, a method row or a foot part.
toolkit::Dimensions PaymentWizard::layoutPaymentStep(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Every frame, whether or not the toggle's row is in view.
  if (storeCreditToggle_.Value && !module_->IsOnline()) {
    storeCreditToggle_.Value = false;
    // Recomputed before creditCoversTotal() is asked below, so that the method rows are chosen
    // with the toggle already off. The block does not repeat on later frames, since Value is now
    // false.
    recomputeStoreCreditApplied();
    invalidate();
  }
  const std::string currency = module_->Cart()->Currency();
  // Held for the whole call: the row count and the rows themselves come from this one list, so an
  // index handed out by the list below stays within it.
  const std::vector<checkout::PaymentMethod> visible = visibleMethods();
  const bool rows = !creditCoversTotal() && !visible.empty();
  // Has to run before the list is laid out, because layoutMethodFields indexes methodFields_ and
  // useRemainingBtns_ by row without checking their sizes.
  if (rows) topUpTender(visible.size());
  // The column's parts are the list's children, so that only those in view
  // are laid out: the head, one per method row (or the line in their place),
  // then the foot. The controls come first and keep their places online and
  // offline; what comes and goes (a refusal, the offline notice, the
  // check-in QR) follows Place Order, so it never moves it.
  enum Head : int { kHeading, kCustomer, kChannel, kTotals, kCoupon, kCredit, kDivider, kTitle, kHeadRows };
  // In both enums the last name is a count, not a part. A new part goes before it and needs its
  // own case in the switch, as the default already draws the last part.
  enum Foot : int { kFootDivider, kButtons, kErrors, kBanner, kCheckInQR, kFootRows };
  // Without method rows one line takes their place, so the list has 8 + 1 + 5 = 14 children; with
  // three methods it has 8 + 3 + 5 = 16.
  const int methodRows = rows ? static_cast<int>(visible.size()) : 1;
  auto head = [&](toolkit::Context& c, int row) {
    switch (row) {
      case kHeading:
        return StepHeading(c, theme, "Payment Details");
      case kCustomer:
        return Below(c, 12, [&](toolkit::Context& l) { return layoutCustomerLine(l, theme); });
      case kChannel:
        // An absent part keeps its index and takes no height. The type is spelled out because the
        // lambda's return type is deduced, which a bare {} would not allow.
        if (channels_.empty()) return toolkit::Dimensions{};
        return Below(c, 12, [&](toolkit::Context& r) { return layoutChannelRow(r, theme); });
      case kTotals:
        return Below(c, 16, [&](toolkit::Context& r) { return layoutTotalsRow(r, theme, currency); });
      case kCoupon:
        return Below(c, 12, [&](toolkit::Context& r) { return layoutCouponRow(r, theme, currency); });
      case kCredit:
        // No Below here: the toggle adds its own gap, since it may draw nothing.
        return layoutStoreCreditToggle(c, theme, currency);
      case kDivider:
        return Below(c, 12, [&](toolkit::Context& d) { return components::Divider(d, theme); });
      default:
        return Below(c, 12, [&](toolkit::Context& t) {
          return screen_kit::LookupText(t, theme, 14, toolkit::Weight::kSemiBold, theme.palette.fg, "Payment Methods");
        });
    }
  };
  auto foot = [&](toolkit::Context& c, int row) {
    switch (row) {
      case kFootDivider:
        return Above(c, 20, [&](toolkit::Context& d) { return components::Divider(d, theme); });
      case kButtons:
        return layoutPaymentButtons(c, theme);
      case kErrors:
        return layoutPayErrors(c, theme);
      case kBanner:
        return layoutOfflineBanner(c, theme);
      default:
        return Above(c, 12, [&](toolkit::Context& q) { return layoutCustomerQR(q, theme); });
    }
  };
  // With three methods, children 0 to 7 are the head, 8 to 10 the methods and 11 to 15 the foot,
  // so child 12 becomes foot part 1, the buttons.
  return scrollList_.Layout(ctx, theme, kHeadRows + methodRows + kFootRows, [&](toolkit::Context& c, int i) {
    // Minimum width equals maximum, so that each part is laid out across the whole column.
    c.constraints.min.x = c.constraints.max.x;
    if (i < kHeadRows) return head(c, i);
    if (i < kHeadRows + methodRows) {
      // Must come before the indexing below: `visible` may be empty here, or hold methods that are
      // not to be drawn because credit covers the total.
      if (!rows) return layoutMethodsAbsent(c, theme);
      const auto at = static_cast<std::size_t>(i - kHeadRows);
      return layoutMethodFields(c, theme, visible[at], at);
    }
    return foot(c, i - kHeadRows - methodRows);
  });
}

toolkit::Dimensions PaymentWizard::layoutOfflineBanner(toolkit::Context& ctx, const toolkit::Theme& theme) {
  if (module_->IsOnline()) return {};
  // Names the methods from the same call that the rows are made from, so the banner and the rows
  // agree on what is offered.
  const std::string message = OfflineMessage(offlineQueued_, visibleMethods());
  return Above(ctx, 14, [&](toolkit::Context& c) {
    return components::StatusBanner(c, theme, components::ToneWarning,
                                    {.Title = "Working offline", .Message = message, .Trailing = std::nullopt});
  });
}

toolkit::Dimensions PaymentWizard::layoutCustomerLine(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const std::optional<checkout::CustomerResult> customer = snapshotSelectedCustomer();
  if (!customer) {
    return screen_kit::LookupText(ctx, theme, 14, toolkit::Weight::kNormal, components::TextSec(theme),
                                  "Customer: Anonymous");
  }
  return screen_kit::LookupText(ctx, theme, 14, toolkit::Weight::kNormal, theme.palette.fg,
                                "Customer: " + customer->Name);
}

// The current channel with its Change button, and under it the choices while showChannelPicker_ is
// set. The flag and the selection are only read here; the method changes neither.
toolkit::Dimensions PaymentWizard::layoutChannelRow(toolkit::Context& ctx, const toolkit::Theme& theme) {
  auto line = [&](toolkit::Context& c) {
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& t) {
              return screen_kit::LookupText(t, theme, 14, toolkit::Weight::kNormal, components::TextSec(theme),
                                            ChannelLine(channels_, selectedChannel_));
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              // A single channel leaves nothing to change to, so the line stands without a button.
              if (channels_.size() < 2) return toolkit::Dimensions{};
              return RightOf(b, 8, [&](toolkit::Context& g) {
                return components::GhostButton(g, theme, channelEditBtn_, "Change");
              });
            })});
  };
  auto picker = [&](toolkit::Context& c) {
    if (!showChannelPicker_) return toolkit::Dimensions{};
    // Bounded by both lists, because the loop body indexes both: three channels with two buttons
    // give two pills.
    const std::size_t pills = std::min(channels_.size(), channelBtns_.size());
    return Above(c, 8, [&](toolkit::Context& r) {
      return components::LayoutRow(r, pills, [&](toolkit::Context& p, std::size_t i) {
        return RightOf(p, i == 0 ? 0 : 8, [&](toolkit::Context& b) {
          const std::string& name = channels_[i].Name;
          // Compared as signed numbers, so a selection of -1 matches no pill, just as ChannelLine
          // then falls back to "In Store".
          if (static_cast<std::int64_t>(i) == selectedChannel_) {
            return components::PillButton(b, theme, *channelBtns_[i], name);
          }
          return components::PillButtonGhost(b, theme, *channelBtns_[i], name);
        });
      });
    });
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(ctx, {toolkit::Rigid(line), toolkit::Rigid(picker)});
}

toolkit::Dimensions PaymentWizard::layoutTotalsRow(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                   const std::string& currency) {
  const std::shared_ptr<checkout::Cart>& cart = module_->Cart();
  // Without a payment state both figures are zero, and the remainder then takes the success
  // colour.
  const decimal::Decimal owed = paymentState_ ? paymentState_->OrderTotal : decimal::Decimal();
  const decimal::Decimal remaining = paymentState_ ? paymentState_->Remaining() : decimal::Decimal();
  // Only an exact zero counts as settled; a negative remainder would take the danger colour just
  // as a positive one does.
  const toolkit::Color remainingColor = remaining.IsZero() ? components::StatusSuccess : components::StatusDanger;
  auto total = [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& t) {
              return screen_kit::LookupText(t, theme, 14, toolkit::Weight::kNormal, components::TextSec(theme),
                                            "Cart Total");
            }),
            toolkit::Rigid([&](toolkit::Context& t) {
              return screen_kit::LookupText(t, theme, 16, toolkit::Weight::kSemiBold, theme.palette.fg,
                                            Money2(owed, currency));
            }),
            toolkit::Rigid([&](toolkit::Context& t) {
              return screen_kit::LookupText(t, theme, 12, toolkit::Weight::kNormal, components::TextTer(theme),
                                            QuantityLine(cart->TotalQuantityDisplay()));
            })});
  };
  auto rest = [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical, .alignment = toolkit::Alignment::kEnd}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& t) {
              return screen_kit::LookupText(t, theme, 14, toolkit::Weight::kNormal, components::TextSec(theme),
                                            "Remaining");
            }),
            toolkit::Rigid([&](toolkit::Context& t) {
              return screen_kit::LookupText(t, theme, 16, toolkit::Weight::kBold, remainingColor,
                                            Money2(remaining, currency));
            })});
  };
  // The row is made to fill the width, as kBetween needs spare space to push the two columns to
  // opposite edges.
  ctx.constraints.min.x = ctx.constraints.max.x;
  return toolkit::Flex{.spacing = toolkit::Spacing::kBetween}.Layout(ctx, {toolkit::Rigid(total), toolkit::Rigid(rest)});
}

toolkit::Dimensions PaymentWizard::layoutCouponRow(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                   const std::string& currency) {
  // An applied coupon is handled before the online check, so it stays on show with its Remove
  // button offline too. What follows deals only with a cart that has no coupon.
  if (const std::optional<checkout::AppliedCoupon> coupon = module_->Cart()->Coupon()) {
    auto named = [&](toolkit::Context& c) {
      return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
          c, {toolkit::Rigid([&](toolkit::Context& t) {
                return screen_kit::LookupText(t, theme, 14, toolkit::Weight::kSemiBold, components::BrandPrimary,
                                              "Coupon: " + coupon->Code);
              }),
              toolkit::Rigid([&](toolkit::Context& t) {
                return screen_kit::LookupText(t, theme, 12, toolkit::Weight::kNormal, components::TextSec(theme),
                                              CouponDetail(*coupon, currency));
              })});
    };
    ctx.constraints.min.x = ctx.constraints.max.x;
    // The text takes the width that Remove leaves, which keeps the button at the right edge
    // however short the deal's name is.
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        ctx, {toolkit::Flexed(1, named), toolkit::Rigid([&](toolkit::Context& b) {
                return components::GhostButton(b, theme, couponClearBtn_, "Remove");
              })});
  }
  auto entry = [&](toolkit::Context& c) {
    c.constraints.min.x = c.constraints.max.x;
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Flexed(1, [&](toolkit::Context& f) { return couponField_.Layout(f, theme); }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return RightOf(b, 8, [&](toolkit::Context& s) {
                return components::SecondaryButton(s, theme, couponApplyBtn_, couponBusy_ ? "…" : "Apply");
              });
            })});
  };
  // Label and entry kept in one widget because it has two uses: drawn when online, and measured
  // for its height by InPlaceOf when offline.
  auto controls = [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& l) {
              return Below(l, 6, [&](toolkit::Context& t) {
                return screen_kit::LookupText(t, theme, 14, toolkit::Weight::kMedium, components::TextSec(theme),
                                              "Coupon code");
              });
            }),
            toolkit::Rigid(entry)});
  };
  if (!module_->IsOnline()) {
    return InPlaceOf(ctx, controls, [&](toolkit::Context& t) {
      return screen_kit::LookupText(t, theme, 14, toolkit::Weight::kNormal, components::TextTer(theme),
                                    "Coupons unavailable offline");
    });
  }
  // The error is kept out of `controls`, so the height reserved offline does not include it. When
  // there is one it adds its own line and a gap of 4.
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid(controls), toolkit::Rigid([&](toolkit::Context& c) {
              if (couponErr_.empty()) return toolkit::Dimensions{};
              return Above(c, 4, [&](toolkit::Context& t) {
                return screen_kit::LookupText(t, theme, 12, toolkit::Weight::kNormal, components::StatusDanger,
                                              couponErr_);
              });
            })});
}

// Draws the toggle and acts on a change to it. The label is set before the layout and the change
// is read after it, so a tap is drawn with the old caption and invalidate() brings in the new one.
toolkit::Dimensions PaymentWizard::layoutStoreCreditToggle(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                           const std::string& currency) {
  const decimal::Decimal credit = customerStoreCredit();
  // No credit, no row, and no gap either, since Below has not been reached yet.
  if (credit.IsZero()) return {};
  const decimal::Decimal applied = paymentState_ ? paymentState_->StoreCreditApplied : decimal::Decimal();
  storeCreditToggle_.Label = StoreCreditLabel(credit, applied, storeCreditToggle_.Value, currency);
  // Shared by both branches: drawn when online, only measured when offline, so the row has the
  // same height for either.
  auto toggle = [&](toolkit::Context& t) {
    t.constraints.min.x = t.constraints.max.x;
    return storeCreditToggle_.Layout(t, theme);
  };
  // Offline the toggle was switched off before the column was laid out.
  if (!module_->IsOnline()) {
    return Below(ctx, 12, [&](toolkit::Context& r) {
      return InPlaceOf(r, toggle, [&](toolkit::Context& t) {
        return screen_kit::LookupText(t, theme, 14, toolkit::Weight::kNormal, components::TextTer(theme),
                                      "Store credit unavailable offline");
      });
    });
  }
  const toolkit::Dimensions drawn = Below(ctx, 12, toggle);
  if (storeCreditToggle_.Changed()) {
    // The applied credit is renewed first, so that clearTenderIfCreditCovers() goes by the
    // toggle's new state and not the one before the tap.
    recomputeStoreCreditApplied();
    clearTenderIfCreditCovers();
    invalidate();
  }
  return drawn;
}

toolkit::Dimensions PaymentWizard::layoutMethodsAbsent(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return CentredAcross(ctx, [&](toolkit::Context& t) {
    // Both reasons can hold at once. Credit is asked about first, so a fully covered order is not
    // reported as lacking payment methods.
    if (creditCoversTotal()) {
      return screen_kit::LookupText(t, theme, 14, toolkit::Weight::kNormal, components::TextSec(theme),
                                    "Store credit covers the full amount — no other payment needed.");
    }
    return screen_kit::LookupText(t, theme, 14, toolkit::Weight::kNormal, components::TextTer(theme),
                                  "No payment methods available");
  });
}

// `row` is the method's place among the visible ones, and it picks the field and the button as
// well. The three lists therefore have to keep the same order, or an amount would stand beside the
// wrong name.
toolkit::Dimensions PaymentWizard::layoutMethodFields(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                      const checkout::PaymentMethod& method, std::size_t row) {
  return Below(ctx, 10, [&](toolkit::Context& r) {
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        r, {toolkit::Rigid([&](toolkit::Context& n) {
              return OneLine(n, kMethodNameDp, [&](toolkit::Context& t) {
                return screen_kit::LookupText(t, theme, 14, toolkit::Weight::kMedium, theme.palette.fg, method.Name);
              });
            }),
            toolkit::Flexed(1, [&](toolkit::Context& f) { return methodFields_[row]->Layout(f, theme); }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return RightOf(b, 8, [&](toolkit::Context& s) {
                return components::SmallOutlineButton(s, theme, *useRemainingBtns_[row], "Use remaining",
                                                      components::BrandPrimary);
              });
            })});
  });
}

toolkit::Dimensions PaymentWizard::layoutPayErrors(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Leaving here also leaves out "Sign in again", which is offered only under an error.
  if (payErrors_.empty()) return {};
  const bool several = payErrors_.size() > 1;
  auto lines = [&](toolkit::Context& c) {
    return components::LayoutColumn(c, payErrors_.size(), [&](toolkit::Context& l, std::size_t i) {
      // The gap of 2 lies between lines, so the first has none above it. Three errors give two
      // gaps, and each line then starts with a bullet.
      return Above(l, i == 0 ? 0 : 2, [&](toolkit::Context& t) {
        return screen_kit::LookupText(t, theme, 14, toolkit::Weight::kNormal, components::StatusDanger,
                                      several ? "• " + payErrors_[i] : payErrors_[i]);
      });
    });
  };
  auto signInAgain = [&](toolkit::Context& c) {
    // Asked on each layout rather than stored, so the button comes and goes with the answer.
    if (!offersSignInAgain()) return toolkit::Dimensions{};
    return Above(c, 8, [&](toolkit::Context& b) {
      return components::SecondaryButton(b, theme, signInAgainBtn_, "Sign in again");
    });
  };
  return Above(ctx, 8, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid(lines), toolkit::Rigid(signInAgain)});
  });
}

toolkit::Dimensions PaymentWizard::layoutPaymentButtons(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return FooterRow(
      ctx, [&](toolkit::Context& b) { return components::SecondaryButton(b, theme, payBackBtn_, "Back"); },
      [&](toolkit::Context& b) {
        // payLoading_ changes the wording alone; the same button stays in the same place while the
        // order is being placed.
        return components::PrimaryButton(b, theme, placeOrderBtn_, payLoading_ ? "Placing..." : "Place Order");
      });
}

}  // namespace qb::payment_panel
