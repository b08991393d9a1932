// The confirmation step's drawing: a centred column of the success disc, the
// titles, the order number and total, the reprint buttons, the banner of the
// last station printing, its station ticket strip and "New Order".
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "internal/modules/checkout/cart/money_format.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/print/stations/station_board.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/clickables.h"
#include "internal/ui/components/icons.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/press_guard.h"
#include "internal/ui/panels/payment/payment_wizard.h"
#include "internal/ui/panels/payment/print_attention_strip.h"
#include "internal/ui/panels/screen_kit/lookup_request.h"
#include "internal/ui/panels/screen_kit/lookup_widgets.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::payment_panel {

namespace {

// An upper limit only: an area 600 dp wide gives a column of 320, one of 300 dp a column of 300.
constexpr float kColumnMaxDp = 320;
constexpr float kDiscDp = 56;
constexpr const char* kOfflineNote = "No connection — this sale will sync automatically once you're back online.";

// The note under an offline sale: the sync to come, or as the queue last
// said: the order it went as once sent, or where staff find it once the
// queue gave up on it.
std::string OfflineNote(const std::optional<OfflineSaleState>& state) {
  // No state means the queue has not reported on this sale yet, so the note promises the sync to
  // come.
  if (!state) return kOfflineNote;
  switch (state->status) {
    case offline_orders::Status::kSynced:
      // Without a number the sentence ends early, as it would otherwise read "sent as order #.".
      if (state->orderNumber.empty()) return "Synced — this sale was sent.";
      return "Synced — this sale was sent as order #" + state->orderNumber + ".";
    case offline_orders::Status::kFailed:
      return "Not sent — this sale could not be synced. Find it under Offline Orders, where it needs attention.";
    // These are listed instead of using a default, so that the compiler can warn when a new status
    // is not handled. They share the note of a sale without a state.
    case offline_orders::Status::kQueued:
    case offline_orders::Status::kSyncing:
    case offline_orders::Status::kUnknown:
      break;
  }
  return kOfflineNote;
}

// The gap is part of the child itself and not a separate spacer, so a child that is left out takes
// its gap with it.
toolkit::Dimensions Then(toolkit::Context& ctx, float gapDp, toolkit::Widget content) {
  return toolkit::Inset{.bottom = gapDp}.Layout(ctx, content);
}

// The content with the gap below it, only when it is shown.
toolkit::Dimensions Shown(toolkit::Context& ctx, bool shown, float gapDp, toolkit::Widget content) {
  // When hidden, the content is not called at all, so a hidden button is not laid out and cannot
  // take a press.
  return shown ? Then(ctx, gapDp, content) : toolkit::Dimensions{};
}

// The content as wide as the column.
toolkit::Dimensions Across(toolkit::Context& ctx, toolkit::Widget content) {
  // With the minimum raised to the maximum, only one width is left to the content, so buttons and
  // strip line up however long their texts are.
  ctx.constraints.min.x = ctx.constraints.max.x;
  return content(ctx);
}

toolkit::Dimensions SuccessDisc(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // A square with a corner radius of half its side is a circle: at one pixel per dp, side 56 and
  // radius 28.
  const int side = ctx.Dp(kDiscDp);
  toolkit::FillRounded(ctx, toolkit::Rect::FromSize({}, {side, side}), static_cast<float>(side) / 2,
                       components::SuccessColors(theme).Surface);
  // Limits the icon to the disc, so that Center places it in the middle of the circle and not of
  // the whole column.
  ctx.constraints = toolkit::Constraints::Exact({side, side});
  toolkit::Center(ctx, [](toolkit::Context& c) {
    return components::LayoutIcon(c, components::Icons().check, 32, components::StatusSuccess);
  });
  return {.size = {side, side}};
}

toolkit::Dimensions CentredNote(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text) {
  // Scales with the theme: a text size of 16 gives 14. The alignment is set because the note can
  // wrap, and each of its lines should be centred.
  return toolkit::LayoutLabel(ctx, theme,
                              {.sizeSp = theme.textSize * 14 / 16,
                               .color = components::TextSec(theme),
                               .align = toolkit::TextAlign::kMiddle},
                              text);
}

}  // namespace

// Reads the sale's own copy of the cart, since the register's may already hold the next sale. A
// missing copy and a cart without a currency both lead to the store's currency.
std::string PaymentWizard::confirmCurrency() const {
  std::string currency = confirmedCart_ ? confirmedCart_->Currency() : std::string();
  return currency.empty() ? screen_kit::StoreCurrency(module_->Auth()) : currency;
}

toolkit::Dimensions PaymentWizard::layoutConfirmStep(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Returns before the stamp below, so a frame without an order does not count as the
  // confirmation's appearance.
  if (!orderResult_) return {};
  // The time is stamped only when the sale changes. Stamping it in each frame would restart the
  // guard again and again, and the buttons would never take a press.
  if (const std::string& sale = checkout::SaleKey(*orderResult_); sale != confirmShownFor_) {
    confirmShownFor_ = sale;
    confirmShownAt_ = ctx.now;
  }
  // The guard gets the whole area of the step and not just the column, measured here before the
  // column narrows its own limits.
  const toolkit::Rect area = toolkit::Rect::FromSize({}, ctx.constraints.max);
  const toolkit::Dimensions drawn = screen_kit::CentredInArea(ctx, [&](toolkit::Context& c) {
    c.constraints.max.x = std::min(c.constraints.max.x, c.Dp(kColumnMaxDp));
    // Fixes the width and leaves the height to the content, so the column has the same width
    // whichever parts are shown.
    c.constraints.min = {c.constraints.max.x, 0};
    return layoutConfirmColumn(c, theme);
  });
  // A second tap of Place Order lands on the confirmation's buttons.
  components::GuardPresses(ctx, &confirmShownAt_, area, confirmShownAt_);
  return drawn;
}

toolkit::Dimensions PaymentWizard::layoutConfirmColumn(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Decides on the two reprint buttons only. The banner and the strip have conditions of their
  // own, so a message about printing still shows without a receipt service.
  const bool printing = module_->Receipt() != nullptr;
  // One batch of the in-memory board a frame: the strip follows its changes.
  const std::shared_ptr<print::StationBoard> board = module_->StationBoard();
  // Without a board, without a batch, or for a batch the board no longer holds, the list is empty
  // and the strip is left out together with its gap.
  const std::vector<print::StationRow> rows =
      board && !stationBatch_.empty() ? board->Rows(stationBatch_) : std::vector<print::StationRow>();
  // What the tender paid: the payable, which the backend's total may leave
  // the tax out of.
  const std::string total = checkout::FormatMoney(
      confirmedPayment_ ? confirmedPayment_->OrderTotal.Text() : orderResult_->TotalPrice, confirmCurrency());
  const toolkit::Color secondary = components::TextSec(theme);
  auto text = [&](float sizeSp, toolkit::Weight weight, toolkit::Color color, std::string_view shown,
                  toolkit::FontStack stack = toolkit::FontStack::kDefault) {
    // The parameters are captured by value because they end when text returns, while the theme
    // outlives the layout. The shown text is only a view, so its string must live until the column
    // is laid out.
    return [&, sizeSp, weight, color, shown, stack](toolkit::Context& c) {
      return screen_kit::LookupText(c, theme, sizeSp, weight, color, shown, stack);
    };
  };
  const auto title = text(24, toolkit::Weight::kSemiBold, theme.palette.fg,
                          placedOffline_ ? "Saved Offline" : "Order Placed!", toolkit::FontStack::kHeading);
  // Kept in a named variable for that reason: a temporary passed to text would be gone before the
  // line is drawn.
  const std::string number = "Order #" + orderResult_->OrderNumber;
  const auto orderLine = text(16, toolkit::Weight::kNormal, secondary, number);
  const auto totalLine = text(24, toolkit::Weight::kBold, theme.palette.fg, total, toolkit::FontStack::kHeading);
  auto disc = [&](toolkit::Context& c) { return SuccessDisc(c, theme); };
  // Worked out in each frame, so a change of the sale's sync state shows at the next redraw. It is
  // drawn only for a sale placed offline.
  const std::string offlineNote = OfflineNote(offlineState_);
  auto note = [&](toolkit::Context& c) { return CentredNote(c, theme, offlineNote); };
  auto rule = [&](toolkit::Context& c) { return components::Divider(c, theme); };
  auto receiptBtn = [&](toolkit::Context& c) {
    return Across(c, [&](toolkit::Context& b) { return components::SecondaryButton(b, theme, reprintBtn_, "Reprint Receipt"); });
  };
  auto stationBtn = [&](toolkit::Context& c) {
    return Across(c, [&](toolkit::Context& b) {
      return components::SecondaryButton(b, theme, reprintStationBtn_, "Reprint Station Tickets");
    });
  };
  // The tone follows the error flag of the last station printing, whether that was the sale's own
  // or a later reprint.
  auto banner = [&](toolkit::Context& c) {
    return components::StatusBanner(c, theme, stationReprintIsErr_ ? components::ToneDanger : components::ToneSuccess,
                                    {.Title = stationReprintMsg_, .Message = {}, .Trailing = std::nullopt});
  };
  auto strip = [&](toolkit::Context& c) { return Across(c, [&](toolkit::Context& s) { return layoutStationStrip(s, theme, rows); }); };
  auto newOrder = [&](toolkit::Context& c) {
    return Across(c, [&](toolkit::Context& b) { return components::PrimaryButton(b, theme, newOrderBtn_, "New Order"); });
  };
  using toolkit::Rigid;
  // The children are laid out within this call, so their references to the locals above stay
  // valid. Each brings its gap below it: with no printing, message or rows, "New Order" follows 20
  // dp under the rule. As the last child it needs no gap.
  return toolkit::Flex{.axis = toolkit::Axis::kVertical, .alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {Rigid([&](toolkit::Context& c) { return Then(c, 12, disc); }),
            Rigid([&](toolkit::Context& c) { return Then(c, 4, title); }),
            Rigid([&](toolkit::Context& c) { return Then(c, 4, orderLine); }),
            Rigid([&](toolkit::Context& c) { return Shown(c, placedOffline_, 8, note); }),
            Rigid([&](toolkit::Context& c) { return Then(c, 28, totalLine); }),
            Rigid([&](toolkit::Context& c) { return Then(c, 20, rule); }),
            Rigid([&](toolkit::Context& c) { return Shown(c, printing, 10, receiptBtn); }),
            Rigid([&](toolkit::Context& c) { return Shown(c, printing, 10, stationBtn); }),
            Rigid([&](toolkit::Context& c) { return Shown(c, !stationReprintMsg_.empty(), 10, banner); }),
            Rigid([&](toolkit::Context& c) { return Shown(c, !rows.empty(), 10, strip); }),
            Rigid(newOrder)});
}

}  // namespace qb::payment_panel
