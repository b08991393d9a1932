// The two ways a screen opens its void dialog: for a placed sale, whose
// snapshot loads while staff choose, and for a tab the kitchen already has.
#include <future>
#include <memory>
#include <utility>

#include "internal/base/context.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/checkout/cart/cart_tax.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/modules/checkout/voids/requests/void_policy.h"
#include "internal/modules/checkout/voids/texts/void_refusal.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/panels/register/voids/void_ui.h"
#include "internal/ui/panels/sale_texts/cart_texts.h"

namespace qb::register_panel {
namespace {

// Shared by the sale and the tab dialog for the time when the module has no void manager to give.
constexpr std::string_view kVoidsNotReady = "Voids are not ready yet. Try again in a moment.";

// The sale snapshot as the loader left it, handed from the preview task to
// the request task once.
using SnapshotSlot = std::shared_future<Result<checkout::VoidTarget>>;

// Runs `work` on the dialog's task pool; a refusal ends the opening as a failure.
void inBackground(const std::shared_ptr<voidDialog>& dialog, std::uint64_t generation, std::string name,
                  std::function<void()> work) {
  const VoidHost& host = dialog->host();
  Status started = telemetry::SafeGo(*host.tasks, host.logger, std::move(name), std::move(work));
  // When the pool refuses the task, the work never runs and could not report anything itself, so
  // the failure has to be shown from here.
  if (!started) dialog->Fail(generation, plainVoidError(started));
}

// A void request's outcome: a void already under way closes the dialog as a
// new one would; one sent but unanswered is not reported as done.
bool settled(const std::shared_ptr<voidDialog>& dialog, std::uint64_t generation, const Status& outcome) {
  // Must be tested before the general failure below, which would otherwise report an unanswered
  // void as a failed one. Returning false also keeps the caller's done callback from running.
  if (!outcome && Is(outcome.error(), checkout::ErrVoidUnconfirmed)) {
    dialog->Unconfirmed(generation);
    return false;
  }
  // ErrVoidInProgress is let through on purpose: it reaches Done and returns true, so the caller's
  // done callback runs for it as well.
  if (!outcome && !Is(outcome.error(), checkout::ErrVoidInProgress)) {
    dialog->Fail(generation, plainVoidError(outcome));
    return false;
  }
  dialog->Done(generation);
  return true;
}

// Runs on the preview task once the sale has loaded. It starts from the sale's own lines, adds one
// about being offline where that applies, and settles whether the dialog speaks of approval.
void showOrderPreview(voidDialog& dialog, std::uint64_t generation, const checkout::Module& module,
                      const checkout::VoidTarget& target) {
  std::vector<std::string> lines = checkout::VoidPreview(target.Currency, target);
  const std::shared_ptr<checkout::VoidManager> voids = module.Voids();
  // Without a void manager there is no policy to ask, so the lines are shown with no approval
  // notice. A confirm looks the manager up again and fails if it is still absent.
  if (!voids) {
    dialog.SetPreview(generation, std::move(lines), false);
    return;
  }
  const checkout::VoidPolicyResult policy = voids->EvaluatePolicy(Context::Background(), target);
  // A sale without an order ID is handled as offline even when the till has a connection.
  const bool offline = !module.IsOnline() || target.OrderID.empty();
  bool needsApproval = policy.NeedsApproval();
  // Offline, the policy's own approval answer is overridden both ways: a void that staff may do
  // themselves happens at once on the till, while any other becomes a request that waits for the
  // connection.
  if (offline && policy.Self) {
    lines.emplace_back("The till is offline: the sale is voided here and synced later.");
    needsApproval = false;
  } else if (offline) {
    lines.emplace_back("The till is offline: this is sent as a request when it is back online.");
    needsApproval = true;
  }
  dialog.SetPreview(generation, std::move(lines), needsApproval);
}

}  // namespace

// Opens the dialog at once and loads the sale in the background. The load feeds two readers: the
// preview, and a confirm that may come before the sale has arrived. The two meet in a promise that
// is filled exactly once, by the load task or, if that task cannot start, by the code at the end.
void openOrderVoidDialog(const std::shared_ptr<voidDialog>& dialog, std::shared_ptr<checkout::Module> module,
                         std::string orderNumber, VoidTargetLoader loader,
                         std::function<void(const checkout::VoidRecord&)> done) {
  auto ready = std::make_shared<std::promise<Result<checkout::VoidTarget>>>();
  // A shared future can be read more than once, so a second confirm after a failure still finds
  // the loaded sale.
  const SnapshotSlot slot = ready->get_future().share();
  const std::string title = orderNumber.empty() ? "Void sale" : "Void sale · Order " + orderNumber;
  const VoidLimits limits = dialog->host().limits;

  // The dialog keeps its confirm callback, so the callback holds the dialog
  // weakly: held strongly, the dialog, its screen's module and all they hold
  // would never be freed. The work it starts holds it until it has settled.
  auto onConfirm = [weak = std::weak_ptr(dialog), module, slot, limits, done = std::move(done)](std::string reason,
                                                                                                  std::string note) {
    const std::shared_ptr<voidDialog> dialog = weak.lock();
    if (!dialog) return;
    // Read when staff confirm rather than captured, because the callback is built before Open has
    // returned a number.
    const std::uint64_t generation = dialog->generation();
    // Copies everything it needs, including the strong dialog pointer, so the work stays valid
    // after the callback returns.
    inBackground(dialog, generation, "checkout.voidOrder", [=] {
      // A confirm before the sale has loaded waits for it.
      if (slot.wait_for(limits.snapshot) != std::future_status::ready) {
        dialog->Fail(generation, plainVoidError(ErrDeadlineExceeded));
        return;
      }
      const Result<checkout::VoidTarget>& target = slot.get();
      if (!target) {
        dialog->Fail(generation, plainVoidError(target.error()));
        return;
      }
      const std::shared_ptr<checkout::VoidManager> voids = module->Voids();
      if (!voids) {
        dialog->Fail(generation, std::string(kVoidsNotReady));
        return;
      }
      auto [ctx, cancel] = WithTimeout(Context::Background(), limits.request);
      checkout::VoidRequestOutcome outcome = voids->RequestOrderVoid(ctx, reason, note, *target);
      cancel();
      // settled runs first because it updates the dialog; done follows only for a settled void,
      // and only if the caller gave one.
      if (settled(dialog, generation, outcome.Outcome) && done) done(outcome.Record);
    });
  };
  // Has to come before the load starts, since the load's updates carry the generation returned
  // here.
  const std::uint64_t generation = dialog->Open(title, "Void sale", std::move(onConfirm));

  auto loadAndPreview = [dialog, module, loader = std::move(loader), ready, generation, limits] {
    auto [ctx, cancel] = WithTimeout(Context::Background(), limits.snapshot);
    Result<checkout::VoidTarget> target = loader(ctx);
    cancel();
    // Set before the result is checked, so a confirm already waiting wakes on a failed load too
    // and reports that error rather than running into its time limit.
    ready->set_value(target);
    if (!target) {
      // An empty preview is set even on failure, ahead of the error itself.
      dialog->SetPreview(generation, {}, false);
      dialog->Fail(generation, plainVoidError(target.error()));
      return;
    }
    showOrderPreview(*dialog, generation, *module, *target);
  };
  const VoidHost& host = dialog->host();
  Status started = telemetry::SafeGo(*host.tasks, host.logger, "checkout.voidPreview", loadAndPreview);
  if (!started) {
    // The load never ran, so the promise is still unset and may be filled here. Left unset, a
    // confirm would wait out the whole snapshot limit before failing.
    ready->set_value(std::unexpected(started.error()));
    dialog->SetPreview(generation, {}, false);
    dialog->Fail(generation, plainVoidError(started));
  }
}

// Unlike a sale, a tab is already at hand, so its preview is set straight away without a task. The
// tab passed in supplies only the label and total; the one cancelled is looked up again on
// confirm.
void openTabVoidDialog(const std::shared_ptr<voidDialog>& dialog, std::shared_ptr<checkout::Module> module,
                       TabResolver resolve, std::function<void(std::string)> done, const checkout::DraftTab& tab) {
  const std::string label = tab.Label.empty() ? "this order" : tab.Label;
  std::string currency;
  // Stays true when there is no module, no sign-in state or no signed-in user, so approval is
  // announced unless a manager role is known.
  bool needsApproval = true;
  if (const std::shared_ptr<auth::Module>& auth = module ? module->Auth() : nullptr) {
    if (const std::optional<auth::StoreInfo> store = auth->State()->Store()) currency = store->Currency;
    if (const std::optional<auth::UserInfo> user = auth->State()->User()) needsApproval = !isManagerRole(user->Role);
  }
  const std::string total = sale_texts::TabTotalText(module->Payable(tab.Snapshot), currency);
  const VoidLimits limits = dialog->host().limits;
  // Holds the dialog weakly, as the sale's does.
  auto onConfirm = [weak = std::weak_ptr(dialog), module, resolve = std::move(resolve), done = std::move(done),
                    limits](std::string reason, std::string note) {
    const std::shared_ptr<voidDialog> dialog = weak.lock();
    if (!dialog) return;
    const std::uint64_t generation = dialog->generation();
    // Resolved at confirm because the tab may have changed or closed while the dialog was open.
    // This happens before the background work starts, and the work then carries its own copy of
    // the tab.
    std::optional<checkout::DraftTab> target = resolve ? resolve() : std::nullopt;
    if (!target) {
      dialog->Fail(generation, "This tab is no longer open.");
      return;
    }
    inBackground(dialog, generation, "checkout.voidTab", [=, tab = std::move(*target)] {
      const std::shared_ptr<checkout::VoidManager> voids = module ? module->Voids() : nullptr;
      if (!voids) {
        dialog->Fail(generation, std::string(kVoidsNotReady));
        return;
      }
      auto [ctx, cancel] = WithTimeout(Context::Background(), limits.request);
      checkout::VoidRequestOutcome outcome = voids->RequestTabVoid(ctx, reason, note, tab);
      cancel();
      // Passes on the notice's title, for example "Cancel pending approval · Tab 7", so the
      // caller's message agrees with the notice card.
      if (settled(dialog, generation, outcome.Outcome) && done) done(describeVoid(outcome.Record).title);
    });
  };
  const std::uint64_t generation = dialog->Open("Cancel tab · " + label, "Cancel tab", std::move(onConfirm));
  dialog->SetPreview(generation,
                     {"This will cancel " + label + " (" + total + ").",
                      "The kitchen gets a CANCELLED ticket once it is done."},
                     needsApproval);
}

}  // namespace qb::register_panel
