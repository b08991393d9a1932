// The scan checkout screen's drawing: one scrolling column, at most 520 dp
// wide, of the rows the session's state shows.
#include <algorithm>
#include <string>
#include <vector>

#include "internal/modules/checkout/module.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/panels/payment/app_payment_screen.h"
#include "internal/ui/panels/payment/app_payment_texts.h"
#include "internal/ui/panels/payment/payment_wizard.h"
#include "internal/ui/panels/screen_kit/lookup_widgets.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::payment_panel {

using namespace scan_texts;

namespace {

constexpr float kScreenInsetDp = 24;
constexpr float kScreenWidthDp = 520;

// The order here has no effect on the screen; ScanLines decides that. A new row needs both a push
// there and a case in layoutRows, or it is never drawn or comes out empty.
enum class ScanRow : std::uint8_t {
  kHeading,
  kError,
  kOffline,
  kCustomer,
  kBasketTotal,
  kQRBlock,
  kCheckoutCode,
  kWaitingReview,
  kPhone,
  kCheckRewards,
  kRewards,
  kInvite,
  kInviteSent,
  kConfirming,
  kRewardsApplied,
  kAppCreditApplied,
  kStillToPay,
  kCheckedIn,
  kCollectTitle,
  kCollectHint,
  kMethod,  // `at`: the method's index in the wizard's list
  kNoMethods,
  kAmount,
  kCollect,
  kReversing,
  kRefundText,    // `at`: the refund's index in the view
  kRefundButton,  // the same
  kEnded,
  kContinueAtTill,
  kCancel,
  kSaveAndLeave,
  kRefreshStatus,
  kReturnToCheckout,
};

// One row to draw. `at` matters only for the method and refund rows and stays 0 for the rest.
struct ScanLine {
  ScanRow row;
  std::size_t at = 0;
};

// The rows, top to bottom.
std::vector<ScanLine> ScanLines(const AppPaymentView& view, bool error, bool online) {
  std::vector<ScanLine> lines{{ScanRow::kHeading}};
  // Appends a row without an index, and only if its condition holds, so the calls below read in
  // screen order.
  auto add = [&](bool shown, ScanRow row) {
    if (shown) lines.push_back({row});
  };
  add(error, ScanRow::kError);
  add(!online, ScanRow::kOffline);
  // Before there is a session, only the heading, the error and offline notes and the closing
  // buttons are listed. Rows that read the session are added inside this branch alone, which is
  // what lets layoutRows dereference it unchecked.
  if (const checkout::PosPaySession* session = view.session) {
    // Both tests are needed: the name may be absent or present but blank, and the row dereferences
    // it when drawn.
    add(session->CustomerName && !session->CustomerName->empty(), ScanRow::kCustomer);
    add(true, ScanRow::kBasketTotal);
    add(view.qr, ScanRow::kQRBlock);
    add(view.checkoutCode, ScanRow::kCheckoutCode);
    add(view.waitingReview, ScanRow::kWaitingReview);
    add(view.rewardsControls, ScanRow::kPhone);
    add(view.rewardsControls, ScanRow::kCheckRewards);
    add(view.rewards, ScanRow::kRewards);
    add(view.invite, ScanRow::kInvite);
    add(view.inviteSent, ScanRow::kInviteSent);
    add(view.confirming, ScanRow::kConfirming);
    // The till collection block appears as a whole: three figures, the titles, the methods and the
    // amount. Only the checked-in note and the collect button have conditions of their own.
    if (view.collection) {
      for (ScanRow figure : {ScanRow::kRewardsApplied, ScanRow::kAppCreditApplied, ScanRow::kStillToPay}) {
        add(true, figure);
      }
      add(view.checkedIn, ScanRow::kCheckedIn);
      add(true, ScanRow::kCollectTitle);
      add(true, ScanRow::kCollectHint);
      // view.methods holds indexes into the wizard's list, not methods. If it is {0, 2}, the two
      // rows carry 0 and 2, and the method at 1 isn't offered.
      for (std::size_t method : view.methods) lines.push_back({ScanRow::kMethod, method});
      add(view.methods.empty(), ScanRow::kNoMethods);
      add(true, ScanRow::kAmount);
      add(view.collect, ScanRow::kCollect);
    }
    add(view.reversing, ScanRow::kReversing);
    // Each refund gives a text row followed by its button, both with the same index: two refunds
    // make four rows, 0, 0, 1, 1.
    for (std::size_t i = 0; i < view.refunds.size(); ++i) {
      lines.push_back({ScanRow::kRefundText, i});
      lines.push_back({ScanRow::kRefundButton, i});
    }
    add(view.ended, ScanRow::kEnded);
    add(view.ended, ScanRow::kContinueAtTill);
    add(view.cancel, ScanRow::kCancel);
  }
  // These sit outside the session branch, so the cashier can leave or refresh even when no session
  // was ever loaded.
  add(true, ScanRow::kSaveAndLeave);
  add(true, ScanRow::kRefreshStatus);
  add(view.returnToCheckout, ScanRow::kReturnToCheckout);
  return lines;
}

// The common paragraph of the screen; its 12 dp bottom gap is what spaces the text rows, so
// callers add none.
toolkit::Dimensions BodyText(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::Color color,
                             std::string_view text) {
  return toolkit::Inset{.bottom = 12}.Layout(ctx, [&](toolkit::Context& c) {
    return screen_kit::LookupText(c, theme, 16, toolkit::Weight::kNormal, color, text);
  });
}

// The label on the left, taking the free width, and the amount on the right.
toolkit::Dimensions Figure(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view label,
                           std::int64_t minor) {
  return toolkit::Inset{.bottom = 12}.Layout(ctx, [&](toolkit::Context& c) {
    // Forcing the minimum up to the full width makes the row span the column. Otherwise it could
    // shrink to its content, and the amount would not line up at the right edge.
    c.constraints.min.x = c.constraints.max.x;
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Flexed(1,
                            [&](toolkit::Context& l) {
                              return screen_kit::LookupText(l, theme, 16, toolkit::Weight::kNormal,
                                                            components::TextSec(theme), label);
                            }),
            toolkit::Rigid([&](toolkit::Context& a) {
              return screen_kit::LookupText(a, theme, 16, toolkit::Weight::kMedium, theme.palette.fg,
                                            appPaymentMoney(minor));
            })});
  });
}

// A button row, 8 dp above and 4 dp below, drawn disabled unless `enabled`.
toolkit::Dimensions ButtonLine(toolkit::Context& ctx, bool enabled, toolkit::Widget button) {
  // The disabled state goes on a copy of the context, so it ends with this button and doesn't
  // reach rows drawn later.
  toolkit::Context c = enabled ? ctx : ctx.Disabled();
  return toolkit::Inset{.top = 8, .bottom = 4}.Layout(c, button);
}

}  // namespace

// Builds the list of rows first, then lets the scrolling list ask for them by index through
// `line`. What shows is decided by the view and ScanLines; the cases below only choose wording,
// colour and which widget to draw.
toolkit::Dimensions AppPayment::layoutRows(toolkit::Context& ctx, const toolkit::Theme& theme, const AppPaymentView& view) {
  const std::vector<ScanLine> lines = ScanLines(view, !err.empty(), flow_.module_->IsOnline());
  // While a job is running, each button drawn through ButtonLine is disabled, along with the phone
  // field. Save and leave ignores this, and the amount field follows a flag of its own.
  const bool idle = !view.busy;
  const toolkit::Color fg = theme.palette.fg;
  auto line = [&](toolkit::Context& c, const ScanLine& at) -> toolkit::Dimensions {
    // Null when the view has no session; only rows that ScanLines lists for a session may
    // dereference it.
    const checkout::PosPaySession* session = view.session;
    switch (at.row) {
      case ScanRow::kHeading:
        return toolkit::Inset{.bottom = 16}.Layout(c, [&](toolkit::Context& h) {
          return screen_kit::LookupText(h, theme, 20, toolkit::Weight::kMedium, fg, "Customer payment");
        });
      case ScanRow::kError:
        return BodyText(c, theme, components::ToneForeground(theme, components::ToneDanger), err);
      case ScanRow::kOffline:
        return BodyText(c, theme, components::ToneForeground(theme, components::ToneWarning), kOffline);
      case ScanRow::kCustomer:
        return BodyText(c, theme, fg, "Customer: " + *session->CustomerName);
      case ScanRow::kBasketTotal:
        return Figure(c, theme, "Basket total", session->AmountMinor);
      case ScanRow::kQRBlock:
        return toolkit::Inset{.bottom = 12}.Layout(c, [&](toolkit::Context& q) { return layoutQRCode(q, theme); });
      case ScanRow::kCheckoutCode:
        return BodyText(c, theme, fg, "Checkout code: " + session->ShortCode);
      case ScanRow::kWaitingReview:
        return BodyText(c, theme, components::TextSec(theme), kWaitingReview);
      case ScanRow::kPhone: {
        // The phone number locks as soon as the session has an invitation status, not just while a
        // job runs, so the number on screen can't be edited after the invitation.
        toolkit::Context field = idle && session->InvitationStatus.empty() ? c : c.Disabled();
        return toolkit::Inset{.bottom = 4}.Layout(field, [&](toolkit::Context& f) { return phone_.Layout(f, theme); });
      }
      case ScanRow::kCheckRewards:
        return ButtonLine(c, idle, [&](toolkit::Context& b) {
          return components::SecondaryButton(b, theme, check_, "Check merchant Rewards");
        });
      case ScanRow::kRewards:
        // Reads lookup_ without a check, so view.rewards may be set only while a lookup result is
        // held.
        return BodyText(c, theme, fg,
                        "Rewards: " + appPaymentMoney(lookup_->RewardsBalanceMinor) +
                            " · usable: " + appPaymentMoney(lookup_->RewardsOfferMinor));
      case ScanRow::kInvite:
        return ButtonLine(c, idle, [&](toolkit::Context& b) {
          return components::PrimaryButton(b, theme, invite_, "Send approval request");
        });
      case ScanRow::kInviteSent:
        return BodyText(c, theme, components::TextSec(theme), kInviteSent);
      case ScanRow::kConfirming:
        return BodyText(c, theme, fg, kConfirming);
      case ScanRow::kRewardsApplied:
        return Figure(c, theme, "Rewards applied", session->RewardsMinor);
      case ScanRow::kAppCreditApplied:
        return Figure(c, theme, "App credit applied", session->AppCreditMinor);
      case ScanRow::kStillToPay:
        return Figure(c, theme, "Still to pay", session->RemainderMinor);
      case ScanRow::kCheckedIn:
        return BodyText(c, theme, fg, kCheckedIn);
      case ScanRow::kCollectTitle:
        return toolkit::Inset{.bottom = 12}.Layout(c, [&](toolkit::Context& t) {
          return screen_kit::LookupText(t, theme, 16, toolkit::Weight::kMedium, fg, kCollectTitle);
        });
      case ScanRow::kCollectHint:
        return BodyText(c, theme, components::TextSec(theme), kCollectHint);
      case ScanRow::kMethod: {
        // The same index picks the method and its button, so methodButtons_ has to hold an entry
        // for each wizard method offered, in the same order. The chosen method is marked in its
        // label text, as the button style is the same for all of them.
        const checkout::PaymentMethod& method = flow_.methods_[at.at];
        const std::string label = method.ID == method_ ? method.Name + " (selected)" : method.Name;
        return ButtonLine(c, idle, [&](toolkit::Context& b) {
          return components::SecondaryButton(b, theme, *methodButtons_[at.at], label);
        });
      }
      case ScanRow::kNoMethods:
        return BodyText(c, theme, components::TextSec(theme), kNoMethods);
      case ScanRow::kAmount: {
        // Uses the view's own flag instead of `idle`, so the amount can stay locked when no job is
        // running.
        toolkit::Context field = view.amountEnabled ? c : c.Disabled();
        return toolkit::Inset{.bottom = 4}.Layout(field, [&](toolkit::Context& f) { return amount_.Layout(f, theme); });
      }
      case ScanRow::kCollect:
        return ButtonLine(c, idle, [&](toolkit::Context& b) {
          // Both labels belong to the one collect_ button; the wording tells the cashier whether a
          // press repeats an earlier collection or confirms a first one.
          return components::PrimaryButton(b, theme, collect_,
                                           view.retryCollection ? "Retry the same collection" : "Confirm payment received");
        });
      case ScanRow::kReversing:
        return BodyText(c, theme, fg, kReversing);
      case ScanRow::kRefundText:
        return BodyText(c, theme, fg,
                        "Return " + appPaymentMoney(view.refunds[at.at].AmountMinor) +
                            " using the original till payment method.");
      case ScanRow::kRefundButton: {
        const checkout::PosPayTillRefund& refund = view.refunds[at.at];
        // Buttons are keyed by payment ID, not by row. The first draw creates the entry and later
        // frames find it again, so a click survives from frame to frame and stays with its refund
        // if an earlier one leaves the list and the indexes shift.
        toolkit::Clickable& button = refundButtons_.try_emplace(refund.PaymentID).first->second;
        const std::string label = "Confirm " + appPaymentMoney(refund.AmountMinor) + " has been returned";
        return ButtonLine(c, idle, [&](toolkit::Context& b) {
          return components::SecondaryButton(b, theme, button, label);
        });
      }
      case ScanRow::kEnded:
        return BodyText(c, theme, fg, kEnded);
      case ScanRow::kContinueAtTill:
        // Shares done_ with the Return to checkout row, so a press on either one is read as the
        // same action.
        return ButtonLine(c, idle, [&](toolkit::Context& b) {
          return components::PrimaryButton(b, theme, done_, "Continue with till payment");
        });
      case ScanRow::kCancel:
        return ButtonLine(c, idle, [&](toolkit::Context& b) {
          return components::GhostButton(b, theme, cancel_, "Cancel and return credit");
        });
      case ScanRow::kSaveAndLeave:
        // Drawn without ButtonLine, and so without `idle`: leaving stays possible while a request
        // is still running.
        return toolkit::Inset{.top = 24, .bottom = 8}.Layout(c, [&](toolkit::Context& b) {
          return components::SecondaryButton(b, theme, back_, "Save and leave");
        });
      case ScanRow::kRefreshStatus:
        return ButtonLine(c, idle, [&](toolkit::Context& b) {
          return components::GhostButton(b, theme, retry_, "Refresh status");
        });
      case ScanRow::kReturnToCheckout:
        return ButtonLine(c, idle, [&](toolkit::Context& b) {
          return components::PrimaryButton(b, theme, done_, "Return to checkout");
        });
    }
    // Each ScanRow returns from its case above; this only gives the lambda a value on the path
    // after the switch.
    return {};
  };
  return toolkit::Inset{.top = kScreenInsetDp, .right = kScreenInsetDp, .bottom = kScreenInsetDp,
                        .left = kScreenInsetDp}
      .Layout(ctx, [&](toolkit::Context& c) {
        // The cap applies inside the insets, so it limits the content and not the screen. A 400 dp
        // window leaves 400 - 48 = 352 dp, which stays; an 800 dp one leaves 752, cut to 520.
        c.constraints.max.x = std::min(c.constraints.max.x, c.Dp(kScreenWidthDp));
        // The minimum has to come down with the maximum; a minimum still at 752 dp over a maximum
        // of 520 would be a contradictory constraint.
        c.constraints.min.x = std::min(c.constraints.min.x, c.constraints.max.x);
        return list_.Layout(c, theme, static_cast<int>(lines.size()), [&](toolkit::Context& row, int i) {
          // Gives each row the full column width, so buttons and fields line up whatever their
          // content.
          row.constraints.min.x = row.constraints.max.x;
          return line(row, lines[static_cast<std::size_t>(i)]);
        });
      });
}

}  // namespace qb::payment_panel
