/*
 * Draws one customer check-in QR scene by putting a PaymentWizard straight into the wanted state
 * through its probes, without running a checkout. BrandedEngine supplies the signed-in store that
 * decides the brand, StageSession fills in the session, and ShootCheckInQR picks the matching
 * layout and draws it twice, keeping the second frame. Engine, wizard and held tasks live for one
 * shot; the stage belongs to the caller, and its clock times the fades and polls.
 */
#include "tests/screens/check_in_qr_scenes.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "internal/config/file_provider.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/checkout/module.h"
#include "internal/platform/key_store.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/panels/payment/testing/app_payment_probe.h"
#include "internal/ui/panels/payment/testing/payment_wizard_probe.h"
#include "internal/ui/shell/theme/theme.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/window/window.h"
#include "tests/screens/screen_stage.h"

namespace qb::screens {
namespace {

using namespace std::chrono_literals;
using Kind = CheckInQRScene::Kind;
using Scan = payment_panel::AppPaymentProbe;
using Wizard = payment_panel::PaymentWizardProbe;

constexpr const char* kQuarnHost = "pay.quarn.example";
constexpr const char* kPartnerHost = "pay.vokari.example";
constexpr const char* kPartnerOrg = "org-vokari";

// Waiting, revealing and ready appear once for each brand, the other kinds for the product's brand
// alone.
constexpr CheckInQRScene kCheckInQRScenes[] = {
    {"checkin-qr-waiting", Kind::kWaiting},
    {"checkin-qr-revealing", Kind::kRevealing},
    {"checkin-qr-ready", Kind::kReady},
    {"checkin-qr-waiting-partner", Kind::kWaiting, true},
    {"checkin-qr-revealing-partner", Kind::kRevealing, true},
    {"checkin-qr-ready-partner", Kind::kReady, true},
    {"checkin-qr-discovery", Kind::kDiscovery},
    {"checkin-qr-recognised", Kind::kRecognised},
    {"checkin-qr-closing", Kind::kClosing},
    {"checkin-qr-unavailable", Kind::kUnavailable},
    {"checkin-checkout-saved", Kind::kSaved},
};

// The checkout engine of a signed-in cashier at a store of the product's
// organisation or of the partner's, with both storefronts configured; it
// never starts, so it stores nothing.
std::shared_ptr<checkout::Module> BrandedEngine(ScreenStage& stage, bool partner) {
  auto staff = auth::NewAuthState();
  // User "7" and store "42" are the ids that Record and the staged session carry, so the checkout
  // belongs to this cashier and store. The organisation id is the one thing that differs between
  // the brands.
  staff->SetSession("session-1", auth::UserInfo{.ID = "7", .FirstName = "Ada"},
                    auth::StoreInfo{.ID = "42", .Name = "Main", .Currency = "NGN",
                                    .OrganizationID = partner ? kPartnerOrg : "org-quarn"});
  auto signIn = auth::NewModule(
      staff, {.Keys = platform::NewFileKeyStore(std::filesystem::temp_directory_path() / "qb-checkin-qr-keys"),
              .Profile = [] { return std::string(); }});
  // The clock pointer is built on an empty shared_ptr, so it points at the stage's clock without
  // owning it. The stage must outlive the engine.
  auto engine = checkout::NewModule(signIn, nullptr,
                                    {.Clock = std::shared_ptr<clock::Clock>(std::shared_ptr<void>(), &stage.Clock())});
  // The keys carry the "checkout." prefix because Sub narrows the provider to that section before
  // the engine gets it.
  auto settings = config::NewProvider({{"checkout.partner_org_id", kPartnerOrg},
                                       {"checkout.storefront_host", kQuarnHost},
                                       {"checkout.partner_storefront_host", kPartnerHost}},
                                      "")
                      ->Sub("checkout");
  (void)engine->Init(Context::Background(), {.Store = stage.Database(), .Config = settings});
  return engine;
}

checkout::PosPayRecovery Record() {
  return {.ActorID = "7", .StoreID = "42", .MintKey = "mint-1", .SessionID = "s-1", .ChannelID = "1"};
}

// The scan checkout as the scene shows it.
void StageSession(payment_panel::PaymentWizard& wizard, const CheckInQRScene& scene, const std::string& host,
                  clock::SteadyTime now) {
  payment_panel::AppPayment& scan = Wizard::StageAppPay(wizard, Record());
  // The remainder equals the amount, so nothing is paid yet: 350000 minor units are 3,500.00 in
  // the store's NGN.
  checkout::PosPaySession session{.ID = "s-1", .StoreID = "42", .Status = "open", .Revision = 1, .AmountMinor = 350000,
                                  .RemainderMinor = 350000, .TillURL = "https://" + host + "/t/8f3k2q",
                                  .ShortCode = "K7Q2"};
  // Waiting, unavailable and saved fall to the default and keep the open session with no code
  // encoded. Discovery never comes here, as the caller stages no session for it.
  switch (scene.kind) {
    case Kind::kRevealing:
    case Kind::kReady:
      Scan::EncodeQR(scan, session.TillURL);
      // A third of the way into the fade, or past it.
      if (scene.kind == Kind::kRevealing) Scan::QRReveal(scan).Step(now - 40ms, 1, 160ms);
      if (scene.kind == Kind::kReady) Scan::QRReveal(scan).Reset(1);
      break;
    case Kind::kRecognised:
      session.Status = "attached";
      session.CustomerName = "Bola Ade";
      session.RewardsBalanceMinor = 250000;
      break;
    case Kind::kClosing:
      // The handler does nothing; having one set is all that tells this staged state from the
      // waiting one.
      Scan::OnCancelled(scan) = [] {};
      break;
    default:
      break;
  }
  // The session is stored after the switch so that the recognised customer's fields are included.
  Scan::Session(scan) = session;
  // A poll counted as just done keeps another from falling due while the scene is drawn; the
  // unavailable scene later overrides this.
  Scan::LastPoll(scan) = now;
}

}  // namespace

std::span<const CheckInQRScene> CheckInQRScenes() { return kCheckInQRScenes; }

Result<print::Image> ShootCheckInQR(ScreenStage& stage, const CheckInQRScene& scene, bool dark) {
  // Declared ahead of the wizard, which holds a pointer to it, and so destroyed after it. Nothing
  // here runs the held tasks, so background work cannot change the scene.
  shell::testing::HeldTasks tasks;
  auto engine = BrandedEngine(stage, scene.partner);
  payment_panel::PaymentWizard wizard(engine, {.window = &stage.Host(), .tasks = &tasks, .clock = &stage.Clock()},
                                      logging::Discard());
  const std::string host = scene.partner ? kPartnerHost : kQuarnHost;
  if (scene.kind == Kind::kDiscovery) {
    Wizard::SetQRDataReady(wizard);
  } else {
    StageSession(wizard, scene, host, stage.Clock().SteadyNow());
  }
  shell::QuarnTheme& theme = stage.Theme();
  theme.applyMode(std::string(dark ? shell::kDarkMode : shell::kLightMode));
  const toolkit::Theme& kit = theme.Toolkit;
  auto content = [&](toolkit::Context& c) {
    payment_panel::AppPayment* scan = Wizard::AppPay(wizard);
    // The QR card and the recognised customer are drawn from the staged payment, the saved
    // checkout from the wizard itself. Discovery, closing and unavailable go through the wizard's
    // own customer QR block, which chooses what to show from its state.
    switch (scene.kind) {
      case Kind::kWaiting:
      case Kind::kRevealing:
      case Kind::kReady:
        return scan->layoutQRCode(c, kit);
      case Kind::kRecognised:
        return components::Card(c, kit, [&](toolkit::Context& r) { return scan->layoutRecognisedCustomer(r, kit); });
      case Kind::kSaved:
        return wizard.layoutPendingCheckout(c, kit);
      default:
        return Wizard::LayoutCustomerQR(wizard, c, kit);
    }
  };
  auto layout = [&](toolkit::Context& ctx) {
    const toolkit::Point size = ctx.constraints.max;
    // The fill covers the whole window before the inset, so the margin has the palette's
    // background too. At density 1, 420 by 680 leaves 388 by 648 for the content.
    toolkit::Fill(ctx, {0, 0, size.x, size.y}, theme.Quarn.Background);
    toolkit::Inset::Uniform(16).Layout(ctx, content);
  };
  // A failure shows in the frame it arises in: a poll that is due and
  // cannot save the record first, as the engine stores nothing here.
  auto failing = [&] {
    // Called ahead of both frames: clearing the error and moving the last poll a minute back lets
    // the failure arise anew in the frame that is kept, not just in the one that bakes the fonts.
    if (scene.kind != Kind::kUnavailable) return;
    payment_panel::AppPayment& scan = *Wizard::AppPay(wizard);
    scan.err.clear();
    Scan::LastPoll(scan) = stage.Clock().SteadyNow() - 1min;
  };
  // The first frame bakes the fonts; the second shows them.
  failing();
  if (auto first = stage.Window().Capture(layout); !first) return first;
  failing();
  // The discovery code, made in the first frame, has faded in.
  if (scene.kind == Kind::kDiscovery) stage.Clock().Advance(200ms);
  return stage.Settle(layout, dark);
}

}  // namespace qb::screens
