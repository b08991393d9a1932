// This till's voids as status cards, with a button for every refund leg
// still to hand back and a clear button on settled ones.
#include <utility>

#include "internal/base/context.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/components/layout/rows.h"
#include "internal/ui/panels/register/voids/void_ui.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::register_panel {
namespace {

// Builds the key that returnBtns_ and actions_->confirming share: "c-1" and "p-1" give "c-1|p-1".
// confirmReturned splits it at the first bar, so the request id must not contain one.
std::string returnKey(std::string_view clientRequestID, std::string_view paymentID) {
  return std::string(clientRequestID) + "|" + std::string(paymentID);
}

std::string_view returnLabel(std::string_view method) {
  if (method == "cash") return "Cash returned";
  if (method == "card") return "Refunded to card";
  if (method == "transfer") return "Refunded by transfer";
  return "Refunded";
}

}  // namespace

voidAttention::voidAttention(VoidHost host, VoidManagerResolver resolve,
                             std::function<bool(const checkout::VoidRecord&)> filter, voidSource records)
    : host_(std::move(host)), resolve_(std::move(resolve)), filter_(std::move(filter)), records_(std::move(records)) {}

std::unique_ptr<voidAttention> newVoidAttention(VoidHost host, VoidManagerResolver resolve,
                                                std::function<bool(const checkout::VoidRecord&)> filter) {
  return std::make_unique<voidAttention>(std::move(host), std::move(resolve), std::move(filter));
}

void voidAttention::redraw() const {
  if (host_.window != nullptr) host_.window->RequestRedraw();
}

// The lock ends before redraw, so the window is never called with the mutex held. errFor takes the
// same lock, as tasks write these errors too.
void voidAttention::setErr(std::string_view clientRequestID, std::string text) {
  {
    std::lock_guard lock(actions_->mu);
    actions_->errors.insert_or_assign(std::string(clientRequestID), std::move(text));
  }
  redraw();
}

std::string voidAttention::errFor(std::string_view clientRequestID) const {
  std::lock_guard lock(actions_->mu);
  auto found = actions_->errors.find(clientRequestID);
  return found == actions_->errors.end() ? "" : found->second;
}

// Gives the records of this frame: from records_ when it is set, else from the resolved manager,
// else none. The filter applies to either source.
std::vector<checkout::VoidRecord> voidAttention::list() const {
  std::vector<checkout::VoidRecord> records;
  if (records_) {
    records = records_();
  } else if (std::shared_ptr<checkout::VoidManager> voids = resolve_ ? resolve_() : nullptr) {
    records = voids->Records();
  }
  if (filter_) std::erase_if(records, [&](const checkout::VoidRecord& record) { return !filter_(record); });
  return records;
}

// Runs before the buttons are pruned or drawn again. Layout calls it, and so does
// voidCenter::handleInput, which uses these cards without calling Layout here. Without a manager
// the clicks are still read, but nothing happens.
void voidAttention::handleClicks(const toolkit::Context& ctx) {
  const std::shared_ptr<checkout::VoidManager> voids = resolve_ ? resolve_() : nullptr;
  for (auto& [key, button] : returnBtns_) {
    if (button.Clicks(ctx) > 0 && voids) confirmReturned(voids, key);
  }
  for (auto& [id, button] : dismissBtns_) {
    if (button.Clicks(ctx) == 0 || !voids) continue;
    // The task owns copies of the manager pointer, the id and the window, because the button's
    // entry may be pruned before it runs.
    Status started = telemetry::SafeGo(*host_.tasks, host_.logger, "checkout.dismissVoid",
                                       [voids, id = id, window = host_.window] {
                                         voids->Dismiss(id);
                                         if (window != nullptr) window->RequestRedraw();
                                       });
    if (!started) host_.logger.Warn("dismiss void notice", {{"error", started.error()}});
  }
}

// Reports one refund leg as handed back, in a background task. The key stays in confirming from
// the tap until the task ends or fails to start, and the outcome shows through the errors map that
// layoutCard reads.
void voidAttention::confirmReturned(const std::shared_ptr<checkout::VoidManager>& voids, const std::string& key) {
  {
    // A leg being confirmed takes no second tap: it would report the refund twice.
    std::lock_guard lock(actions_->mu);
    if (!actions_->confirming.insert(key).second) return;
  }
  // The key "c-1|p-1" splits into id "c-1" and paymentID "p-1". Errors are stored under the id
  // alone, so the legs of one record share one message.
  const std::size_t bar = key.find('|');
  std::string id = key.substr(0, bar);
  std::string paymentID = bar == std::string::npos ? "" : key.substr(bar + 1);
  // Captures the shared actions_ and not this, so the task can finish after the cards are
  // destroyed. That is why it writes the map itself instead of calling setErr.
  auto work = [actions = actions_, voids, key, id, paymentID, limit = host_.limits.confirm,
               logger = host_.logger, window = host_.window] {
    {
      std::lock_guard lock(actions->mu);
      // An empty text counts as no error in layoutCard, so the old failure disappears while the
      // new attempt runs.
      actions->errors.insert_or_assign(id, "");
    }
    auto [ctx, cancel] = WithTimeout(Context::Background(), limit);
    Status confirmed = voids->ConfirmReturned(ctx, id, paymentID);
    cancel();
    {
      // The key is released and the error stored under one lock, so no frame sees the leg free
      // again without the reason it failed.
      std::lock_guard lock(actions->mu);
      actions->confirming.erase(key);
      if (!confirmed) {
        logger.Warn("confirm till refund", {{"error", confirmed.error()}});
        actions->errors.insert_or_assign(id, "Could not record it: " + plainVoidError(confirmed));
      }
    }
    if (window != nullptr) window->RequestRedraw();
  };
  Status started = telemetry::SafeGo(*host_.tasks, host_.logger, "checkout.confirmReturned", std::move(work));
  // The task never ran and cannot release the key. If it stayed, every later tap on this leg would
  // be ignored.
  if (!started) {
    std::lock_guard lock(actions_->mu);
    actions_->confirming.erase(key);
    actions_->errors.insert_or_assign(id, "Could not record it: " + plainVoidError(started));
  }
}

// One set serves both maps: plain request ids keep the clear buttons and joined keys keep the
// refund buttons. A leg that is no longer owed loses its button even while its record stays.
void voidAttention::pruneButtons(const std::vector<checkout::VoidRecord>& records) {
  std::set<std::string, std::less<>> keep;
  for (const checkout::VoidRecord& record : records) {
    keep.insert(record.ClientRequestID);
    for (const checkout::OwedRefund& leg : record.OwedRefunds()) keep.insert(returnKey(record.ClientRequestID, leg.PaymentID));
  }
  auto gone = [&](const auto& entry) { return !keep.contains(entry.first); };
  std::erase_if(returnBtns_, gone);
  std::erase_if(dismissBtns_, gone);
}

toolkit::Dimensions voidAttention::layoutCard(toolkit::Context& ctx, const toolkit::Theme& theme,
                                              const checkout::VoidRecord& record) {
  const VoidNotice notice = describeVoid(record);
  const std::string error = errFor(record.ClientRequestID);
  const std::vector<checkout::OwedRefund> owed = record.OwedRefunds();
  // Refund buttons come first and the clear button last: two owed legs on a clearable record make
  // three buttons, and index 2 is the clear one.
  const std::size_t buttons = owed.size() + (notice.clearable ? 1 : 0);
  auto row = [&](toolkit::Context& c) {
    auto button = [&](toolkit::Context& b, std::size_t i) {
      return toolkit::Inset{.left = 8}.Layout(b, [&](toolkit::Context& x) {
        if (i < owed.size()) {
          toolkit::Clickable& click =
              returnBtns_.try_emplace(returnKey(record.ClientRequestID, owed[i].PaymentID)).first->second;
          return components::SmallButton(x, theme, click, returnLabel(owed[i].Method));
        }
        toolkit::Clickable& click = dismissBtns_.try_emplace(record.ClientRequestID).first->second;
        return components::DismissButton(x, theme, click, "Clear void notice", false);
      });
    };
    return components::LayoutRow(c, buttons, button);
  };
  std::optional<toolkit::Widget> trailing;
  if (buttons > 0) trailing = row;
  // An error replaces the tone and the message but not the title, so the card still says which
  // notice it is.
  return components::StatusBanner(
      ctx, theme, error.empty() ? notice.tone : components::ToneDanger,
      {.Title = notice.title, .Message = error.empty() ? notice.message : error, .Trailing = trailing});
}

// The order matters: clicks are read while their buttons still exist, then the list is taken, so
// it can reflect what they changed. Pruning comes before the empty return, so the last record's
// buttons go too.
toolkit::Dimensions voidAttention::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  handleClicks(ctx);
  const std::vector<checkout::VoidRecord> records = list();
  pruneButtons(records);
  if (records.empty()) return {};
  return components::LayoutColumn(ctx, records.size(), [&](toolkit::Context& c, std::size_t i) {
    return toolkit::Inset{.bottom = 8}.Layout(c, [&](toolkit::Context& card) { return layoutCard(card, theme, records[i]); });
  });
}

}  // namespace qb::register_panel
