#include "internal/ui/panels/checkout/payment_flow.h"

namespace qb::checkout_panel {
namespace {

// Stands in for the payment wizard until it is built: never active, opens nothing.
class NoPaymentFlow final : public PaymentFlow {
 public:
  void Start() override {}
  void Cancel() override {}
  toolkit::Dimensions LayoutInline(toolkit::Context&, const toolkit::Theme&) override { return {}; }
  toolkit::Dimensions layoutPendingCheckout(toolkit::Context&, const toolkit::Theme&) override { return {}; }
  bool active() const override { return false; }
  std::optional<AppPaymentSheet> appPay() const override { return std::nullopt; }
};

}  // namespace

std::unique_ptr<PaymentFlow> NewPaymentFlow(std::shared_ptr<checkout::Module>, toolkit::WindowHost&,
                                            logging::Logger) {
  return std::make_unique<NoPaymentFlow>();
}

}  // namespace qb::checkout_panel
