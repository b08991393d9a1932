// The payment wizard's scan checkout screen in the screens gallery: the
// session staged as the backend last answered it, on a sale of 3,500.
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/ui/panels/payment/testing/app_payment_probe.h"
#include "internal/ui/panels/payment/testing/payment_wizard_probe.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/shell/window/testing/support.h"
#include "tests/screens/offline_link.h"
#include "tests/screens/screen_stage.h"

namespace qb::screens {

namespace {

using View = ScanScene::View;

// The gallery test finds its shots by these names, and the view alone decides what StageScan sets
// up. The catalogue keeps references to the rows, so the table needs its static storage.
constexpr ScanScene kScanScenes[] = {
    {"scan-minting", View::kMinting},
    {"scan-open", View::kOpen},
    {"scan-open-rewards", View::kOpenLookup},
    {"scan-attached", View::kAttached},
    {"scan-cash-method", View::kMethodChosen},
    {"scan-cash-recorded", View::kCollectionRecorded},
    {"scan-authorizing", View::kAuthorizing},
    {"scan-reversing-refund", View::kReversingRefund},
    {"scan-voided", View::kVoided},
    {"scan-offline", View::kOffline},
};

// One id serves both the method and its type. Instant confirmation is set for each method staged
// here.
checkout::PaymentMethod ScanMethod(std::int64_t id, std::string name, std::string code) {
  return {.IsInstantConfirmation = true, .ID = id, .Name = std::move(name), .IsActive = true,
          .Type = {.ID = id, .Code = std::move(code), .IsActive = true}};
}

// The session of the scene's view, as the backend would send it.
checkout::PosPaySession ScanSession(View view) {
  // Amounts are in minor units, so 350000 is the sale of 3,500. The parts add up to it: 50000
  // rewards, 100000 app credit and 200000 left for the till. Keep that sum when changing one of
  // them.
  checkout::PosPaySession session{.ID = "3f2b8c1e-6a4d-4c2b-9e1f-0a1b2c3d4e5f",
                                  .StoreID = "42",
                                  .Status = "cash_handoff",
                                  .Revision = 3,
                                  .Currency = "NGN",
                                  .AmountMinor = 350000,
                                  .RewardsMinor = 50000,
                                  .AppCreditMinor = 100000,
                                  .RemainderMinor = 200000,
                                  .CustomerName = "Bola Ade",
                                  .TillURL = "https://pay.quarn.test/t/K7Q2",
                                  .ShortCode = "K7Q2"};
  switch (view) {
    case View::kOpen:
    case View::kOpenLookup:
      session.Status = "open";
      // Nobody has checked in yet, so nothing is taken off and the remainder is the whole 350000.
      session.RewardsMinor = session.AppCreditMinor = 0;
      session.RemainderMinor = session.AmountMinor;
      session.CustomerName.reset();
      break;
    case View::kAttached:
      session.Status = "attached";
      session.CustomerName.reset();
      break;
    case View::kAuthorizing:
      session.Status = "authorizing";
      break;
    case View::kReversingRefund:
      session.Status = "reversing";
      // The refund of 120000, that is 1,200, is still pending, which gives this scene a row that
      // the voided one lacks.
      session.TillRefunds = {{.PaymentID = "91", .AmountMinor = 120000, .Status = "pending"}};
      break;
    case View::kVoided:
      session.Status = "voided";
      break;
    // The chosen method, the recorded collection and the offline view keep the cash handoff set
    // above.
    default:
      break;
  }
  return session;
}

// Puts the wizard on the scan step and then lays the view's state over it through the probes. The
// cart has to hold the sale already, as its snapshot goes into the staged payment.
void StageScan(payment_panel::PaymentWizard& wizard, checkout::Cart& cart, View view, clock::SteadyTime now) {
  using Wizard = payment_panel::PaymentWizardProbe;
  using Scan = payment_panel::AppPaymentProbe;
  // The ids matter: the cash views below choose method 1, which is Cash here.
  Wizard::Methods(wizard) = {ScanMethod(1, "Cash", "cash"), ScanMethod(3, "Card", "card"),
                             ScanMethod(4, "Bank Transfer", "bank_transfer")};
  payment_panel::AppPayment& scan = Wizard::StageAppPay(wizard, {.ActorID = "7",
                                                                 .StoreID = "42",
                                                                 .MintKey = "5d1c9a70-2f4e-4b8a-9c3d-7e6f5a4b3c2d",
                                                                 .ChannelID = "1",
                                                                 .Snapshot = cart.Snapshot()});
  scan.hidden = false;
  Wizard::ShowScanStep(wizard);
  // While the mint runs there is no session yet, so the scene is only a busy payment and leaves
  // before one is staged.
  if (view == View::kMinting) {
    Scan::Busy(scan) = true;
    return;
  }
  Scan::StageSession(scan, ScanSession(view), now);
  switch (view) {
    case View::kOpenLookup:
      Scan::Phone(scan).Editor.SetText("+234 803 123 4567");
      // Taken from the field after its text is set, so that the remembered number and the shown
      // one agree. The lookup then offers 500 out of a balance of 2,500.
      Scan::PhoneValue(scan) = Scan::Phone(scan).Text();
      Scan::StagedLookup(scan) = checkout::PosPayLookup{
          .CustomerName = "Bola Ade", .RewardsBalanceMinor = 250000, .RewardsOfferMinor = 50000};
      break;
    case View::kMethodChosen:
      Scan::Method(scan) = 1;
      Scan::Amount(scan).Editor.SetText("2,000");
      break;
    case View::kCollectionRecorded:
      Scan::Method(scan) = 1;
      Scan::Amount(scan).Editor.SetText("2000");
      // The recorded collection repeats what the fields show: method 1, and the typed 2000 as
      // 200000 minor units, which is also the session's remainder. Changing one means changing the
      // others.
      Scan::Record(scan)->CollectionKey = "0b7e4c2a-9d13-4f6e-8a5b-1c2d3e4f5a6b";
      Scan::Record(scan)->CollectionMethod = 1;
      Scan::Record(scan)->CollectionAmount = 200000;
      scan.err = "Could not confirm checkout. Reconnect and retry the same request.";
      break;
    default:
      break;
  }
}

}  // namespace

std::span<const ScanScene> ScanScenes() { return kScanScenes; }

// Builds the register on held tasks, puts the sale in the cart, starts the wizard and only then
// stages the scene over what Start left. The panel joins the window last, once its state is
// complete.
Result<std::unique_ptr<ScreenStage>> ScreenStage::NewScan(const ScanScene& scene, const StageLook& look) {
  auto stage = Open({1280, 900}, look);
  if (!stage) return stage;
  auto& s = **stage;
  // Nothing the wizard starts ever runs: the session is staged.
  auto panel = s.buildRegister(std::make_unique<shell::testing::HeldTasks>(),
                               scene.view == View::kOffline ? OfflineLink(s.dir_, s.clock_) : nullptr);
  // The price of 3500 matches the session's 350000 minor units. The item has to be in the cart
  // before the wizard starts and before StageScan takes the snapshot.
  s.checkout_->Cart()->AddItem({.PublicID = "d1", .Name = "Jollof Rice", .Price = "3500", .Currency = "NGN"});
  payment_panel::PaymentWizard& wizard = payment_panel::PaymentWizardProbe::Of(*panel);
  wizard.Start();
  StageScan(wizard, *s.checkout_->Cart(), scene.view, s.clock_.SteadyNow());
  s.app_->RegisterPanel(std::move(panel));
  return stage;
}

}  // namespace qb::screens
