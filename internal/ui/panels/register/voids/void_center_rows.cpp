// The rows of the cancellations centre: a store cancel with its decision
// buttons, and one of this till's records.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/modules/checkout/cart/money_format.h"
#include "internal/modules/checkout/voids/texts/void_reasons.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/components/time_format.h"
#include "internal/ui/panels/register/voids/void_center.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/utf8/white_space.h"

namespace qb::register_panel {
namespace {

using namespace std::chrono_literals;

// Stands between the amount and the subject and between the details of a row. The tests spell out
// the same two spaces on either side of the dot, so a change here changes their expected texts.
constexpr std::string_view kDot = "  ·  ";
// Passed to ItemsLine as the number of items to name; six items come out as four names and "+2
// more".
constexpr int kItemsNamed = 4;

// A request this till sent that still waits for a decision: its requester
// may take it back.
bool withdrawable(const checkout::VoidRecord& record) {
  // The void id addresses the withdrawal and is also the key of its button, busy flag and error,
  // so records with an empty id would share one button. That is why the id is checked along with
  // the phase and the status.
  return record.Phase == checkout::kPhaseSynced && !record.VoidID.empty() &&
         record.Status == checkout::kVoidPendingApproval && !record.Offline;
}

// Joins the reason's label and the cashier's note. Without a note the label stands alone, and for
// the code "other", or when there is no label, the note stands alone. So "wrong_items" with a note
// gives "Wrong items rung up — rang the wrong size", while "other" with "customer left" gives just
// "customer left".
std::string reasonText(const checkout::StoreVoid& entry) {
  const std::string reason(checkout::VoidReasonLabel(entry.ReasonCode));
  const std::string note(utf8::TrimWhiteSpace(entry.ReasonNote));
  if (note.empty()) return reason;
  if (entry.ReasonCode == "other" || reason.empty()) return note;
  return reason + " — " + note;
}

}  // namespace

std::string waitedFor(std::string_view createdAt, clock::SystemTime now) {
  const std::optional<components::ReadTime> created = components::ParseTime(createdAt);
  if (!created) return "";
  const auto waited = now - created->Instant();
  // A creation time ahead of this till's clock makes the wait negative, which also lands here
  // instead of printing a minus sign.
  if (waited < 60s) return "just now";
  if (waited < 1h) return fmt::format("waiting {} min", std::chrono::floor<std::chrono::minutes>(waited).count());
  // Hours run on to 48, so the days text starts at 2 and needs no singular: one second short of 48
  // h still reads "waiting 47 h", and 48 h reads "waiting 2 days".
  if (waited < 48h) return fmt::format("waiting {} h", std::chrono::floor<std::chrono::hours>(waited).count());
  return fmt::format("waiting {} days", std::chrono::floor<std::chrono::days>(waited).count());
}

StoreVoidLines storeVoidLines(clock::SystemTime now, const checkout::StoreVoid& entry) {
  StoreVoidLines lines{.subject = entry.Subject, .details = {}, .items = entry.ItemsLine(kItemsNamed)};
  // The total is compared as text: an empty one or exactly "0.00" leaves the subject bare, and
  // "12500" in NGN turns "Order 9" into "Order 9  ·  ₦12,500".
  if (!entry.Total.empty() && entry.Total != "0.00") {
    lines.subject += std::string(kDot) + checkout::FormatMoney(entry.Total, entry.Currency);
  }
  std::string who = entry.RequestedByName();
  if (who.empty()) who = "A cashier";
  if (!entry.DeviceName.empty()) who += " at " + entry.DeviceName;
  // The requester comes first and has a fallback, so the joined line is not empty even when
  // reason, time and kitchen flag are all missing.
  std::vector<std::string> details{who};
  if (std::string reason = reasonText(entry); !reason.empty()) details.push_back(std::move(reason));
  if (std::string waited = waitedFor(entry.CreatedAt, now); !waited.empty()) details.push_back(std::move(waited));
  if (entry.StationSent) details.emplace_back("sent to the kitchen");
  lines.details = fmt::format("{}", fmt::join(details, kDot));
  return lines;
}

toolkit::Dimensions voidCenter::layoutWithdraw(toolkit::Context& ctx, const toolkit::Theme& theme,
                                               const std::string& voidID) {
  // The button must outlive the frame to collect its taps, so it is kept in the map and created at
  // its first drawing. Store rows and own rows reach the same button through the void id, so one
  // cancel should be drawn in one section only.
  toolkit::Clickable& button = withdrawBtns_.try_emplace(voidID).first->second;
  return components::SmallSecondaryButton(ctx, theme, button, isBusy(voidID) ? "Working…" : "Withdraw");
}

// A row offers approve and reject when the cancel is for this user, otherwise a withdrawal when
// the entry allows it, otherwise no button. An error from the last decision takes the place of the
// details and turns the banner to the danger tone, but the buttons stay so the user can try again.
toolkit::Dimensions voidCenter::layoutStoreRow(toolkit::Context& ctx, const toolkit::Theme& theme,
                                               const checkout::StoreVoid& entry, bool forYou, clock::SystemTime at) {
  const StoreVoidLines lines = storeVoidLines(at, entry);
  const std::string message = lines.items.empty() ? lines.details : lines.details + "\n" + lines.items;
  const std::string error = errFor(entry.ID);
  const bool busy = isBusy(entry.ID);

  // Captures the row's locals by reference, so it must not be kept beyond this call.
  auto decisions = [&](toolkit::Context& c) {
    std::string_view rejectLabel = "Reject";
    std::string_view approveLabel = "Approve";
    // Busy is tracked by cancel and not by action, so "Working…" stands on the approve button for
    // a rejection in flight too. It is tested before the arm, so a running decision hides an armed
    // label.
    if (busy) {
      approveLabel = "Working…";
    } else if (isArmed(kApprove, entry.ID)) {
      approveLabel = "Tap again to approve";
    } else if (isArmed(kReject, entry.ID)) {
      rejectLabel = "Tap again to reject";
    }
    toolkit::Clickable& reject = rejectBtns_.try_emplace(entry.ID).first->second;
    toolkit::Clickable& approve = approveBtns_.try_emplace(entry.ID).first->second;
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) {
              return components::SmallSecondaryButton(b, theme, reject, rejectLabel);
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.left = 8}.Layout(
                  b, [&](toolkit::Context& x) { return components::SmallButton(x, theme, approve, approveLabel); });
            })});
  };
  auto withdraw = [&](toolkit::Context& c) { return layoutWithdraw(c, theme, entry.ID); };
  std::optional<toolkit::Widget> trailing;
  // The order matters: an entry that is both for this user and withdrawable shows the decision
  // buttons and no withdrawal.
  if (forYou) {
    trailing = decisions;
  } else if (entry.CanWithdraw) {
    trailing = withdraw;
  }
  const components::StatusTone tone =
      !error.empty() ? components::ToneDanger : (forYou ? components::ToneWarning : components::ToneInfo);
  return toolkit::Inset{.bottom = 8}.Layout(ctx, [&](toolkit::Context& c) {
    return components::StatusBanner(
        c, theme, tone, {.Title = lines.subject, .Message = error.empty() ? message : error, .Trailing = trailing});
  });
}

toolkit::Dimensions voidCenter::layoutOwnRow(toolkit::Context& ctx, const toolkit::Theme& theme,
                                             const checkout::VoidRecord& record) {
  return toolkit::Inset{.bottom = 8}.Layout(ctx, [&](toolkit::Context& c) {
    // Records that cannot be taken back are drawn by the shared attention cards; the banner below
    // is for open requests, which need the withdraw button and their own error text.
    if (!withdrawable(record)) return cards_->layoutCard(c, theme, record);
    const VoidNotice notice = describeVoid(record);
    const std::string error = errFor(record.VoidID);
    auto withdraw = [&](toolkit::Context& b) { return layoutWithdraw(b, theme, record.VoidID); };
    return components::StatusBanner(c, theme, error.empty() ? notice.tone : components::ToneDanger,
                                    {.Title = notice.title,
                                     .Message = error.empty() ? notice.message : error,
                                     .Trailing = toolkit::Widget(withdraw)});
  });
}

}  // namespace qb::register_panel
