// The payment wizard's customer and payment steps in the screens gallery.
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/ui/panels/payment/testing/payment_wizard_probe.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/shell/window/testing/support.h"
#include "tests/screens/offline_link.h"
#include "tests/screens/screen_stage.h"

namespace qb::screens {

namespace {

using View = WizardScene::View;

// Scenes of the customer step. Each view here has its own case in StageView.
constexpr WizardScene kWizardScenes[] = {
    {"wizard-customer-empty", View::kEmpty},         {"wizard-customer-searching", View::kSearching},
    {"wizard-customer-results", View::kResults},     {"wizard-customer-no-result", View::kNoResult},
    {"wizard-customer-selected", View::kSelected},   {"wizard-create-error", View::kCreateError},
};

// Scenes of the payment step. The third field marks a scene as offline, which makes NewWizard
// build the register with an offline link; the view alone does not do that.
constexpr WizardScene kWizardPaymentScenes[] = {
    {"wizard-pay-one-method", View::kPayOneMethod},
    {"wizard-pay-methods", View::kPayMethods},
    {"wizard-pay-partial", View::kPayPartial},
    {"wizard-pay-full", View::kPayFull},
    {"wizard-pay-coupon", View::kCouponApplied},
    {"wizard-pay-coupon-error", View::kCouponError},
    {"wizard-pay-coupon-checking", View::kCouponChecking},
    {"wizard-pay-credit-partial", View::kCreditPartial},
    {"wizard-pay-credit-full", View::kCreditFull},
    {"wizard-pay-no-methods", View::kNoMethods},
    {"wizard-pay-offline", View::kOffline, true},
    {"wizard-pay-offline-queued", View::kOfflineQueued, true},
    {"wizard-pay-channels", View::kChannelPicker},
    {"wizard-pay-message", View::kPayMessage},
    {"wizard-pay-messages", View::kPayMessages},
    {"wizard-pay-placing", View::kPlacing},
};

// Credit is given as text, and text that does not parse becomes a default Decimal instead of
// failing the scene.
checkout::CustomerResult Row(std::string id, std::string name, std::string phone, const char* credit) {
  return {.ID = std::move(id), .Name = std::move(name), .Phone = std::move(phone),
          .StoreCredit = decimal::Decimal::Parse(credit).value_or(decimal::Decimal())};
}

// An active method whose type is active too and shares its ID.
checkout::PaymentMethod Method(std::int64_t id, std::string name, std::string code) {
  return {.ID = id, .Name = std::move(name), .IsActive = true, .Type = {.ID = id, .Code = std::move(code), .IsActive = true}};
}

// The payment step as the cashier left it in the scene's view.
payment_panel::PaymentWizardProbe::PaymentView PaymentView(View view) {
  // The starting point for every payment view: four methods and three channels. The cases below
  // change only what their scene needs, so an edit here shows in most of the payment pictures.
  payment_panel::PaymentWizardProbe::PaymentView staged{
      .methods = {Method(1, "Cash", "cash"), Method(2, "Store credit", "store_credit"), Method(3, "Card", "card"),
                  Method(4, "Bank Transfer", "bank_transfer")},
      .channels = {{.ID = "1", .Name = "In Store", .Code = "in_store"},
                   {.ID = "5", .Name = "Pickup", .Code = "pickup", .IsActive = true},
                   {.ID = "6", .Name = "Delivery", .Code = "delivery", .IsActive = true}}};
  switch (view) {
    case View::kPayOneMethod:
      staged.methods = {Method(1, "Cash", "cash")};
      // Keeps just the first channel, In Store, so there is a single choice of channel as well as
      // of method.
      staged.channels.resize(1);
      break;
    case View::kPayPartial:
      // The cart holds one item priced 3500, so 2000 leaves 1500 to pay.
      staged.amounts = {"2,000"};
      break;
    case View::kPayFull:
      // 2000 and 1500 add up to the item's 3500 exactly.
      staged.amounts = {"2000", "1500"};
      break;
    case View::kCouponError:
      // A refused code and one still being checked are part of the staged step; an accepted coupon
      // is set on the cart in StageView.
      staged.couponCode = "OLD10";
      staged.couponError = "Coupon expired";
      break;
    case View::kCouponChecking:
      staged.couponCode = "SAVE500";
      staged.couponBusy = true;
      break;
    case View::kCreditPartial:
    case View::kCreditFull:
      // Both views differ only in the balance: 5000 is more than the 3500 due, while 1000 leaves
      // 2500 for another method.
      staged.customer = Row("c3", "Bola Ade", "+234 803 123 4567", view == View::kCreditFull ? "5000" : "1000");
      staged.storeCredit = true;
      break;
    case View::kNoMethods:
      staged.methods.clear();
      break;
    case View::kOfflineQueued:
      staged.offlineQueued = 3;
      break;
    case View::kChannelPicker:
      staged.pickerOpen = true;
      break;
    case View::kPayMessage:
      staged.amounts = {"2,000"};
      // The amount in this message is worked out by hand, 3500 less 2000. Change it together with
      // the item's price in NewWizard or the amount above.
      staged.payErrors = {"Remaining: ₦1,500.00 — allocate full amount"};
      break;
    case View::kPayMessages:
      // The amounts cover the price in full, so these errors are about the items and not about
      // money left to allocate.
      staged.amounts = {"2000", "1500"};
      staged.payErrors = {"Suya is out of stock", "Chapman price changed"};
      break;
    case View::kPlacing:
      staged.amounts = {"2000", "1500"};
      staged.placing = true;
      break;
    // kPayMethods, kCouponApplied and kOffline use the starting point unchanged.
    default:
      break;
  }
  return staged;
}

// Puts the started wizard into the view. Customer views go through the search or the create form;
// the rest fall to the default case, which stages the payment step from PaymentView.
void StageView(payment_panel::PaymentWizard& wizard, checkout::Cart& cart, View view) {
  using Probe = payment_panel::PaymentWizardProbe;
  switch (view) {
    case View::kEmpty:
      break;
    case View::kSearching:
      Probe::StageSearch(wizard, "Ada", {.loading = true});
      break;
    case View::kResults:
      // The second customer has no phone and no credit, so the picture shows a sparse row next to
      // a full one.
      Probe::StageSearch(wizard, "Ad",
                         {.searchDone = true,
                          .results = {Row("c1", "Ada Obi", "+234 801 234 5678", "12.5"),
                                      Row("c2", "Adamu Bello", "", "0.00")}});
      break;
    case View::kNoResult:
      // A finished search without results: searchDone is what tells it from a search not yet made.
      Probe::StageSearch(wizard, "Zainab", {.searchDone = true});
      break;
    case View::kSelected:
      Probe::StageSearch(wizard, "", {.selected = Row("c3", "Bola Ade", "+234 803 123 4567", "0")});
      break;
    case View::kCreateError:
      Probe::StageCreateForm(wizard, "+234 803", "create customer: a customer with this phone number exists");
      break;
    case View::kCouponApplied:
      // The discount is in the cart and not in PaymentView, so it needs a case of its own before
      // the common staging.
      cart.SetCoupon(checkout::AppliedCoupon{
          .Code = "SAVE500", .DealID = "d9", .DealName = "Lunch deal", .DiscountAmount = decimal::Decimal(500)});
      Probe::StagePayment(wizard, PaymentView(view));
      break;
    default:
      Probe::StagePayment(wizard, PaymentView(view));
      // The selected channel is set on the wizard directly, after StagePayment, as it is not among
      // the fields PaymentView fills.
      if (view == View::kChannelPicker) Probe::SelectedChannel(wizard) = 1;
      // A submission has begun: the check-in QR went with it.
      if (view == View::kPayMessage || view == View::kPayMessages || view == View::kPlacing) {
        Probe::SkipCustomerQR(wizard) = true;
      }
      break;
  }
}

}  // namespace

std::span<const WizardScene> WizardScenes() { return kWizardScenes; }
std::span<const WizardScene> WizardPaymentScenes() { return kWizardPaymentScenes; }

// Opens a stage with the register panel on it and its wizard already in the scene's view. A stage
// that fails to open is returned as it is, with its error.
Result<std::unique_ptr<ScreenStage>> ScreenStage::NewWizard(const WizardScene& scene, const StageLook& look) {
  auto stage = Open({1280, 900}, look);
  if (!stage) return stage;
  auto& s = **stage;
  // The opening's prefetch is held and never runs: the step is staged.
  auto panel = s.buildRegister(std::make_unique<shell::testing::HeldTasks>(),
                               scene.offline ? OfflineLink(s.dir_, s.clock_) : nullptr);
  // The staged amounts, credits and the remaining sum are all chosen against this price of 3500.
  s.checkout_->Cart()->AddItem({.PublicID = "d1", .Name = "Jollof Rice", .Price = "3500", .Currency = "NGN"});
  payment_panel::PaymentWizard& wizard = payment_panel::PaymentWizardProbe::Of(*panel);
  // The wizard is started with the item already in the cart, and staged only after that, so the
  // scene's state is laid over a started wizard.
  wizard.Start();
  StageView(wizard, *s.checkout_->Cart(), scene.view);
  // The panel is moved into the app here, so everything that reaches the wizard through panel has
  // to come before this line.
  s.app_->RegisterPanel(std::move(panel));
  return stage;
}

}  // namespace qb::screens
