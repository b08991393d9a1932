/*
 * Builds a register whose payment wizard stands on its confirmation step, and shoots it. New opens
 * a database in a temporary folder, brings up the event bus, the cloud link to a fake backend,
 * sign-in and checkout in that order, and then stages the confirmation through a probe instead of
 * submitting an order. Parts holds all of it, and the destructor takes it down, also when New
 * gives up halfway.
 */
#include "tests/screens/confirm_stage.h"

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "internal/config/file_provider.h"
#include "internal/events/in_memory_bus.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/print/stations/station_board.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/platform/key_store.h"
#include "internal/store/sqlite_store.h"
#include "internal/store/testing/migrated_copy.h"
#include "internal/ui/panels/payment/testing/payment_wizard_probe.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/panels/register/testing/station_printing.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/shell/window/testing/support.h"
#include "tests/fakes/http_fake.h"
#include "tests/screens/screen_stage.h"

namespace qb::screens {

namespace {

constexpr toolkit::Point kConfirmSizeDp{1280, 900};
// Joins the two halves of the strip: the station board tracks the rows under this name, and the
// confirmation carries it as its batch. The two must stay equal for the wizard to find the rows.
constexpr const char* kStripBatch = "order-ord-1";

// Fields left out keep the defaults of ConfirmScene: online, printing, no banner and no strip. The
// gallery test looks its pictures up by these names.
constexpr ConfirmScene kConfirmScenes[] = {
    {.name = "wizard-confirm-online", .banner = ConfirmScene::Banner::kSuccess},
    {.name = "wizard-confirm-offline", .offline = true},
    {.name = "wizard-confirm-no-printing", .printing = false},
    {.name = "wizard-confirm-danger", .banner = ConfirmScene::Banner::kDanger},
    {.name = "wizard-confirm-strip", .banner = ConfirmScene::Banner::kSuccess, .strip = true},
};

// One row of each tone: printed and failed here, a printer problem and a
// reroute waiting on other tills, one still on its way to an unnamed till.
std::vector<print::StationRow> StripRows() {
  // The gallery test counts the danger colour for the failed row and the warning colour for the
  // warning rows, so a changed State here can break its checks.
  return {
      {.StationID = "bar", .StationName = "Bar", .Remote = true, .HostName = "Back till", .State = "retrying"},
      {.StationID = "grill", .StationName = "Grill", .State = "printed"},
      {.StationID = "pass", .StationName = "Pass", .Remote = true, .State = "sent"},
      {.StationID = "pastry", .StationName = "Pastry", .State = "failed", .Detail = "Out of paper"},
      {.StationID = "salad", .StationName = "Salad", .Remote = true, .HostName = "Back till", .State = "rerouted",
       .Detail = "Waiting for you to print it here"},
  };
}

}  // namespace

std::span<const ConfirmScene> ConfirmScenes() { return kConfirmScenes; }

// What the destructor does not reset by hand goes in reverse order of declaration, so the fake
// backend outlives the cloud link that talks to it.
struct ConfirmStage::Parts {
  std::filesystem::path dir;
  std::unique_ptr<ScreenStage> stage;
  std::shared_ptr<store::SQLiteStore> db;
  std::unique_ptr<fakes::HttpFake> backend;
  std::shared_ptr<events::InMemoryBus> bus = std::make_shared<events::InMemoryBus>(1, 16, logging::Discard());
  std::shared_ptr<connect::Module> connect;
  std::shared_ptr<auth::AuthState> staff = auth::NewAuthState();
  std::shared_ptr<auth::Module> auth;
  std::unique_ptr<register_panel::testing::TestSpooler> spooler;
  std::shared_ptr<checkout::Module> checkout;
  shell::testing::HeldTasks tasks;  // the wizard's; never run
  std::shared_ptr<register_panel::CheckoutPanel> panel;
};

ConfirmStage::ConfirmStage() : parts_(std::make_unique<Parts>()) {}

// Users go before what they use: the panel before the engine it was made with, the engine before
// the spooler it points at, and the bus stops after the modules that were given it. The null
// checks are for a New that returned early, when some parts were never made.
ConfirmStage::~ConfirmStage() {
  Parts& p = *parts_;
  p.stage.reset();
  p.panel.reset();
  if (p.checkout) (void)p.checkout->Stop(Context::Background());
  p.checkout.reset();
  p.spooler.reset();
  if (p.auth) (void)p.auth->Stop(Context::Background());
  if (p.connect) (void)p.connect->Stop(Context::Background());
  p.bus->Stop();
  // With an error code remove_all reports a failure here instead of throwing out of the
  // destructor. An empty path, left when the folder was not made, removes nothing.
  std::error_code ec;
  std::filesystem::remove_all(p.dir, ec);
}

Result<std::unique_ptr<ConfirmStage>> ConfirmStage::New(const ConfirmScene& scene, const StageLook& look) {
  // The constructor is private, so make_unique cannot call it. Making the object first means that
  // each early return below runs the destructor on what exists so far.
  std::unique_ptr<ConfirmStage> made(new ConfirmStage());
  Parts& p = *made->parts_;
  std::error_code ec;
  // mkdtemp writes the unique name over the six X's in place, so it needs this string's own
  // writable buffer. When there is no temporary directory, `ec` is set and mkdtemp is not called.
  std::string folder = (std::filesystem::temp_directory_path(ec) / "qb-confirm-XXXXXX").string();
  if (ec || ::mkdtemp(folder.data()) == nullptr) return Fail("confirm stage folder: cannot be made");
  p.dir = folder;
  auto stage = ScreenStage::New(kConfirmSizeDp, look);
  if (!stage) return Fail(stage.error());
  p.stage = std::move(*stage);

  auto opened = store::testing::OpenMigratedCopy(p.dir / "brenk.db");
  if (!opened) return Fail(opened.error());
  p.db = std::move(*opened);
  const Context ctx = Context::Background();
  if (auto started = p.bus->Start(); !started) return FailWrap(started.error(), "bus");
  p.backend = fakes::HttpFake::Start();
  auto keys = platform::NewFileKeyStore(p.dir / "keys");
  p.connect = connect::NewModule({.Keys = keys});
  core::ModuleDeps deps{.Store = p.db, .EventBus = p.bus, .Logger = logging::Discard()};
  // A copy, so that only the cloud link gets the configuration that points it at the fake backend.
  core::ModuleDeps connectDeps = deps;
  connectDeps.Config = config::NewProvider({{"connect.base_url", p.backend->BaseUrl()}}, "")->Sub("connect");
  if (auto ready = p.connect->Init(ctx, connectDeps); !ready) return FailWrap(ready.error(), "cloud link");
  p.auth = auth::NewModule(p.staff, {.Keys = keys, .Profile = [] { return std::string(); }});
  // The lambda keeps its own reference to the cloud link and asks it for the client at each call,
  // so sign-in does not hold on to one fetched here.
  p.auth->SetClientSource([link = p.connect] { return link->APIClient(); });
  if (auto ready = p.auth->Init(ctx, deps); !ready) return FailWrap(ready.error(), "sign-in");
  if (auto started = p.auth->Start(ctx); !started) return FailWrap(started.error(), "sign-in");
  p.staff->SetSession("gallery-session", auth::UserInfo{.ID = "7", .FirstName = "Ada"},
                      auth::StoreInfo{.ID = "42", .Name = "Main", .Currency = "NGN"});

  p.checkout = checkout::NewModule(p.auth, p.connect);
  if (auto ready = p.checkout->Init(ctx, deps); !ready) return FailWrap(ready.error(), "checkout");
  // The spooler is set between Init and Start, so the engine has it when it starts. The engine
  // gets a bare pointer, and Parts keeps the ownership. Without printing it is given none, which
  // is what sets the no-printing scene apart.
  if (scene.printing) {
    p.spooler = std::make_unique<register_panel::testing::TestSpooler>(
        *p.db, p.stage->Clock(), *p.bus, std::make_shared<print::testing::FakeBasicDriver>(), nullptr);
    p.checkout->SetReceiptSpooler(&p.spooler->spooler);
  }
  if (auto started = p.checkout->Start(ctx); !started) return FailWrap(started.error(), "checkout");
  if (scene.strip && p.checkout->StationBoard()) p.checkout->StationBoard()->Track(kStripBatch, StripRows());

  p.panel = register_panel::NewCheckoutPanel(
      p.checkout, {.window = &p.stage->Host(), .tasks = &p.tasks, .clock = &p.stage->Clock()}, logging::Discard(),
      nullptr);
  using Probe = payment_panel::PaymentWizardProbe;
  payment_panel::PaymentWizard& wizard = Probe::Of(*p.panel);
  wizard.Start();
  // The register's cart still holds the sale until "New Order".
  const checkout::SearchResult dish{.PublicID = "d1", .Name = "Jollof Rice", .Price = "3500", .Currency = "NGN"};
  // The same dish goes into two carts: the engine's, and a separate one whose snapshot the
  // confirmation shows. One dish at 3500 matches the order's TotalPrice of 3500.
  p.checkout->Cart()->AddItem(dish);
  checkout::Cart placed;
  placed.AddItem(dish);
  Probe::Confirmation shown{
      .order = checkout::OrderResult{.ID = "ord-1", .OrderNumber = scene.offline ? "OFFLINE-7K2Q" : "1042",
                                     .TotalPrice = "3500", .Status = "paid"},
      .offline = scene.offline,
      .cart = placed.Snapshot(),
      .payment = checkout::PaymentState{},
      .batch = scene.strip ? kStripBatch : ""};
  // Banner::kNone takes neither branch and leaves the message and isError at their defaults.
  // Success sets the text alone, and danger also marks it as an error.
  if (scene.banner == ConfirmScene::Banner::kSuccess) shown.message = "Station tickets: 2 printing here, 3 sent to other tills";
  if (scene.banner == ConfirmScene::Banner::kDanger) {
    shown.message = "No station tickets queued: No items in this order are routed to a station";
    shown.isError = true;
  }
  Probe::StageConfirmation(wizard, std::move(shown));
  // Registered last, when the wizard already stands on the staged step, so no frame of the window
  // can show an earlier one.
  p.stage->App().RegisterPanel(p.panel);
  return made;
}

Result<print::Image> ConfirmStage::Shoot(bool dark) {
  return parts_->stage->Shoot({"confirm", kConfirmSizeDp, "checkout", "checkout"}, dark);
}

}  // namespace qb::screens
