// The wizard's switchboard: every control of every step, polled once a
// frame in a fixed order; the choices that move the wizard end the frame's
// input.
#include <algorithm>
#include <utility>

#include "internal/ui/panels/checkout/payment_wizard.h"

namespace qb::checkout_panel {

// The staged flag is read and cleared in one step under the lock, so one request moves the wizard
// once; the move itself runs after the lock is released.
void PaymentWizard::handleEvents(toolkit::Context& ctx) {
  bool advance = false;
  {
    std::lock_guard lock(shared_->mu);
    advance = std::exchange(shared_->pendingAdvanceToPayment, false);
  }
  if (advance) {
    showCreateForm_ = false;
    advanceToPayment();
  }
  handleCustomerEvents(ctx);
}

void PaymentWizard::handleCustomerEvents(toolkit::Context& ctx) {
  // Any editor event drops the chosen customer before the new search starts, so a choice does not
  // outlive the text it was made from.
  if (!customerField_.Editor.Events(ctx).empty()) {
    {
      std::lock_guard lock(shared_->mu);
      shared_->selectedCustomer.reset();
    }
    triggerCustomerSearch(customerField_.Text());
  }

  std::vector<checkout::CustomerResult> results;
  std::vector<std::shared_ptr<toolkit::Clickable>> buttons;
  {
    // Copies let the clicks run without the lock, and the shared pointers keep these buttons alive
    // if the shared list is replaced meanwhile.
    std::lock_guard lock(shared_->mu);
    results = shared_->customerResults;
    buttons = shared_->customerBtns;
  }
  // The shorter list sets the bound: with 3 results and 2 buttons, only rows 0 and 1 are polled.
  for (std::size_t i = 0; i < std::min(results.size(), buttons.size()); ++i) {
    if (!buttons[i]->Clicked(ctx)) continue;
    withoutCustomerQR([&] { chooseCustomer(results[i]); });
    return;
  }
  if (anonBtn_.Clicked(ctx)) {
    withoutCustomerQR([&] { chooseAnonymous(); });
    return;
  }
  if (changeCustomerBtn_.Clicked(ctx)) {
    restartCustomerQR([&] { changeCustomer(); });
    return;
  }
  if (customerBackBtn_.Clicked(ctx)) {
    if (showCreateForm_) {
      showCreateForm_ = false;
      std::lock_guard lock(shared_->mu);
      shared_->createError.clear();
    } else {
      Cancel();
    }
  }
  if (showCreateBtn_.Clicked(ctx)) {
    withoutCustomerQR([&] { openCreateForm(); });
    return;
  }
  if (createSubmitBtn_.Clicked(ctx)) {
    bool creating = false;
    {
      std::lock_guard lock(shared_->mu);
      creating = shared_->createLoading;
    }
    // A click during a running creation is used up here without a second submit.
    if (!creating) pressCreate();
  }
}

}  // namespace qb::checkout_panel
