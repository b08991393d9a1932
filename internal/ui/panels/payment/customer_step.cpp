// The customer step's operations: the paused search, the choices, and the
// create form's press with its task.
#include <chrono>

#include "internal/base/text.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/ui/panels/payment/payment_wizard.h"
#include "internal/ui/panels/payment/wizard_parts.h"
#include "internal/ui/panels/screen_kit/lookup_widgets.h"

namespace qb::payment_panel {

namespace {

// Each call of triggerCustomerSearch restarts this wait, so calls at 0, 100 and 200 ms lead to one
// search, at 500 ms.
constexpr clock::Duration kSearchPause = std::chrono::milliseconds(300);

// The cart gets identity and contact only; the store credit stays with the row kept in
// `selectedCustomer`.
checkout::Customer CartCustomer(const checkout::CustomerResult& row) {
  return {.ID = row.ID, .Name = row.Name, .Phone = row.Phone};
}

// A result set and as many fresh buttons; `mu` held.
void InstallResults(WizardShared& shared, std::vector<checkout::CustomerResult> rows) {
  // Rows and buttons are replaced under one lock, so button i belongs to row i. The buttons are
  // new each time, so a hover or press on an old row doesn't pass to the one that takes its place.
  shared.customerResults = std::move(rows);
  shared.customerBtns.clear();
  for (std::size_t i = 0; i < shared.customerResults.size(); ++i) {
    shared.customerBtns.push_back(std::make_shared<toolkit::Clickable>());
  }
}

}  // namespace

// Copies the state under the lock so that drawing needn't hold it. The buttons are shared
// pointers: one drawn in this frame stays alive even if a search replaces the list meanwhile.
PaymentWizard::CustomerStepSnapshot PaymentWizard::snapshotCustomerStep() {
  std::lock_guard lock(shared_->mu);
  return {.loading = shared_->customerLoading,
          .searchDone = shared_->searchDone,
          .results = shared_->customerResults,
          .buttons = shared_->customerBtns,
          .selected = shared_->selectedCustomer};
}

PaymentWizard::CreateStateSnapshot PaymentWizard::snapshotCreateState() {
  std::lock_guard lock(shared_->mu);
  return {.loading = shared_->createLoading, .error = shared_->createError};
}

std::optional<checkout::CustomerResult> PaymentWizard::snapshotSelectedCustomer() {
  std::lock_guard lock(shared_->mu);
  return shared_->selectedCustomer;
}

// Stopping the timer isn't enough, as a search may already be running. Raising the generation
// makes that search fail its next check and drop what it found.
void PaymentWizard::cancelPendingSearch() {
  searchTimer_.Stop();
  ++shared_->searchGen;
}

void PaymentWizard::triggerCustomerSearch(const std::string& text) {
  searchTimer_.Stop();
  // The number is taken for blank text too, so emptying the field also discards a running search.
  const std::uint64_t generation = ++shared_->searchGen;
  std::string query(TrimSpace(text));
  if (query.empty()) {
    {
      std::lock_guard lock(shared_->mu);
      InstallResults(*shared_, {});
      shared_->customerLoading = shared_->searchDone = false;
    }
    invalidate();
    return;
  }
  // The destructor waits for this callback, so `this` outlives it.
  searchTimer_ = clock_.AfterFunc(kSearchPause, [this, query = std::move(query), generation] {
    // The task keeps the shared state alive by itself and doesn't use `this`; the window is only
    // referenced and must outlive it.
    auto search = [shared = shared_, customers = module_->Customers(), logger = logger_, &window = window_, query,
                   generation] {
      {
        std::lock_guard lock(shared->mu);
        if (shared->searchGen != generation) return;  // a newer search or a cancellation came in
        shared->customerLoading = true;
      }
      window.RequestRedraw();
      Result<std::vector<checkout::CustomerResult>> found =
          customers ? customers->Search(qb::Context::Background(), query) : Fail("customers are not ready");
      {
        std::lock_guard lock(shared->mu);
        // The lock was free during the request. If the number has moved on, the loading flag
        // belongs to the newer search and is left alone.
        if (shared->searchGen != generation) return;
        shared->customerLoading = false;
        shared->searchDone = true;
        // A failed search ends as a finished one without rows; its error goes to the log.
        InstallResults(*shared, found ? std::move(*found) : std::vector<checkout::CustomerResult>{});
      }
      if (!found) logger.Error("customer search failed", {{"error", found.error()}});
      window.RequestRedraw();
    };
    // Without this, a search that throws would leave the step on "Searching...".
    spawn("doCustomerSearch", std::move(search), [shared = shared_](const std::string&) {
      shared->customerLoading = false;
      shared->searchDone = true;
      InstallResults(*shared, {});
    });
  });
}

// Sets the customer in two places that must agree: the wizard's selection, which keeps the full
// row, and the register's cart.
void PaymentWizard::chooseCustomer(const checkout::CustomerResult& row) {
  cancelPendingSearch();
  {
    std::lock_guard lock(shared_->mu);
    shared_->selectedCustomer = row;
  }
  module_->Cart()->SetCustomer(CartCustomer(row));
  advanceToPayment();
}

void PaymentWizard::chooseAnonymous() {
  cancelPendingSearch();
  {
    std::lock_guard lock(shared_->mu);
    shared_->selectedCustomer.reset();
  }
  module_->Cart()->SetCustomer(std::nullopt);
  advanceToPayment();
}

void PaymentWizard::changeCustomer() {
  cancelPendingSearch();
  customerField_.Editor.SetText("");
  {
    std::lock_guard lock(shared_->mu);
    shared_->selectedCustomer.reset();
    InstallResults(*shared_, {});
    // A cancelled search returns before it lowers its own flag, so the flag is lowered here.
    shared_->customerLoading = shared_->searchDone = false;
  }
  module_->Cart()->SetCustomer(std::nullopt);
  invalidate();
}

void PaymentWizard::openCreateForm() {
  cancelPendingSearch();
  showCreateForm_ = true;
  {
    std::lock_guard lock(shared_->mu);
    shared_->createError.clear();
    shared_->customerLoading = false;
  }
  // The search text becomes the first value of the phone field, so a number searched in vain
  // needn't be typed again.
  createPhoneField_.Editor.SetText(screen_kit::TrimmedSearch(customerField_));
  createFirstField_.Editor.SetText("");
  createLastField_.Editor.SetText("");
  invalidate();
}

void PaymentWizard::pressCreate() {
  const std::string phone = screen_kit::TrimmedSearch(createPhoneField_);
  if (phone.empty()) {
    {
      std::lock_guard lock(shared_->mu);
      shared_->createError = "Phone number is required";
    }
    invalidate();
    return;
  }
  cancelPendingSearch();
  {
    std::lock_guard lock(shared_->mu);
    shared_->createLoading = true;
    shared_->createError.clear();
  }
  invalidate();
  // The fields are read at the press; edits made while the request runs don't reach it.
  auto create = [shared = shared_, customers = module_->Customers(), cart = module_->Cart(), logger = logger_,
                 &window = window_, phone, first = screen_kit::TrimmedSearch(createFirstField_),
                 last = screen_kit::TrimmedSearch(createLastField_)] {
    Result<checkout::CustomerResult> created =
        customers ? customers->CreateCustomer(qb::Context::Background(), phone, first, last)
                  : Fail("customers are not ready");
    if (!created) {
      {
        std::lock_guard lock(shared->mu);
        shared->createLoading = false;
        shared->createError = created.error().Message();
      }
      logger.Error("create customer failed", {{"error", created.error()}});
      window.RequestRedraw();
      return;
    }
    // The cart has the customer before the flag below asks the wizard to move to the payment step.
    cart->SetCustomer(CartCustomer(*created));
    {
      std::lock_guard lock(shared->mu);
      shared->createLoading = false;
      shared->createError.clear();
      shared->selectedCustomer = *created;
      shared->pendingAdvanceToPayment = true;
    }
    window.RequestRedraw();
  };
  spawn("doCreateCustomer", std::move(create), [shared = shared_](const std::string&) {
    shared->createLoading = false;
    shared->createError = kTaskFailedText;
  });
}

}  // namespace qb::payment_panel
