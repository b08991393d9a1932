#pragma once

#include <optional>

#include "internal/ui/components/palette.h"
#include "internal/ui/panels/payment/payment_flow.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::register_panel::testing {

// What the register asked of its payment wizard. Shared with the test, which
// keeps it after handing the wizard to the screen.
struct PaymentFlowCalls {
  int starts = 0;
  int cancels = 0;
  bool active = false;
  // The app-payment sheet the wizard reports; none by default.
  std::optional<payment_panel::AppPaymentSheet> sheet;
};

// A wizard that only records: Start makes it active and Cancel inactive. It
// draws a card with "Payment wizard" while active and "Pending scan checkout"
// for the saved scan checkout, so that a test sees which pane shows.
class RecordingPaymentFlow final : public payment_panel::PaymentFlow {
 public:
  explicit RecordingPaymentFlow(std::shared_ptr<PaymentFlowCalls> calls) : calls_(std::move(calls)) {}

  void Start() override {
    ++calls_->starts;
    calls_->active = true;
  }
  void Cancel() override {
    ++calls_->cancels;
    calls_->active = false;
  }
  toolkit::Dimensions LayoutInline(toolkit::Context& ctx, const toolkit::Theme& theme) override {
    return card(ctx, theme, "Payment wizard");
  }
  toolkit::Dimensions layoutPendingCheckout(toolkit::Context& ctx, const toolkit::Theme& theme) override {
    return card(ctx, theme, "Pending scan checkout");
  }
  bool active() const override { return calls_->active; }
  std::optional<payment_panel::AppPaymentSheet> appPay() const override { return calls_->sheet; }
  std::optional<checkout::CartSnapshot> placedSale() const override { return std::nullopt; }
  void SetSignInAgain(std::function<void()>) override {}

 private:
  static toolkit::Dimensions card(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text) {
    const toolkit::Point size = ctx.constraints.max;
    toolkit::FillRounded(ctx, toolkit::Rect::FromSize({}, size), static_cast<float>(ctx.Dp(14)),
                         components::P(theme).Surface);
    toolkit::Inset::Uniform(20).Layout(
        ctx, [&](toolkit::Context& c) { return toolkit::LayoutLabel(c, theme, {.color = theme.palette.fg}, text); });
    return {.size = size};
  }

  std::shared_ptr<PaymentFlowCalls> calls_;
};

}  // namespace qb::register_panel::testing
