// The customer check-in QR's drawing: the block on the customer and payment
// steps (the session's QR card, or the brand's discovery QR while there is
// no session), the checked-in customer, and the register's card of a saved
// checkout.
#include <chrono>
#include <string>

#include "internal/modules/checkout/module.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/payment/app_payment.h"
#include "internal/ui/panels/payment/customer_qr_texts.h"
#include "internal/ui/panels/payment/payment_wizard.h"
#include "internal/ui/panels/screen_kit/lookup_widgets.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::payment_panel {

using namespace qr_texts;

namespace {

// The refresh policy is looked at at least this often.
constexpr std::chrono::seconds kPolicyEvery{1};

// Spacing above and below only; the content keeps its full width.
toolkit::Dimensions Spaced(toolkit::Context& ctx, float topDp, float bottomDp, toolkit::Widget content) {
  return toolkit::Inset{.top = topDp, .bottom = bottomDp}.Layout(ctx, content);
}

}  // namespace

// The skip flag comes first, so once the cashier has changed course neither the session's code nor
// the discovery code is drawn. A hidden scan also leaves the block empty: the discovery code
// appears only when there is no session object at all.
toolkit::Dimensions PaymentWizard::layoutCustomerQR(toolkit::Context& ctx, const toolkit::Theme& theme) {
  if (skipCustomerQR_) return {};
  if (appPay_) return layoutSessionQR(ctx, theme, *appPay_);
  return layoutDiscoveryQR(ctx, theme);
}

// Handles polling and clicks before drawing, because they can change the state the card shows or
// end the scan. In those cases it returns an empty size and does not touch the scan again.
toolkit::Dimensions PaymentWizard::layoutSessionQR(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                   AppPayment& scan) {
  if (scan.hidden || !scan.err.empty()) return {};
  if (scan.shouldPollCustomerQR(ctx.now)) {
    // Noted before the request goes out, so lastPoll_ moves on whether or not the refresh
    // succeeds.
    scan.lastPoll_ = ctx.now;
    scan.refresh();
  }
  if (scan.back_.Clicked(ctx)) {
    scan.suspend();
    return {};
  }
  if (scan.retry_.Clicked(ctx) && !scan.busy_) {
    if (scan.onCancelled_) {
      scan.err.clear();
      tickCustomerQR();
      // The tick can finish the session and destroy the scan, so the pointer is compared before
      // the reference is used again.
      if (appPay_.get() != &scan) return {};
    } else {
      scan.refresh();
    }
  }
  // Without input nothing else need cause a redraw, and polling happens only while drawing. A
  // frame at 10 s therefore asks for another by 11 s, though a request goes out only when the
  // refresh is due.
  ctx.InvalidateAt(ctx.now + kPolicyEvery);
  const bool resolving = static_cast<bool>(scan.onCancelled_);
  // Read after the poll, since refresh can fail at once, for example when the recovery record
  // cannot be saved. The failure is then shown in this same frame.
  const bool failed = !scan.err.empty();
  const toolkit::Color secondary = components::TextSec(theme);
  return toolkit::Inset::Uniform(8).Layout(ctx, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& q) {
              // A code is no longer offered while the session is being closed or once it has left
              // "open": with "attached" this part is empty. Before the session is known the part
              // is still drawn, so the card can show that the code is on its way.
              if (resolving || (scan.session_ && scan.session_->Status != "open")) return toolkit::Dimensions{};
              return scan.layoutQRCode(q, theme);
            }),
            toolkit::Rigid([&](toolkit::Context& m) {
              // A failure takes precedence over the closing line, so a cancel that failed does not
              // go on saying that it is running.
              if (failed) {
                return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
                    m, {toolkit::Rigid([&](toolkit::Context& t) {
                          return Spaced(t, 0, 8, [&](toolkit::Context& l) {
                            return screen_kit::LookupText(l, theme, 14, toolkit::Weight::kNormal, secondary,
                                                          scan.customerQRError());
                          });
                        }),
                        toolkit::Rigid([&](toolkit::Context& b) {
                          return components::SecondaryButton(b, theme, scan.retry_, "Retry customer QR");
                        })});
              }
              if (!resolving) return toolkit::Dimensions{};
              return screen_kit::LookupText(m, theme, 14, toolkit::Weight::kNormal, secondary, kClosing);
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              // Leaving is offered only while the cashier would otherwise have to wait or deal
              // with an error; beside a working code there is no such button.
              if (!failed && !resolving) return toolkit::Dimensions{};
              return Spaced(b, 8, 0, [&](toolkit::Context& g) {
                return components::GhostButton(g, theme, scan.back_, "Save and leave");
              });
            })});
  });
}

// A waiting action means the old session must be closed before the cashier can go on, which calls
// for a different line than a code that merely could not be loaded.
const char* AppPayment::customerQRError() const { return onCancelled_ ? kNotClosed : kUnavailable; }

// Uses one of two holders that have no session. Until the shared data is ready, waitingQR_ shows
// the placeholder; after that, discoveryQR_ shows the brand's link. Both are kept between frames.
toolkit::Dimensions PaymentWizard::layoutDiscoveryQR(toolkit::Context& ctx, const toolkit::Theme& theme) {
  AppPayment* holder = nullptr;
  if (!shared_->qrDataReady) {
    if (!waitingQR_) waitingQR_ = newAppPayment(*this, std::nullopt);
    holder = waitingQR_.get();
  } else {
    const std::string link = "https://" + module_->CustomerBrand().Host;
    // The link is encoded again only when there is no holder yet or the brand's host has changed,
    // not on every frame.
    if (!discoveryQR_ || discoveryQR_->qrEncodedURL_ != link) {
      discoveryQR_ = newAppPayment(*this, std::nullopt);
      discoveryQR_->encodeQR(link);
    }
    // Takes no space until the code is ready, rather than falling back to the placeholder.
    if (!discoveryQR_->qrReady_) return {};
    holder = discoveryQR_.get();
  }
  return toolkit::Inset::Uniform(8).Layout(ctx, [&](toolkit::Context& c) { return holder->layoutQRCode(c, theme); });
}

toolkit::Dimensions AppPayment::layoutRecognisedCustomer(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Without a session or a name this is empty and the rewards below are 0, so the layout never
  // reads an unset value.
  const std::string name = session_ && session_->CustomerName ? *session_->CustomerName : std::string();
  const std::int64_t rewards = session_ ? session_->RewardsBalanceMinor : 0;
  const toolkit::Color secondary = components::TextSec(theme);
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& t) {
              return screen_kit::LookupText(t, theme, 14, toolkit::Weight::kNormal, secondary, "Customer checked in");
            }),
            toolkit::Rigid([&](toolkit::Context& t) {
              return Spaced(t, 8, 12, [&](toolkit::Context& l) {
                return screen_kit::LookupText(l, theme, 20, toolkit::Weight::kSemiBold, theme.palette.fg, name,
                                              toolkit::FontStack::kHeading);
              });
            }),
            toolkit::Rigid([&](toolkit::Context& t) {
              // The balance is passed on in minor units: 2500 reads "Rewards available: ₦25.00".
              return screen_kit::LookupText(t, theme, 16, toolkit::Weight::kNormal, theme.palette.fg,
                                            "Rewards available: " + appPaymentMoney(rewards));
            }),
            toolkit::Rigid([&](toolkit::Context& t) {
              return Spaced(t, 8, 16, [&](toolkit::Context& l) {
                return screen_kit::LookupText(
                    l, theme, 14, toolkit::Weight::kNormal, secondary,
                    "Ready to pay. Collect cash, card or transfer at the till, or let the customer "
                    "approve credit.");
              });
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return components::PrimaryButton(b, theme, continuePayment_, "Continue to payment");
            })});
}

// Draws the register's card of a saved checkout until its button is pressed, then hands over to
// the wizard, whose step and scan are left as they were.
toolkit::Dimensions PaymentWizard::layoutPendingCheckout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  if (resumeCheckout_.Clicked(ctx)) {
    // Back at the step it was on: Start would begin the sale over.
    active_ = true;
    // The wizard is drawn in the same frame as the click, so the card does not linger for one more
    // frame.
    return LayoutInline(ctx, theme);
  }
  return toolkit::Inset::Uniform(24).Layout(ctx, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& t) {
              return screen_kit::LookupText(t, theme, 20, toolkit::Weight::kMedium, theme.palette.fg, kSaved,
                                            toolkit::FontStack::kHeading);
            }),
            toolkit::Rigid([&](toolkit::Context& t) {
              return Spaced(t, 8, 16, [&](toolkit::Context& l) {
                return screen_kit::LookupText(l, theme, 14, toolkit::Weight::kNormal, components::TextSec(theme),
                                              kSavedBody);
              });
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return components::PrimaryButton(b, theme, resumeCheckout_, "Resume checkout");
            })});
  });
}

}  // namespace qb::payment_panel
