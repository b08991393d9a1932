#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "internal/logging/logger.h"
#include "internal/modules/checkout/cart/cart_snapshot.h"
#include "internal/ui/panels/screen_kit/register_host.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::checkout {
class Module;
}

namespace qb::payment_panel {

// The app-payment sheet of a scan checkout, as the register sees it.
struct AppPaymentSheet {
  // A sheet that is not hidden holds the till: the register takes no input
  // and shows the pending scan checkout in its cart pane.
  bool hidden = false;
};

// The payment wizard the register owns and shows in its cart pane while it
// is active. UI thread only.
class PaymentFlow {
 public:
  virtual ~PaymentFlow() = default;

  // Opens the wizard at its first step, the cart's customer chosen; it is
  // active from then on.
  virtual void Start() = 0;
  // Closes the wizard (through the app-payment sheet's own cancel while one
  // is open); not active afterwards.
  virtual void Cancel() = 0;
  // The wizard in the cart pane, while active.
  virtual toolkit::Dimensions LayoutInline(toolkit::Context& ctx, const toolkit::Theme& theme) = 0;
  // The card of the saved scan checkout, in the cart pane.
  virtual toolkit::Dimensions layoutPendingCheckout(toolkit::Context& ctx, const toolkit::Theme& theme) = 0;
  // Whether the wizard is shown.
  virtual bool active() const = 0;
  // The app-payment sheet; none without one.
  virtual std::optional<AppPaymentSheet> appPay() const = 0;
  // The sale the confirmation shows, as it was placed; none before one was.
  virtual std::optional<checkout::CartSnapshot> placedSale() const = 0;
  // What "Sign in again" starts once the backend has turned the staff
  // member's sign-in away; without it the button is not offered.
  virtual void SetSignInAgain(std::function<void()> signIn) = 0;
};

// The register's payment wizard over the checkout module: its frames are the
// register's, its background work runs on the register's tasks and its
// search pause on the register's clock.
std::unique_ptr<PaymentFlow> NewPaymentFlow(std::shared_ptr<checkout::Module> module, screen_kit::RegisterHost host,
                                            logging::Logger logger);

}  // namespace qb::payment_panel
