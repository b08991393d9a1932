// The payment wizard's customer step in the screens gallery.
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/ui/panels/checkout/checkout_panel.h"
#include "internal/ui/panels/checkout/testing/payment_wizard_probe.h"
#include "internal/ui/shell/testing/support.h"
#include "tests/screens/screen_stage.h"

namespace qb::screens {

namespace {

using View = WizardScene::View;

constexpr WizardScene kWizardScenes[] = {
    {"wizard-customer-empty", View::kEmpty},         {"wizard-customer-searching", View::kSearching},
    {"wizard-customer-results", View::kResults},     {"wizard-customer-no-result", View::kNoResult},
    {"wizard-customer-selected", View::kSelected},   {"wizard-create-error", View::kCreateError},
};

checkout::CustomerResult Row(std::string id, std::string name, std::string phone, const char* credit) {
  return {.ID = std::move(id), .Name = std::move(name), .Phone = std::move(phone),
          .StoreCredit = decimal::Decimal::Parse(credit).value_or(decimal::Decimal())};
}

void StageView(checkout_panel::PaymentWizard& wizard, View view) {
  using Probe = checkout_panel::PaymentWizardProbe;
  switch (view) {
    case View::kEmpty:
      break;
    case View::kSearching:
      Probe::StageSearch(wizard, "Ada", {.loading = true});
      break;
    case View::kResults:
      Probe::StageSearch(wizard, "Ad",
                         {.searchDone = true,
                          .results = {Row("c1", "Ada Obi", "+234 801 234 5678", "12.5"),
                                      Row("c2", "Adamu Bello", "", "0.00")}});
      break;
    case View::kNoResult:
      Probe::StageSearch(wizard, "Zainab", {.searchDone = true});
      break;
    case View::kSelected:
      Probe::StageSearch(wizard, "", {.selected = Row("c3", "Bola Ade", "+234 803 123 4567", "0")});
      break;
    case View::kCreateError:
      Probe::StageCreateForm(wizard, "+234 803", "create customer: a customer with this phone number exists");
      break;
  }
}

}  // namespace

std::span<const WizardScene> WizardScenes() { return kWizardScenes; }

Result<std::unique_ptr<ScreenStage>> ScreenStage::NewWizard(const WizardScene& scene, float density) {
  auto stage = Open({1280, 900}, density);
  if (!stage) return stage;
  auto& s = **stage;
  // The opening's prefetch is held and never runs: the step is staged.
  auto panel = s.buildRegister(std::make_unique<shell::testing::HeldTasks>());
  s.checkout_->Cart()->AddItem({.PublicID = "d1", .Name = "Jollof Rice", .Price = "3500", .Currency = "NGN"});
  checkout_panel::PaymentWizard& wizard = checkout_panel::PaymentWizardProbe::Of(*panel);
  wizard.Start();
  StageView(wizard, scene.view);
  s.app_->RegisterPanel(std::move(panel));
  return stage;
}

}  // namespace qb::screens
