/*
 * Builds real windows, panels and modules over a temporary database and a fake clock, and captures
 * them offscreen in either palette. The makers start from Open, which sets up the folder, the
 * database, the shared theme and the window, and then put the scene's state in place. The shooting
 * methods set the palette, capture at least one frame to let the screen settle in, and finish in
 * Settle, which takes the picture. A stage can be shot more than once, so whatever a shot adds or
 * advances is still there for the next. Parts refer to one another by plain pointers, which makes
 * the order of teardown matter.
 */
#include "tests/screens/screen_stage.h"

#include <stdlib.h>

#include <algorithm>
#include <string>

#include "internal/clock/task_pool.h"
#include "internal/config/file_provider.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/connect/module.h"
#include "internal/platform/desktop.h"
#include "internal/platform/key_store.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/panels/register/testing/probe.h"
#include "internal/ui/panels/register/testing/recording_payment_flow.h"
#include "internal/ui/panels/register/voids/testing/void_probe.h"
#include "internal/ui/panels/register/voids/testing/void_sales.h"
#include "internal/ui/panels/register/voids/void_ui.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/panels/auth/login_screen.h"
#include "internal/ui/splash/splash_screen.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "internal/ui/toolkit/testing/offscreen_video.h"
#include "tests/fakes/http_fake.h"
#include "tests/screens/register_overlays.h"
#include "internal/modules/print/jobs/label_job_repo.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/store/sqlite_store.h"
#include "internal/store/testing/migrated_copy.h"
#include "internal/ui/components/type_scale.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/shell/window/main_layout.h"
#include "internal/ui/shell/sidebar/sidebar.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/shell/window/placeholder.h"
#include "internal/ui/mode_screen/mode_screen.h"
#include "internal/ui/shell/navigation/screens.h"
#include "internal/ui/shell/window/settings_rows.h"
#include "internal/timetext/timetext.h"
#include "internal/ui/dashboard/dashboard.h"
#include "internal/ui/components/tones.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/ui/toolkit/window/window.h"

namespace qb::screens {
namespace {

// Only the row that ends in true has figures: Shoot then adds printers and label jobs to the
// database before the frames.
constexpr ScreenScene kScenes[] = {
    {"tools-dashboard", {1280, 800}, "tools", "dashboard"},
    {"tools-dashboard-figures", {1280, 800}, "tools", "dashboard", true},
    {"tools-printers", {1280, 800}, "tools", "printers"},
    {"checkout", {1280, 800}, "checkout", "checkout"},
};

using RegisterState = RegisterScene::State;
constexpr RegisterScene kRegisterScenes[] = {
    {"register-browsing", {1280, 800}, RegisterState::kBrowsing},
    {"register-browsing-narrow", {1000, 700}, RegisterState::kBrowsing},
    {"register-searching", {1280, 800}, RegisterState::kSearching},
    {"register-loading", {1280, 800}, RegisterState::kLoading},
    {"register-error", {1280, 800}, RegisterState::kError},
    {"register-no-result", {1280, 800}, RegisterState::kNoResult},
    {"register-missed-barcode", {1280, 800}, RegisterState::kMissedBarcode},
    {"register-cart-empty", {1280, 800}, RegisterState::kBrowsing, RegisterScene::Cart::kEmpty},
    {"register-cart-compact", {1280, 1000}, RegisterState::kBrowsing, RegisterScene::Cart::kLines},
    {"register-cart-full", {1600, 1000}, RegisterState::kBrowsing, RegisterScene::Cart::kLines},
    {"register-cart-editing", {1280, 1000}, RegisterState::kBrowsing, RegisterScene::Cart::kEditing},
    {"register-cart-image-failed", {1600, 1000}, RegisterState::kBrowsing, RegisterScene::Cart::kImageFailed},
};

using Foot = RegisterScene::Foot;
// These rows use the filled cart, so the foot has totals to show and a sale to discount, park,
// clear or pay.
constexpr RegisterScene kRegisterFootScenes[] = {
    {"register-totals-discount", {1280, 1000}, RegisterState::kBrowsing, RegisterScene::Cart::kLines, Foot::kDiscount},
    {"register-totals-coupon", {1280, 1000}, RegisterState::kBrowsing, RegisterScene::Cart::kLines, Foot::kCoupon},
    {"register-tabs", {1280, 1000}, RegisterState::kBrowsing, RegisterScene::Cart::kLines, Foot::kTabs},
    {"register-clear-armed", {1280, 1000}, RegisterState::kBrowsing, RegisterScene::Cart::kLines, Foot::kClearArmed},
    {"register-paying", {1280, 1000}, RegisterState::kBrowsing, RegisterScene::Cart::kLines, Foot::kPaying},
};

// An empty last mode means that NewMode writes no settings row, which is a till that has never
// chosen one.
constexpr ModeScene kModeScenes[] = {
    {"mode", {1280, 800}, ""},
    {"mode-last-used", {1280, 800}, "checkout"},
    {"mode-narrow", {480, 800}, ""},
    {"mode-narrow-last-used", {480, 800}, "tools"},
};

// The fields are the name, the code to type and whether the backend answers. With a code and no
// answer the attempt stays under way; with an answer, the scripted refusal comes back and the
// attempt ends.
constexpr PairingScene kPairingScenes[] = {
    {"pairing-idle", "", false},
    {"pairing-running", "abc123", false},
    {"pairing-error", "abc123", true},
};

// ShootSidebar casts these numbers straight to the sidebar's update state, so they have to follow
// that enumeration.
constexpr int kReady = 3, kInstalling = 4;

// Designated fields leave the rest at the scene type's defaults, so a row names only what sets it
// apart. Update 5 also gets an error text in ShootSidebar, and the installing row needs both its
// state and its flag.
constexpr SidebarScene kSidebarScenes[] = {
    {.name = "sidebar-expanded", .mode = "tools", .connected = false},
    {.name = "sidebar-expanded-signed-in", .mode = "tools", .signedIn = true},
    {.name = "sidebar-collapsed", .mode = "checkout", .collapsed = true, .connected = false},
    {.name = "sidebar-collapsed-signed-in", .mode = "checkout", .collapsed = true, .signedIn = true},
    {.name = "sidebar-badge-below-cap", .mode = "tools", .signedIn = true, .badge = 7},
    {.name = "sidebar-badge-above-cap", .mode = "checkout", .collapsed = true, .signedIn = true, .badge = 120},
    {.name = "sidebar-expanded-badge-above-cap", .mode = "checkout", .signedIn = true, .badge = 120},
    {.name = "sidebar-update-available", .mode = "tools", .signedIn = true, .update = 1},
    {.name = "sidebar-update-downloading", .mode = "tools", .signedIn = true, .update = 2},
    {.name = "sidebar-update-ready", .mode = "tools", .signedIn = true, .update = kReady},
    {.name = "sidebar-update-installing", .mode = "tools", .signedIn = true, .update = kInstalling, .installing = true},
    {.name = "sidebar-update-failed", .mode = "tools", .signedIn = true, .update = 5},
    {.name = "sidebar-failed-logo", .mode = "tools", .signedIn = true, .failedLogo = true},
    {.name = "sidebar-collapsed-failed-logo", .mode = "checkout", .collapsed = true, .failedLogo = true},
};

// Runs each task at once, on the thread that hands it over.
class InlineTasks final : public clock::TaskRunner {
 public:
  // The work is over before Submit returns, so whoever handed it over can already see its result,
  // and no thread has to be waited for. A task that submits another runs it nested inside itself.
  Status Submit(clock::Task task) override {
    task();
    return Ok();
  }
};

}  // namespace

// The tables are constants at namespace scope, so the spans, and the references that the catalogue
// takes to their rows, stay good for the whole run.
std::span<const ScreenScene> Scenes() { return kScenes; }
std::span<const ModeScene> ModeScenes() { return kModeScenes; }
std::span<const RegisterScene> RegisterScenes() { return kRegisterScenes; }
std::span<const RegisterScene> RegisterFootScenes() { return kRegisterFootScenes; }

using Void = RegisterScene::Void;
// Fields are given by position, so the plain foot and the missing overlay are written out just to
// reach the void state at the end.
constexpr RegisterScene kRegisterVoidScenes[] = {
    {"register-void-checking", {1280, 900}, RegisterState::kBrowsing, RegisterScene::Cart::kLines, Foot::kPlain,
     RegisterScene::Overlay::kNone, Void::kChecking},
    {"register-void-idle", {1280, 900}, RegisterState::kBrowsing, RegisterScene::Cart::kLines, Foot::kPlain,
     RegisterScene::Overlay::kNone, Void::kIdle},
    {"register-void-armed", {1280, 900}, RegisterState::kBrowsing, RegisterScene::Cart::kLines, Foot::kPlain,
     RegisterScene::Overlay::kNone, Void::kArmed},
    {"register-void-submitting", {1280, 900}, RegisterState::kBrowsing, RegisterScene::Cart::kLines, Foot::kPlain,
     RegisterScene::Overlay::kNone, Void::kSubmitting},
    {"register-void-error", {1280, 900}, RegisterState::kBrowsing, RegisterScene::Cart::kLines, Foot::kPlain,
     RegisterScene::Overlay::kNone, Void::kError},
};

std::span<const RegisterScene> RegisterVoidScenes() { return kRegisterVoidScenes; }

// The tone chooses the void record that cardVoid makes, not a colour handed to the card.
constexpr VoidCardScene kVoidCardScenes[] = {
    {"register-void-card-info", components::ToneInfo},
    {"register-void-card-success", components::ToneSuccess},
    {"register-void-card-warning", components::ToneWarning},
    {"register-void-card-danger", components::ToneDanger},
};

std::span<const VoidCardScene> VoidCardScenes() { return kVoidCardScenes; }
std::span<const PairingScene> PairingScenes() { return kPairingScenes; }
std::span<const SidebarScene> SidebarScenes() { return kSidebarScenes; }

namespace {

// The stages of one process draw with one theme, and so with the fonts it has
// baked so far: a theme of each stage's own parsed and baked every face again
// for each of some hundreds of scenes, most of a gallery test's time. Stages
// take turns, and each starts in the light palette as a new theme would.
// A preload bakes the whole atlas again even when it adds nothing, so the kit's
// fonts are preloaded once for each density.
Result<std::shared_ptr<shell::QuarnTheme>> StageTheme(float density) {
  struct Shared {
    Result<std::shared_ptr<shell::QuarnTheme>> theme;
    std::vector<float> preloaded;  // densities
  };
  // Made on the first call only. A failure is kept as well, so each later stage gets the same
  // error and no second attempt is made.
  static Shared shared{[]() -> Result<std::shared_ptr<shell::QuarnTheme>> {
    auto theme = shell::NewQuarnTheme(std::string(shell::kLightMode));
    if (!theme) return Fail(theme.error());
    return std::shared_ptr<shell::QuarnTheme>(std::move(*theme));
  }()};
  if (!shared.theme) return shared.theme;
  shell::QuarnTheme& theme = **shared.theme;
  // The last stage may have left the shared theme dark, so each new one puts it back.
  theme.applyMode(std::string(shell::kLightMode));
  // Densities are compared exactly. Stages at 1, 2 and 1 again preload twice: the third finds its
  // density in the list. The list has no lock, so stages must be opened one at a time.
  if (std::find(shared.preloaded.begin(), shared.preloaded.end(), density) == shared.preloaded.end()) {
    components::PreloadKitFonts(theme.Fonts(), {density, density});
    shared.preloaded.push_back(density);
  }
  return shared.theme;
}

}  // namespace

// The part that the makers have in common. The stage is created first and filled step by step, so
// on a failure its destructor cleans up whatever was already made.
Result<std::unique_ptr<ScreenStage>> ScreenStage::Open(toolkit::Point sizeDp, const StageLook& look) {
  std::unique_ptr<ScreenStage> stage(new ScreenStage());
  std::error_code ec;
  // mkdtemp replaces the six X's in place with a name that is not taken, which is why the path is
  // a writable string. Each stage gets a folder of its own, so stages cannot meet in one database
  // file.
  std::string folder = (std::filesystem::temp_directory_path(ec) / "qb-screens-XXXXXX").string();
  if (ec || ::mkdtemp(folder.data()) == nullptr) return Fail("screen stage folder: cannot be made");
  // Set only once the folder exists, since the destructor deletes whatever this names.
  stage->dir_ = folder;
  auto opened = store::testing::OpenMigratedCopy(stage->dir_ / "brenk.db");
  if (!opened) return Fail(opened.error());
  stage->db_ = std::move(*opened);
  auto theme = StageTheme(look.density);
  if (!theme) return Fail(theme.error());
  stage->theme_ = *theme;
  stage->settled_ = look.settled;
  // A size in the look wins over the scene's own. If the look has a settled callback, the window
  // is opened to record only, and Settle hands that record to the callback. The window keeps a
  // pointer to the stage's clock, so time moves for it only when the stage advances it.
  auto window = toolkit::Window::New({.sizeDp = look.sizeDp.value_or(sizeDp),
                                      .offscreen = true,
                                      .density = look.density,
                                      .clock = &stage->clock_,
                                      .logger = logging::Discard(),
                                      .recordOnly = static_cast<bool>(look.settled)},
                                     stage->theme_->Fonts());
  if (!window) return FailWrap(window.error(), "open window");
  stage->window_ = std::move(*window);
  toolkit::testing::KeepOffscreenVideo();
  return stage;
}

// Host, theme and clock are plain pointers into the stage, so the app window made from these parts
// must go before them; the destructor drops it first. Tasks are left unset for the makers that
// need them.
shell::AppWindowParts ScreenStage::Parts() {
  shell::AppWindowParts parts;
  parts.host = window_.get();
  parts.theme = theme_.get();
  parts.store = db_;
  parts.clock = &clock_;
  parts.version = "0.0.0";
  parts.startTime = clock_.Now();
  return parts;
}

Result<std::unique_ptr<ScreenStage>> ScreenStage::New(toolkit::Point sizeDp, const StageLook& look,
                                                     const BannerMaker& banner) {
  auto stage = Open(sizeDp, look);
  if (!stage) return stage;
  // No sign-in module and no mode screen: the main layout at once.
  auto& s = **stage;
  shell::AppWindowParts parts = s.Parts();
  // An hour and a bit: every unit of the uptime shows.
  const clock::SystemTime started = s.clock_.Now() - std::chrono::seconds(3725);
  parts.startTime = started;
  // Made before the window's parts take the pointer, and kept by the stage because the dashboard
  // uses the same runner.
  s.tasks_ = std::make_unique<InlineTasks>();
  parts.tasks = s.tasks_.get();
  if (banner) parts.banners.push_back(banner(*s.window_));
  s.app_ = std::make_unique<shell::AppWindow>(std::move(parts));
  for (const shell::ScreenInfo& screen : shell::kScreens) {
    s.app_->RegisterPanel(std::make_shared<shell::PlaceholderPanel>(screen));
  }
  auto dashboard =
      dashboard::NewDashboardPanel({.version = "0.0.0",
                                    .startTime = started,
                                    .printerRepo = std::make_shared<print::PrinterRepo>(*s.db_, s.clock_),
                                    .jobRepo = std::make_shared<print::JobRepo>(*s.db_, s.clock_),
                                    .window = s.window_.get(),
                                    .tasks = s.tasks_.get(),
                                    .clock = &s.clock_});
  // A plain pointer will do, as the panel is handed to the very app it points to.
  dashboard->OnNavigate = [app = s.app_.get()](std::string_view id) { app->switchPanel(id); };
  s.app_->RegisterPanel(std::move(dashboard));
  return stage;
}

Result<std::unique_ptr<ScreenStage>> ScreenStage::NewMode(const ModeScene& scene, const StageLook& look) {
  auto stage = Open(scene.sizeDp, look);
  if (!stage) return stage;
  auto& s = **stage;
  if (!scene.lastMode.empty()) {
    // Written before the mode screen is made, so that the row is there whenever the screen reads
    // it.
    if (auto written = shell::SettingsRows(*s.db_).Write(mode_screen::kLastModeKey, scene.lastMode); !written) {
      return Fail(written.error());
    }
  }
  // The mode screen gets this pool by reference, so the stage owns it and stops it only after the
  // app window is gone.
  s.writes_ = std::make_unique<clock::TaskPool>(1, 4);
  shell::AppWindowParts parts = s.Parts();
  parts.modeScreen = mode_screen::NewModeScreen(s.db_, *s.window_, logging::Discard(), *s.writes_);
  s.app_ = std::make_unique<shell::AppWindow>(std::move(parts));
  return stage;
}

// Takes the stage down from the users to the used. The app goes first, then the splash screen it
// shares, then the attempts that screen was given, and only then the modules. The driver borrows
// the window's textures, so it goes before the window. The database closes before its folder is
// deleted. A stage may be half made, as when Open fails, so the parts that are called here are
// tested for null first.
ScreenStage::~ScreenStage() {
  app_.reset();
  splash_.reset();
  login_.reset();
  attempts_.reset();
  // A destructor has no way to report a failed stop, so the result is dropped on purpose.
  if (auth_) (void)auth_->Stop(Context::Background());
  if (module_) (void)module_->Stop(Context::Background());
  driver_.reset();
  if (writes_) writes_->Stop();
  window_.reset();
  db_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

namespace {

checkout::SearchResult shelfItem(std::string id, std::string name, std::string price, std::string category,
                                 checkout::StockStatus stock, std::string available) {
  return {.PublicID = std::move(id), .Name = std::move(name), .Price = std::move(price), .Currency = "NGN",
          .Category = std::move(category), .StockStatus = stock, .AvailableStock = std::move(available)};
}

// A small shop's shelf: prices, stock classes, a variable price and an
// on-demand item.
std::vector<checkout::SearchResult> shelf() {
  using checkout::StockStatus;
  // The other staging functions pick items by position: 0 is the cola, 0 to 2 are the search hits,
  // 4 is the cheddar and 5 the juice. Add new items at the end.
  std::vector<checkout::SearchResult> items = {
      shelfItem("p1", "Cola 50cl", "450", "Cold drinks", StockStatus::kInStock, "36"),
      shelfItem("p2", "Cocoa Tin", "3200.50", "Hot drinks", StockStatus::kLowStock, "3"),
      shelfItem("p3", "Coffee Beans 1kg", "12500", "Hot drinks", StockStatus::kOutOfStock, "0"),
      shelfItem("p4", "Croissant", "900", "Bakery", StockStatus::kInStock, "12"),
      shelfItem("p5", "Cheddar by weight", "0", "Deli", StockStatus::kInStock, ""),
      shelfItem("p6", "Fresh Juice", "1500", "Cold drinks", StockStatus::kInStock, ""),
      shelfItem("p7", "Plantain Chips", "600", "Snacks", StockStatus::kInStock, "48"),
  };
  items[4].VariablePrice = true;
  items[5].OnDemand = true;
  return items;
}

std::vector<checkout::CheckoutCategory> shelfCategories() {
  std::vector<checkout::CheckoutCategory> categories;
  std::int64_t id = 0;
  // Ids count from 1 in this order, so Bakery is 1 and Snacks 5. The names are the ones that the
  // shelf's items carry as their category.
  for (const char* name : {"Bakery", "Cold drinks", "Deli", "Hot drinks", "Snacks"}) {
    categories.push_back({.ID = ++id, .Name = name, .Slug = "", .ChildIDs = {}});
  }
  return categories;
}

// The screen as the scene's state leaves it.
void stageRegister(register_panel::CheckoutPanel& panel, checkout::Cart& cart, RegisterState state,
                   clock::Clock& clock) {
  using Probe = register_panel::CheckoutPanelProbe;
  // From here on the panel's content is set by hand through the probe. The full shelf goes in
  // first as the common ground, and the states below replace only what they need to.
  Probe::SkipFirstFrameWork(panel);
  std::vector<checkout::SearchResult> items = shelf();
  Probe::Show(panel, shelfCategories(), items);
  // The sync is ended as of four minutes before the stage's own time, so its age is the same on
  // each run.
  Probe::Feed(panel).endSync(clock.Now() - std::chrono::minutes(4));
  toolkit::Editor& field = Probe::SearchField(panel).Editor;
  switch (state) {
    case RegisterState::kBrowsing:
      // Added twice to match the message below, which is set by hand and says 2 in cart.
      cart.AddItem(items[0]);
      cart.AddItem(items[0]);
      Probe::SetScanFlash(panel, "Added Cola 50cl · 2 in cart");
      break;
    case RegisterState::kSearching:
      field.SetText("co");
      // No search runs: the hits are given, and they are the three items whose names begin with
      // the typed letters.
      Probe::Show(panel, shelfCategories(), {items[0], items[1], items[2]});
      Probe::Highlight(panel, 1);
      break;
    case RegisterState::kLoading:
      field.SetText("cola");
      // The search is started and never ended, so the screen stays loading for as long as the
      // scene is shot.
      Probe::Feed(panel).startSearch("cola");
      break;
    case RegisterState::kError:
      field.SetText("cola");
      Probe::Show(panel, shelfCategories(), {});
      Probe::Feed(panel).setSearchErr("browse local checkout catalog: database is locked");
      break;
    case RegisterState::kNoResult:
      field.SetText("zebra");
      Probe::Show(panel, shelfCategories(), {});
      break;
    case RegisterState::kMissedBarcode:
      Probe::Show(panel, shelfCategories(), {});
      Probe::Feed(panel).setBarcodeMiss("5901234123457");
      break;
  }
}

// The cart as the scene's cart state leaves it: a configured line with
// options and a long name, and a line sold by weight.
void stageCart(register_panel::CheckoutPanel& panel, checkout::Cart& cart, RegisterScene::Cart state) {
  // Leaves before the clearing, so the cart keeps whatever stageRegister put there, such as the
  // two colas of the browsing state.
  if (state == RegisterScene::Cart::kAsCatalogue) return;
  cart.Clear();
  if (state == RegisterScene::Cart::kEmpty) return;
  std::vector<checkout::SearchResult> items = shelf();
  checkout::SearchResult burger = shelfItem("b1", "Double smash burger with caramelised onions and pickles",
                                            "4500", "Grill", checkout::StockStatus::kInStock, "20");
  // The address is a port on this machine where no server is expected, so the image fails to load
  // without any outside network.
  if (state == RegisterScene::Cart::kImageFailed) burger.ImageURL = "http://127.0.0.1:1/missing-burger.png";
  const checkout::SelectedOption cheese{
      .OptionID = "o1", .Name = "Extra cheese", .Quantity = decimal::Decimal(1), .UnitPrice = decimal::Decimal(500)};
  const checkout::SelectedOption bacon{
      .OptionID = "o2", .Name = "Bacon", .Quantity = decimal::Decimal(1), .UnitPrice = decimal::Decimal(700)};
  const checkout::SelectedOption options[] = {cheese, bacon};
  // The price passed is the burger's own 4500; the options bring their 500 and 700 separately. The
  // same configuration is added twice.
  cart.AddConfiguredItem(burger, decimal::Decimal(4500), options);
  cart.AddConfiguredItem(burger, decimal::Decimal(4500), options);
  checkout::SearchResult cheddar = items[4];
  // Set on a copy of the shelf's item, and before it is added, because the quantity that follows
  // is a fraction, 0.75.
  cheddar.AllowFractions = true;
  cart.AddItem(cheddar);
  cart.SetQuantity(cheddar.PublicID, decimal::Decimal::Parse("0.75").value());
  cart.AddItem(items[0]);
  // Comes last, since the edit needs its line to be in the cart. The text is what the staff member
  // has typed so far, not yet a quantity of the cart.
  if (state == RegisterScene::Cart::kEditing) register_panel::CheckoutPanelProbe::EditQuantity(panel, 1, "1.2");
}

// Three parked tabs: one an hour old, one with its cancellation being sent
// and a fresh one, each with its kitchen reference.
Status stageTabs(checkout::Module& module, const std::shared_ptr<store::SQLiteStore>& db, clock::FakeClock& clock) {
  checkout::Cart& cart = *module.Cart();
  const checkout::CartSnapshot sale = cart.Snapshot();
  // Parks the same sale under another cashier and customer and returns the new tab's id. The sale
  // is restored first each time, so that every tab starts from the same lines whatever the last
  // parking left in the cart. StationReference is called for its effect on the cart, not for its
  // result.
  auto park = [&](const char* cashier, std::optional<checkout::Customer> customer) {
    cart.Restore(sale);
    cart.SetCashier(cashier);
    cart.SetCustomer(customer);
    (void)cart.StationReference();
    return module.DraftTabs()->ParkCurrent(cart);
  };
  park("front desk", std::nullopt);
  // The clock moves between the parkings to give the tabs their ages. After 65 and then 12 minutes
  // the first tab is 77 minutes old, the second 12 and the third new.
  clock.Advance(std::chrono::minutes(65));
  const std::string pending = park("ada@shop.co", checkout::Customer{.ID = "c1", .Name = "Window table 12"});
  clock.Advance(std::chrono::minutes(12));
  park("", std::nullopt);
  // Puts the sale back, so that the pane shows a filled cart beside the parked tabs.
  cart.Restore(sale);
  const Context ctx = Context::Background();
  checkout::voidRepo repo(db);
  // Saved under the second tab's id and in the sending phase. The record goes in through the
  // database because the manager below picks it up from there, as it would after a restart.
  if (auto saved = repo.save(ctx, {.ClientRequestID = "gallery-tab-void",
                                   .Kind = std::string(checkout::kVoidKindTab),
                                   .OrderNumber = "Window table 12",
                                   .TabID = pending,
                                   .Phase = std::string(checkout::kPhaseSending),
                                   .CreatedAt = clock.Now(),
                                   .UpdatedAt = clock.Now()});
      !saved) {
    return FailWrap(saved.error(), "save tab void");
  }
  // The last argument is a shared_ptr made from an empty owner and the clock's address: it points
  // to the clock but never deletes it, as the stage owns it. The clock must therefore outlive the
  // manager.
  auto voids = std::make_shared<checkout::VoidManager>(checkout::VoidDeps{}, checkout::voidRepo(db), nullptr,
                                                       logging::Discard(),
                                                       std::shared_ptr<clock::Clock>(std::shared_ptr<void>(), &clock));
  // Restored before the module gets the manager, so the module starts with the tab's void already
  // known.
  if (auto restored = voids->Restore(ctx); !restored) return FailWrap(restored.error(), "restore voids");
  module.UseVoids(std::move(voids));
  return Ok();
}

// The cart pane's foot, or the payment beside the summary, as the scene has it.
Status stageFoot(register_panel::CheckoutPanel& panel, checkout::Module& module,
                 const std::shared_ptr<store::SQLiteStore>& db, clock::FakeClock& clock, RegisterScene::Foot foot) {
  using Probe = register_panel::CheckoutPanelProbe;
  checkout::Cart& cart = *module.Cart();
  // Works on the cart as stageCart left it. Only the tabs can fail, as only they write to the
  // database.
  switch (foot) {
    case Foot::kPlain:
      break;
    case Foot::kDiscount:
      cart.SetOrderDiscount(decimal::Decimal(10), "percentage");
      break;
    case Foot::kCoupon:
      // Here 500 is an amount off, where the discount scene above takes 10 as a percentage. The
      // coupon adds a discount of 1000 of its own.
      cart.SetOrderDiscount(decimal::Decimal(500), "amount");
      cart.SetCoupon(checkout::AppliedCoupon{.Code = "WELCOME", .DiscountAmount = decimal::Decimal(1000)});
      break;
    case Foot::kTabs:
      return stageTabs(module, db, clock);
    case Foot::kClearArmed:
      // The first tap of Clear, as the button's click gives it.
      Probe::ArmClear(panel);
      break;
    case Foot::kPaying: {
      cart.SetCustomer(checkout::Customer{.ID = "c1", .Name = "Bola Ade", .Phone = "+234 803 123 4567"});
      auto calls = std::make_shared<register_panel::testing::PaymentFlowCalls>();
      // The flow and this record share their state, so it is marked active before the panel gets
      // the flow and the first frame already finds a payment under way.
      calls->active = true;
      Probe::UsePaymentFlow(panel, std::make_unique<register_panel::testing::RecordingPaymentFlow>(calls));
      break;
    }
  }
  return Ok();
}

// The void dialog over the cart as the scene has it: Clear on a sent cart
// opens it; the states after that are set as staff taps would leave them.
void stageVoid(register_panel::CheckoutPanel& panel, checkout::Module& module, clock::FakeClock& clock,
               RegisterScene::Void state) {
  using Probe = register_panel::CheckoutPanelProbe;
  using Dialog = register_panel::VoidDialogProbe;
  if (state == Void::kNone) return;
  register_panel::voidDialog& dialog = Probe::Voids(panel);
  // Opens the dialog directly and leaves before a reason or an answer is set, so it stays at its
  // check.
  if (state == Void::kChecking) {
    (void)dialog.Open("Void sale · Order 1042", "Void sale", {});
    return;
  }
  (void)module.Cart()->StationReference();
  // This is what turns Clear into a void: on a cart not yet sent, the same ArmClear only arms the
  // button, as the foot's scene shows. The kitchen reference is asked for first so that the sent
  // cart has one.
  module.Cart()->SetStationFired(true);
  Probe::ArmClear(panel);
  if (state == Void::kIdle) return;
  // The armed, submitting and error states all lie after the choice of a reason, so they share
  // this step.
  Dialog::Pick(dialog, "wrong_items");
  // The time given lies 5 seconds ahead. Each shot moves the clock on by 1 second, so it is still
  // ahead in the light shot, with 4 left, and in the dark one, with 3.
  if (state == Void::kArmed) Dialog::Arm(dialog, clock.SteadyNow() + std::chrono::seconds(5));
  if (state == Void::kSubmitting) Dialog::Submitting(dialog);
  // The failure carries the dialog's current generation, so that it counts as the answer to this
  // opening and not to an earlier one.
  if (state == Void::kError) dialog.Fail(dialog.generation(), "This tab has no kitchen reference");
}

}  // namespace

// Makes the window and the checkout module and returns the panel without registering it: the
// caller stages its state first and then hands it to the app. The runner decides whether work that
// the panel starts is run or held. The link may be null, which leaves the module without a cloud
// link.
std::shared_ptr<register_panel::CheckoutPanel> ScreenStage::buildRegister(std::unique_ptr<clock::TaskRunner> tasks,
                                                                          std::shared_ptr<connect::Module> link) {
  shell::AppWindowParts parts = Parts();
  tasks_ = std::move(tasks);
  parts.tasks = tasks_.get();
  app_ = std::make_unique<shell::AppWindow>(std::move(parts));
  for (const shell::ScreenInfo& screen : shell::kScreens) {
    // The checkout screen gets no placeholder, as the caller registers the real panel for it.
    if (screen.ID != "checkout") app_->RegisterPanel(std::make_shared<shell::PlaceholderPanel>(screen));
  }
  // Parked tabs take their times from the stage's clock.
  checkout_ = checkout::NewModule(nullptr, std::move(link),
                                  {.Clock = std::shared_ptr<clock::Clock>(std::shared_ptr<void>(), &clock_)});
  return register_panel::NewCheckoutPanel(checkout_, {.window = window_.get(), .tasks = tasks_.get(), .clock = &clock_},
                                          logging::Discard(), nullptr);
}

Result<std::unique_ptr<ScreenStage>> ScreenStage::NewRegister(const RegisterScene& scene, const StageLook& look) {
  auto stage = Open(scene.sizeDp, look);
  if (!stage) return stage;
  auto& s = **stage;
  auto panel = s.buildRegister(std::make_unique<InlineTasks>());
  // The order matters. The shelf's state may fill the cart, stageCart then keeps or replaces it,
  // the foot discounts or parks what is there, and the overlay and the void dialog come on top of
  // the finished cart.
  stageRegister(*panel, *s.checkout_->Cart(), scene.state, s.clock_);
  stageCart(*panel, *s.checkout_->Cart(), scene.cart);
  if (auto staged = stageFoot(*panel, *s.checkout_, s.db_, s.clock_, scene.foot); !staged) return Fail(staged.error());
  StageRegisterOverlay(*panel, *s.checkout_->Cart(), scene.overlay);
  stageVoid(*panel, *s.checkout_, s.clock_, scene.dialog);
  s.app_->RegisterPanel(std::move(panel));
  return stage;
}

// Two printers, and today's label jobs: printed, failed and waiting.
Status ScreenStage::addFigures() {
  const Context ctx = Context::Background();
  for (const char* id : {"P1", "P2"}) {
    // The ids are fixed and repeats are ignored, because a stage shot in both palettes comes
    // through here twice: the second run adds nothing and the figures stay the same.
    if (auto added = db_->Exec(ctx,
                               "INSERT OR IGNORE INTO printers (id, name, address, printer_type) "
                               "VALUES (?, ?, ?, 'label')",
                               id, std::string("Printer ") + id, std::string(id) + "_Queue");
        !added) {
      return FailWrap(added.error(), "add printer");
    }
  }
  // Taken from the stage's clock, which the dashboard also reads, so that both mean the same day.
  const std::string today = timetext::FormatSQLite(clock_.Now());
  // Eleven jobs in all: seven printed, two failed, one pending and one retrying.
  const char* statuses[] = {"printed", "printed", "printed", "printed", "printed", "printed", "printed",
                            "failed",  "failed",  "pending", "retrying"};
  int n = 0;
  for (const char* status : statuses) {
    const std::string id = "job-" + std::to_string(++n);
    // The id is bound once and used twice, as ?1, for the key columns. SQLite numbers each plain ?
    // one above the highest so far, so the others are 2, 3 and 4: the status and the two times.
    if (auto added = db_->Exec(ctx,
                               "INSERT OR IGNORE INTO print_jobs (id, idempotency_key, printer_id, status, payload, "
                               "label_spec, created_at, updated_at) VALUES (?1, ?1, 'P1', ?, '{}', '{}', ?, ?)",
                               id, status, today, today);
        !added) {
      return FailWrap(added.error(), "add label job");
    }
  }
  return Ok();
}

// The figures are added before any frame, so the dashboard finds them when it is first shown.
Result<print::Image> ScreenStage::Shoot(const ScreenScene& scene, bool dark) {
  if (scene.figures) {
    if (auto added = addFigures(); !added) return Fail(added.error());
  }
  return ShootScreen(scene.mode, scene.screenID, dark);
}

// Enters the mode, switches to the screen and captures once more when it has settled. Two captures
// serve only to move the app along and are thrown away; the third is the picture. The optional
// `prepare` runs once the screen has been laid out, for changes that need it to be there, and its
// effect shows in the final frame.
Result<print::Image> ScreenStage::ShootScreen(std::string_view mode, std::string_view screenID, bool dark,
                                              const std::function<void()>& prepare) {
  app_->setThemeMode(std::string(dark ? shell::kDarkMode : shell::kLightMode));
  app_->handleModeSwitch(std::string(mode));
  auto layout = [&](toolkit::Context& ctx) { app_->layoutFrame(ctx); };
  // The first frame enters the mode; then the screen, once it has slid in.
  if (auto entered = window_->Capture(layout); !entered) return entered;
  app_->switchPanel(screenID);
  if (auto shown = window_->Capture(layout); !shown) return shown;
  if (prepare) prepare();
  // Animations follow the stage's clock, which stands still between captures, so without this step
  // the screen would be caught at the start of its slide.
  clock_.Advance(std::chrono::seconds(1));
  return Settle(layout, dark);
}

toolkit::WindowHost& ScreenStage::Host() { return *window_; }

// Only the last capture of a shot goes through here, so the callback sees the settled frame and
// not the ones before it. A failed capture is returned without calling it.
Result<print::Image> ScreenStage::Settle(toolkit::FrameLayout layout, bool dark) {
  auto shot = window_->Capture(layout);
  if (shot && settled_) settled_(dark, window_->Record());
  return shot;
}

// Plays the pairing screen to the state the scene asks for in a headless driver, and only then
// builds the app window around it. The typing and the waiting are done before the first shot, so
// the shots themselves only draw.
Result<std::unique_ptr<ScreenStage>> ScreenStage::NewPairing(const PairingScene& scene, toolkit::Point sizeDp,
                                                             const StageLook& look) {
  auto stage = Open(sizeDp, look);
  if (!stage) return stage;
  auto& s = **stage;
  shell::SettingsRows rows(*s.db_);
  // Both rows are needed: the last mode to have one to return to, and the flag to take it without
  // asking. Without them the first frame would stay on the choice of mode.
  if (!rows.Write(mode_screen::kLastModeKey, shell::kToolsMode) || !rows.Write(mode_screen::kRememberModeKey, "true")) {
    return Fail("pairing stage: settings rows not written");
  }
  s.backend_ = fakes::HttpFake::Start();
  // The only scripted reply refuses the pairing, which is how the error scene gets its message.
  // The fake has to run before the module's configuration is made, as its address goes in there.
  s.backend_->Script("POST", "/v1/public/brenk/pair/",
                     {{.status = 400, .body = "{}", .content_type = "application/json"}});
  s.module_ = connect::NewModule({.Keys = platform::NewFileKeyStore(s.dir_ / "keys")});
  core::ModuleDeps deps{.Store = s.db_,
                        .EventBus = std::make_shared<events::testing::RecordingBus>(),
                        .Config = config::NewProvider({{"connect.base_url", s.backend_->BaseUrl()}}, "")->Sub("connect"),
                        .DeviceID = "01HZXW3QGALLERY000000000000",
                        .AppVersion = "0.0.0"};
  if (auto ready = s.module_->Init(Context::Background(), deps); !ready) return FailWrap(ready.error(), "cloud link");

  // The screen's logo goes to the window's textures; its input and its
  // frame queue are the driver's.
  auto driver = toolkit::testing::Headless::New({.sizeDp = sizeDp, .density = look.density});
  s.driver_ = std::move(driver);
  // The picture is taken in the window, not in the driver, so the textures have to be the
  // window's. The driver must be gone before the window is.
  s.driver_->SetTextures(&s.window_->Textures());
  if (scene.answered) {
    // With a real pool the attempt goes out and the reply comes back from another thread. Held
    // tasks never run, so the other scenes stay as the typing left them.
    s.attempts_ = std::make_unique<clock::TaskPool>(1, 1);
  } else {
    s.attempts_ = std::make_unique<shell::testing::HeldTasks>();
  }
  s.desktop_ = platform::NewDesktop();
  s.splash_ = splash::NewSplashScreen(s.module_, *s.driver_, logging::Discard(), *s.attempts_, *s.desktop_,
                                      Context::Background(), {});
  auto frame = [&] { return s.driver_->Frame([&](toolkit::Context& ctx) { s.splash_->Layout(ctx, s.driver_->theme()); }); };
  // Drawn before any input, because the click below finds the field in the record of this frame.
  if (auto drawn = frame(); !drawn) return Fail(drawn.error());
  if (!scene.typed.empty()) {
    for (const auto& area : s.driver_->Record().areas) {
      if (area.role != toolkit::Role::kTextField) continue;
      // Clicks the middle of the first text field. The frame after the click takes the focus and
      // the text goes in only then, or it would have no field to land in.
      s.driver_->Click({(area.rect.x0 + area.rect.x1) / 2, (area.rect.y0 + area.rect.y1) / 2});
      break;
    }
    (void)frame();
    s.driver_->Text(std::string(scene.typed));
    (void)frame();
  }
  // A frame is drawn at each try, so that the screen can take up what the other thread has
  // finished. A frame that fails counts as not yet, and the wait ends in an error when its time is
  // up. Scenes without an answer skip this, since a held attempt would never end.
  if (scene.answered && !testsupport::Eventually([&] { return frame() && !s.splash_->isPairing(); })) {
    return Fail("pairing stage: the attempt did not end");
  }

  shell::AppWindowParts parts = s.Parts();
  s.writes_ = std::make_unique<clock::TaskPool>(1, 4);
  parts.modeScreen = mode_screen::NewModeScreen(s.db_, *s.window_, logging::Discard(), *s.writes_);
  // The app shares the screen with the stage, with its typed code and its outcome already in it.
  parts.pairingScreen = s.splash_;
  parts.paired = false;
  s.app_ = std::make_unique<shell::AppWindow>(std::move(parts));
  return stage;
}

Result<print::Image> ScreenStage::ShootPairing(bool dark) {
  app_->setThemeMode(std::string(dark ? shell::kDarkMode : shell::kLightMode));
  auto layout = [&](toolkit::Context& ctx) { app_->layoutFrame(ctx); };
  // The first frame takes the remembered mode; the next shows the pairing.
  if (auto first = window_->Capture(layout); !first) return first;
  return Settle(layout, dark);
}

Result<print::Image> ScreenStage::ShootMode(bool dark) {
  app_->setThemeMode(std::string(dark ? shell::kDarkMode : shell::kLightMode));
  auto layout = [&](toolkit::Context& ctx) { app_->layoutFrame(ctx); };
  if (auto first = window_->Capture(layout); !first) return first;
  // Lets a second pass between the discarded frame and the picture, as ShootScreen does.
  clock_.Advance(std::chrono::seconds(1));
  return Settle(layout, dark);
}

}  // namespace qb::screens

namespace qb::screens {

// No app window is made here: ShootSidebar builds the sidebar itself for each shot, so nothing is
// left over from one palette to the next.
Result<std::unique_ptr<ScreenStage>> ScreenStage::NewSidebar(const StageLook& look) { return Open({1280, 800}, look); }

Result<print::Image> ScreenStage::ShootSidebar(const SidebarScene& scene, bool dark) {
  // Seven bytes that begin like a PNG but are too few to be one, so the logo cannot be decoded.
  // They are static so as to outlive the sidebar that is given them.
  static constexpr std::uint8_t kBroken[] = {0x89, 'P', 'N', 'G', 0, 1, 2};
  shell::SidebarImages images;
  if (scene.failedLogo) images.logo = kBroken;
  std::unique_ptr<shell::Sidebar> sidebar = shell::NewSidebar(*window_, "1.4.6 (34c1c96)", nullptr, nullptr, images);
  sidebar->SetMode(std::string(scene.mode));
  sidebar->Collapsed = scene.collapsed;
  sidebar->Connected = scene.connected;
  sidebar->IsDark = dark;
  // When signed out, the name, the store and the switcher stay at the sidebar's defaults.
  if (scene.signedIn) {
    sidebar->IsLoggedIn = true;
    sidebar->ShowSwitcher = true;
    sidebar->UserName = "Ann O.";
    sidebar->StoreName = "Main Street";
  }
  sidebar->SetBadge(shell::kIncomingOrdersScreen.ID, scene.badge);
  // The number of the scene becomes the sidebar's state by a plain cast. Version, size and
  // progress are filled in for every scene, and the state decides which of them matter; only state
  // 5 gets an error text.
  sidebar->UpdateState = static_cast<shell::UpdateBannerState>(scene.update);
  sidebar->UpdateVersion = "2.1.0";
  sidebar->UpdateFileSizeHuman = "48 MB";
  sidebar->UpdateProgress = 0.42;
  sidebar->UpdateInstalling = scene.installing;
  if (scene.update == 5) sidebar->UpdateError = "checksum mismatch";
  // Stands in for the page beside the sidebar, on the first screen of the mode, and gives the
  // active id.
  shell::PlaceholderPanel firstScreen(scene.mode == shell::kCheckoutMode ? shell::kCheckoutScreen
                                                                         : shell::kDashboardScreen);

  // There is no app to pass the palette on here, so the theme is switched directly.
  theme_->applyMode(std::string(dark ? shell::kDarkMode : shell::kLightMode));
  // Lives outside the layout so that both captures share it. Made inside, the page's entry would
  // begin again in the second frame and never finish.
  components::Tween entry;
  auto layout = [&](toolkit::Context& ctx) {
    const toolkit::Point size = ctx.constraints.max;
    toolkit::Fill(ctx, {0, 0, size.x, size.y}, theme_->Quarn.Background);
    shell::LayoutMain(ctx, theme_->Toolkit,
                      {.sidebar = [&](toolkit::Context& c) { return sidebar->Layout(c, theme_->Toolkit); },
                       .activeID = firstScreen.ID(),
                       .active = &firstScreen,
                       .pageEntry = &entry});
  };
  // The first frame bakes the fonts; the next, once the page has slid in.
  if (auto first = window_->Capture(layout); !first) return first;
  clock_.Advance(std::chrono::seconds(1));
  return Settle(layout, dark);
}

}  // namespace qb::screens

namespace qb::screens {
namespace {

// The void behind a card of the tone: awaiting a manager, a cancelled tab
// to clear, a void with a card and a cash refund owed, and an offline void
// the backend cannot place with its cash still to hand back.
checkout::VoidRecord cardVoid(int tone) {
  // The common ground is a synced void of a paid order with an answer from the backend; the tones
  // below change only what sets them apart.
  checkout::VoidRecord record{.ClientRequestID = "gallery-void",
                              .Kind = std::string(checkout::kVoidKindOrder),
                              .OrderNumber = "1042",
                              .ReasonCode = "wrong_items",
                              .Phase = std::string(checkout::kPhaseSynced),
                              .Target = register_panel::testing::PaidSale()};
  record.Wire = checkout::VoidWire{};
  record.Wire->Currency = "NGN";
  auto refund = [](std::string id, std::string method, std::string amount) {
    return checkout::TillRefund{.PaymentID = std::move(id), .Method = std::move(method), .Amount = std::move(amount),
                                .Currency = "NGN", .Status = "required", .Reference = {}, .ConfirmedBy = {},
                                .ConfirmedAt = {}};
  };
  // Success is a tab's void that one person asked for and another decided. Warning is completed
  // but still owes 1500 by card and 1000 in cash. The default, used for the info tone, waits for
  // approval.
  switch (tone) {
    case components::ToneSuccess:
      record.Kind = std::string(checkout::kVoidKindTab);
      record.OrderNumber = "Window table 12";
      record.Status = "completed";
      record.Wire->ApprovalMode = "manager";
      record.Wire->RequestedBy = checkout::VoidPerson{.ID = "u-1", .Name = "Ada"};
      record.Wire->DecidedBy = checkout::VoidPerson{.ID = "u-2", .Name = "Grace"};
      break;
    case components::ToneWarning:
      record.Status = "completed";
      record.Wire->TillRefunds = {refund("p-2", "card", "1500"), refund("p-1", "cash", "1000")};
      break;
    case components::ToneDanger:
      record.Phase = std::string(checkout::kPhaseStranded);
      record.Offline = true;
      // The backend never placed this void, so there is no answer to show, and the one set above
      // is taken away again.
      record.Wire.reset();
      break;
    default:
      record.Status = "pending_approval";
      break;
  }
  return record;
}

}  // namespace

Result<std::unique_ptr<ScreenStage>> ScreenStage::NewVoidCards(const StageLook& look) {
  // A low, narrow window, as it shows the cards alone with no screen around them. The runner is
  // set because ShootVoidCards passes it on to them.
  auto stage = Open({760, 160}, look);
  if (!stage) return stage;
  (*stage)->tasks_ = std::make_unique<InlineTasks>();
  return stage;
}

Result<print::Image> ScreenStage::ShootVoidCards(const VoidCardScene& scene, bool dark) {
  // Declared before the cards, whose callback reads it by reference, so it is still there when
  // they are destroyed. Cards and record are made anew for each shot.
  const std::vector<checkout::VoidRecord> records = {cardVoid(scene.tone)};
  register_panel::voidAttention cards(
      {.window = window_.get(), .tasks = tasks_.get(), .clock = &clock_, .logger = logging::Discard()}, {}, {},
      [&] { return records; });
  theme_->applyMode(std::string(dark ? shell::kDarkMode : shell::kLightMode));
  auto layout = [&](toolkit::Context& ctx) {
    const toolkit::Point size = ctx.constraints.max;
    toolkit::Fill(ctx, {0, 0, size.x, size.y}, theme_->Quarn.Background);
    toolkit::Inset::Uniform(24).Layout(ctx, [&](toolkit::Context& c) { return cards.Layout(c, theme_->Toolkit); });
  };
  // The first frame bakes the fonts; the second shows them.
  if (auto first = window_->Capture(layout); !first) return first;
  return Settle(layout, dark);
}

}  // namespace qb::screens
