/*
 * Brings a customers or inventory panel into one scene's state over scripted HTTP replies, then
 * shoots it in a full window. LookupStage::New scripts the replies, starts the connect and auth
 * modules over a temporary database and sets a signed-in session by hand. A headless driver then
 * lays the panel out, clicks and types until the state is reached. Only after that is the panel
 * registered with the window, behind a wrapper, so Shoot has nothing left to load. The driver, the
 * held tasks and the window all work on that one panel object.
 */
#include "tests/screens/lookup_stage.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "internal/config/file_provider.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/module.h"
#include "internal/platform/key_store.h"
#include "internal/store/sqlite_store.h"
#include "internal/store/testing/migrated_copy.h"
#include "internal/ui/panels/lookups/customers_panel.h"
#include "internal/ui/panels/lookups/inventory_panel.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "tests/fakes/http_fake.h"
#include "tests/screens/screen_stage.h"

namespace qb::screens {
namespace {

using LookupState = LookupScene::State;

// Shared by the window, the headless driver and Shoot, so the state is reached at the size it is
// shown in.
constexpr toolkit::Point kLookupSizeDp{1280, 800};
// The 42 in both paths is the store ID that New puts in the session; change them together or the
// scripts no longer answer the panel's requests.
constexpr const char* kLookupCustomersPath = "/v1/api/stores/42/customers/";
constexpr const char* kLookupInventoryPath = "/v1/api/inventory/store/42/";

constexpr LookupScene kLookupScenes[] = {
    {"customers-loading", LookupState::kCustomersLoading},
    {"customers-listed", LookupState::kCustomersListed},
    {"customers-empty", LookupState::kCustomersEmpty},
    {"customers-banner", LookupState::kCustomersBanner},
    {"customers-detail", LookupState::kCustomerDetail},
    {"customers-detail-plain", LookupState::kCustomerDetailPlain},
    {"inventory-find", LookupState::kInventoryFind},
    {"inventory-no-match", LookupState::kInventoryNoMatch},
    {"inventory-listed", LookupState::kInventoryListed},
    {"inventory-banner", LookupState::kInventoryBanner},
};

// Rests on the enum's order: the customers states come first and end with kCustomerDetailPlain. A
// customers state added after that one would get the inventory panel.
bool IsCustomers(LookupState state) { return state <= LookupState::kCustomerDetailPlain; }

constexpr std::string_view kLookupNames[] = {"Ada Obi",      "Bola Martins", "Chidi Okafor", "Dayo Bello",
                                       "Efe Adeyemi",  "Funmi Lawal",  "Gbenga Uche",  "Halima Sani"};

// Builds one page of results. count is the total reported, while the rows stop at the eight names:
// 57 gives "count":57 with 8 rows, so there is more than one page, and 0 gives an empty list in
// which debt and credit go unused.
std::string LookupCustomerPage(int count, std::string_view debt, std::string_view credit) {
  std::string rows;
  for (std::size_t i = 0; i < std::size(kLookupNames) && static_cast<int>(i) < count; ++i) {
    if (i > 0) rows += ",";
    // Rows 2 and 5 carry no pretty_number, so the list also shows customers without a phone.
    const std::string phone = i % 3 == 2 ? "" : fmt::format(R"("pretty_number":"0803 555 01{:02}",)", i);
    // Figures grow with the row: row 0 has ID 1000, 3 orders and 12500.50, row 2 has ID 1002, 17
    // orders and 37500.50.
    rows += fmt::format(R"({{"id":{},"display_name":"{}",{}"email":"{}@example.com","total_orders":{},)"
                        R"("total_order_amount":"{}.50","total_debt":"{}","store_credit":"{}"}})",
                        1000 + i, kLookupNames[i], phone, i, 3 + 7 * i, 12500 * (i + 1), debt, credit);
  }
  return fmt::format(R"({{"count":{},"results":[{}]}})", count, rows);
}

// Amounts are strings, as varied as the panel must read them: an empty price beside a raw_price, a
// fractional stock of 3.5, a grouped 1,200, and zero stock both with and without on_demand.
constexpr std::string_view kLookupProducts = R"({"results":[
  {"name":"Sparkling Water 50cl","price":"350.00","barcode":"5012345678900","available_stock":"48"},
  {"name":"Jollof Rice Bowl","price":"","raw_price":"2500","available_stock":"0","on_demand":true},
  {"name":"Plantain Chips","price":"800.00","barcode":"6151100000123","available_stock":"3.5"},
  {"name":"Ginger Beer","price":"650.00","available_stock":"0"},
  {"name":"Chin Chin 200g","price":"1200.00","available_stock":"1,200"}]})";

fakes::Reply LookupJson(int status, std::string body) {
  return {.status = status, .body = std::move(body), .content_type = "application/json"};
}

// Shows the screen as it stands: the shell's switch to it reloads nothing.
class AsItStands final : public shell::Panel {
 public:
  explicit AsItStands(std::shared_ptr<shell::Panel> screen) : screen_(std::move(screen)) {}
  std::string ID() const override { return screen_->ID(); }
  std::string Icon() const override { return screen_->Icon(); }
  std::string Title() const override { return screen_->Title(); }
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override {
    return screen_->Layout(ctx, theme);
  }

 private:
  // Shared with LookupStage::Parts. Only the four calls above are forwarded, so other interfaces
  // of the screen, such as the shell::Refreshable used by failReload, are not offered to the
  // shell.
  std::shared_ptr<shell::Panel> screen_;
};

}  // namespace

std::span<const LookupScene> LookupScenes() { return kLookupScenes; }

// The panel gets raw pointers to driver and tasks through its host, so both are declared before it
// and outlive it.
struct LookupStage::Parts {
  std::filesystem::path dir;
  std::unique_ptr<ScreenStage> stage;
  std::shared_ptr<store::SQLiteStore> db;
  std::unique_ptr<fakes::HttpFake> backend;
  std::shared_ptr<connect::Module> connect;
  std::shared_ptr<auth::AuthState> staff = auth::NewAuthState();
  std::shared_ptr<auth::Module> auth;
  std::shared_ptr<checkout::Module> checkout;
  std::unique_ptr<toolkit::testing::Headless> driver;
  // Keeps the panel's requests waiting until RunAll, which is what lets a loading state be drawn
  // at all.
  shell::testing::HeldTasks tasks;
  std::shared_ptr<shell::Panel> panel;
  std::string screenID;

  Status frame() {
    auto drawn = driver->Frame([&](toolkit::Context& ctx) { panel->Layout(ctx, driver->theme()); });
    if (!drawn) return Fail(drawn.error());
    return Ok();
  }
  // Draws, runs the requests started, and draws what they brought.
  Status settle() {
    if (auto drawn = frame(); !drawn) return drawn;
    tasks.RunAll();
    return frame();
  }
  // Looks for an exact text in the last drawn frame, so a frame must come first. The first match
  // is clicked at its centre: a box from 100 to 180 is hit at 140.
  Status click(std::string_view text) {
    for (const auto& item : driver->Record().items) {
      if (item.kind != toolkit::DrawnItem::Kind::kText || item.text != text) continue;
      driver->Click({(item.rect.x0 + item.rect.x1) / 2, (item.rect.y0 + item.rect.y1) / 2});
      return frame();
    }
    return Fail("lookup stage: no \"" + std::string(text) + "\" to click");
  }
  Status type(const std::string& text) {
    for (const auto& area : driver->Record().areas) {
      if (area.role != toolkit::Role::kTextField) continue;
      driver->Click({(area.rect.x0 + area.rect.x1) / 2, (area.rect.y0 + area.rect.y1) / 2});
      // The click is drawn before the text is sent, so the field has the focus when the text
      // arrives.
      if (auto drawn = frame(); !drawn) return drawn;
      driver->Text(text);
      return settle();
    }
    return Fail("lookup stage: no search field");
  }
  // A reload that the backend refuses, over what is shown.
  Status failReload(const char* path) {
    // Scripted only after the first settle has shown the good rows; any earlier and there would be
    // nothing for the banner to lie over.
    backend->Script("GET", path, {LookupJson(503, R"({"detail":"Service unavailable"})")});
    std::dynamic_pointer_cast<shell::Refreshable>(panel)->Refresh();
    return settle();
  }
  // Walks the panel to the state. Several states share their steps and differ only in what serve
  // scripted, such as the listed and the empty customers.
  Status reach(LookupState state) {
    switch (state) {
      case LookupState::kCustomersLoading:
        // One frame without RunAll: the request is started but still held, so the panel stays
        // loading.
        return frame();
      case LookupState::kCustomersListed:
      case LookupState::kCustomersEmpty:
        return settle();
      case LookupState::kCustomersBanner:
        if (auto listed = settle(); !listed) return listed;
        return failReload(kLookupCustomersPath);
      case LookupState::kCustomerDetail:
      case LookupState::kCustomerDetailPlain:
        if (auto listed = settle(); !listed) return listed;
        if (auto clicked = click(kLookupNames[0]); !clicked) return clicked;
        return frame();
      case LookupState::kInventoryFind:
        return settle();
      case LookupState::kInventoryNoMatch:
        if (auto found = settle(); !found) return found;
        // The catalogue reply is empty whatever is typed; the search text alone sets this state
        // apart from kInventoryFind.
        return type("unicorn milk");
      case LookupState::kInventoryListed:
        return settle();
      case LookupState::kInventoryBanner:
        if (auto listed = settle(); !listed) return listed;
        return failReload(kLookupInventoryPath);
    }
    return Ok();
  }
  void serve(LookupState state) {
    backend->Script("DELETE", "/v1/api/auth/sessions/current/", {{.status = 204}});
    switch (state) {
      case LookupState::kCustomersEmpty:
        backend->Script("GET", kLookupCustomersPath, {LookupJson(200, LookupCustomerPage(0, "", ""))});
        break;
      case LookupState::kCustomerDetail:
        backend->Script("GET", kLookupCustomersPath, {LookupJson(200, LookupCustomerPage(8, "4500.00", "1200.00"))});
        break;
      case LookupState::kCustomerDetailPlain:
        // Zero is written once as "0.00" and once as "0", so both forms must count as nothing owed
        // and no credit.
        backend->Script("GET", kLookupCustomersPath, {LookupJson(200, LookupCustomerPage(8, "0.00", "0"))});
        break;
      case LookupState::kInventoryListed:
      case LookupState::kInventoryBanner:
        backend->Script("GET", kLookupInventoryPath, {LookupJson(200, std::string(kLookupProducts))});
        break;
      // Also serves the states whose panel asks for only one of the two paths; the other script
      // then goes unused.
      default:
        backend->Script("GET", kLookupCustomersPath, {LookupJson(200, LookupCustomerPage(57, "0", "0"))});
        backend->Script("GET", kLookupInventoryPath, {LookupJson(200, R"({"results":[]})")});
    }
  }
};

LookupStage::LookupStage() : parts_(std::make_unique<Parts>()) {}

// Takes users down before what they use: the window, the panel, checkout, then auth, whose client
// comes from connect, and connect last. The null checks cover a New that failed before the modules
// were made.
LookupStage::~LookupStage() {
  parts_->stage.reset();
  parts_->panel.reset();
  parts_->checkout.reset();
  if (parts_->auth) (void)parts_->auth->Stop(Context::Background());
  if (parts_->connect) (void)parts_->connect->Stop(Context::Background());
  std::error_code ec;
  // The error_code overload reports a failed removal instead of throwing out of the destructor.
  std::filesystem::remove_all(parts_->dir, ec);
}

Result<std::unique_ptr<LookupStage>> LookupStage::New(const LookupScene& scene, const StageLook& look) {
  std::unique_ptr<LookupStage> made(new LookupStage());
  // The stage owns its parts from here on, so each early return below cleans up through the
  // destructor.
  Parts& p = *made->parts_;
  std::error_code ec;
  std::string folder = (std::filesystem::temp_directory_path(ec) / "qb-lookup-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, hence the writable string, which then holds the real
  // folder name.
  if (ec || ::mkdtemp(folder.data()) == nullptr) return Fail("lookup stage folder: cannot be made");
  p.dir = folder;
  auto stage = ScreenStage::New(kLookupSizeDp, look);
  if (!stage) return Fail(stage.error());
  p.stage = std::move(*stage);

  auto opened = store::testing::OpenMigratedCopy(p.dir / "brenk.db");
  if (!opened) return Fail(opened.error());
  p.db = std::move(*opened);
  p.backend = fakes::HttpFake::Start();
  // Scripted before a module starts, so no request can arrive ahead of its reply.
  p.serve(scene.state);
  auto keys = platform::NewFileKeyStore(p.dir / "keys");
  auto bus = std::make_shared<events::testing::RecordingBus>();
  p.connect = connect::NewModule({.Keys = keys});
  core::ModuleDeps deps{.Store = p.db, .EventBus = bus, .Logger = logging::Discard()};
  // A copy, so that only connect gets the configuration pointing at the fake backend.
  core::ModuleDeps connectDeps = deps;
  connectDeps.Config = config::NewProvider({{"connect.base_url", p.backend->BaseUrl()}}, "")->Sub("connect");
  if (auto ready = p.connect->Init(Context::Background(), connectDeps); !ready) {
    return FailWrap(ready.error(), "cloud link");
  }
  p.auth = auth::NewModule(p.staff, {.Keys = keys, .Profile = [] { return std::string(); }});
  // Asks connect for its client on each call and holds a share of the module meanwhile.
  p.auth->SetClientSource([link = p.connect] { return link->APIClient(); });
  if (auto ready = p.auth->Init(Context::Background(), deps); !ready) return FailWrap(ready.error(), "sign-in");
  if (auto started = p.auth->Start(Context::Background()); !started) return FailWrap(started.error(), "sign-in");
  p.connect->APIClient()->SetUserToken("gallery-token");
  p.connect->APIClient()->SetSessionToken("gallery-session");
  // The same session token as the API client was given just above, so both sides agree on who is
  // signed in.
  p.staff->SetSession("gallery-session", auth::UserInfo{.ID = "7", .FirstName = "Ada"},
                      auth::StoreInfo{.ID = "42", .Name = "Main", .Currency = "NGN"});

  p.driver = toolkit::testing::Headless::New({.sizeDp = kLookupSizeDp, .density = look.density});
  const screen_kit::LookupHost host{.window = p.driver.get(), .tasks = &p.tasks};
  if (IsCustomers(scene.state)) {
    p.panel = lookups_panel::NewCustomersPanel(p.auth, host, logging::Discard());
  } else {
    p.checkout = checkout::NewModule(p.auth, p.connect);
    p.panel = lookups_panel::NewInventoryPanel(p.checkout, host, logging::Discard());
  }
  // Must come before the panel is registered: the window only shows the state reached here.
  if (auto reached = p.reach(scene.state); !reached) return Fail(reached.error());
  p.screenID = p.panel->ID();
  p.stage->App().RegisterPanel(std::make_shared<AsItStands>(p.panel));
  return made;
}

Result<print::Image> LookupStage::Shoot(bool dark) {
  // Changes only the palette, so one stage can give both the light and the dark shot.
  return parts_->stage->Shoot({"lookup", kLookupSizeDp, "checkout", parts_->screenID}, dark);
}

}  // namespace qb::screens
