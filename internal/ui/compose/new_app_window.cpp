/*
 * Builds the program's window from a prepared configuration and takes it down again. NewAppWindow
 * works in order of need: theme, host window, print stack, local API and sync loops, task pool,
 * gate screens, shell, panels, and last the bus subscriptions that reach them. The panels borrow
 * bare pointers to the host, the tasks, the clock and parts of the print stack, which
 * ComposedWindow owns, so those pointers hold only as long as it does. An absent module arrives as
 * null and its branch is skipped. The destructor starts from the far end: bus handlers first, then
 * running work, then the panels' cleanup.
 */
#include "internal/ui/compose/new_app_window.h"

#include <set>

#include "internal/clock/serial_runner.h"
#include "internal/config/provider.h"
#include "internal/core/module.h"
#include "internal/events/topic.h"
#include "internal/card_reader/local_api.h"
#include "internal/card_reader/service.h"
#include "internal/localapi/server.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/connect/client/back_office.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/incoming_orders/module.h"
#include "internal/modules/kiosk/topics.h"
#include "internal/modules/offline_orders/topics.h"
#include "internal/modules/till/service.h"
#include "internal/scale/module.h"
#include "internal/scale/registry.h"
#include "internal/ui/compose/damage_banner.h"
#include "internal/ui/compose/local_api.h"
#include "internal/ui/compose/print_pipeline.h"
#include "internal/ui/compose/registration.h"
#include "internal/ui/compose/scale_peripherals.h"
#include "internal/ui/compose/settings_screen.h"
#include "internal/ui/compose/sign_in_effects.h"
#include "internal/ui/compose/sync_loops.h"
#include "internal/ui/compose/update_banner.h"
#include "internal/ui/compose/window_effects.h"
#include "internal/ui/dashboard/dashboard.h"
#include "internal/ui/panels/auth/login_screen.h"
#include "internal/ui/panels/duties/panel.h"
#include "internal/ui/panels/hardware/card_reader_panel.h"
#include "internal/ui/panels/hardware/scale_panel.h"
#include "internal/ui/panels/incoming/incoming_banner.h"
#include "internal/ui/panels/incoming/order_source.h"
#include "internal/ui/panels/incoming/panel.h"
#include "internal/ui/panels/lookups/customers_panel.h"
#include "internal/ui/panels/lookups/inventory_panel.h"
#include "internal/ui/panels/offline_orders/offline_orders_panel.h"
#include "internal/ui/panels/orders/orders_panel.h"
#include "internal/ui/panels/print/printers/hosted_stations.h"
#include "internal/ui/panels/print/history/history_panel.h"
#include "internal/ui/panels/print/label/label_panel.h"
#include "internal/ui/panels/print/shipping/shipping_panel.h"
#include "internal/ui/panels/print/printers/printers_panel.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/panels/settings/checkout_settings_panel.h"
#include "internal/ui/panels/settings/settings_panel.h"
#include "internal/ui/panels/tabs/saved_tabs_panel.h"
#include "internal/ui/panels/till/till_panel.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/shell/window/placeholder.h"
#include "internal/ui/shell/navigation/screens.h"
#include "internal/ui/shell/theme/theme.h"
#include "internal/ui/shell/window/window_state.h"
#include "internal/ui/toolkit/window/window.h"

namespace qb::compose {
namespace {

// A floor in dp, handed to the window through its options; the restored size is passed on as it is
// and not compared with this here.
constexpr toolkit::Point kMinWindowDp{800, 600};
// The window's own few tasks, each screen's loads and the pairing attempts.
constexpr std::size_t kWindowWorkers = 2;
// One pool with this queue serves the gate screens, the shell and the panels alike, so slow work
// on one screen takes a worker from the others: two long calls occupy both.
constexpr std::size_t kWindowQueue = 64;

// A theme that cannot be made does not stop the window: the error is logged and the default theme
// of the same mode is used, so a configured dark or light choice survives the fallback.
std::unique_ptr<shell::QuarnTheme> MakeTheme(const config::Provider& cfg, const logging::Logger& logger) {
  const shell::ThemeMode mode = shell::ConfiguredMode(cfg.GetString("ui.theme"));
  auto theme = shell::NewQuarnTheme(mode);
  if (theme) return std::move(*theme);
  logger.Error("failed to create theme, using defaults", {{"error", theme.error()}});
  return shell::DefaultQuarnTheme(mode);
}

// Turns the saved state into window options. A maximized window is given no size, so sizeDp keeps
// its default and the saved size is not mistaken for the maximized one.
toolkit::WindowOptions OptionsFor(const shell::RestoredWindow& restored, const logging::Logger& logger) {
  toolkit::WindowOptions options;
  options.title = "Quarn Brenk";
  options.minSizeDp = kMinWindowDp;
  options.maximized = restored.maximized;
  if (!restored.maximized) options.sizeDp = restored.sizeDp;
  options.logger = logger;
  return options;
}

// The back office the duties screen links into: the one the backend's
// address names, else the configured one.
std::string BackOfficeOrigin(const config::Provider& cfg, const std::shared_ptr<connect::Module>& connect) {
  // Both the module and its client may be null; either way base stays empty and the configured
  // origin is still passed along as the second choice.
  const std::string base = connect && connect->APIClient() ? connect->APIClient()->BaseURL() : "";
  return connect::ostrelOrigin(base,
                               connect::ConfiguredBackOfficeOrigin(cfg.GetString(connect::kBackOfficeOriginKey)));
}

// Pairing credentials that do not load count as not paired.
bool Paired(connect::Module& connect) {
  // A missing credential store gives the same answer as a failed load, so the caller sees a plain
  // yes or no and the load error is dropped here.
  std::shared_ptr<connect::AuthStore> credentials = connect.AuthStore();
  return credentials && credentials->Load(Context::Background()).has_value();
}

}  // namespace

// Also runs for a half-built window: when the host window cannot be made, NewAppWindow returns
// with little more than the theme set, hence the null checks. The order of the steps matters,
// because each one ends something that may still call into what the later ones take apart. After
// this body the members go in reverse order of declaration, so the shell goes before the host
// window, and the host window before the print stack.
ComposedWindow::~ComposedWindow() {
  // The bus outlives the window: its handlers reach the window, and hold the
  // modules that hold the bus.
  for (const events::UnsubscribeFunc& unsubscribe : unsubs_) unsubscribe();
  // The pairing callback reaches the shell through a bare pointer to this object, so the tasks
  // have to end while app_ still exists.
  if (tasks_) tasks_->Stop();
  // After the tasks: a chooser's task ends by handing its write on.
  if (settings_.writes) settings_.writes->Stop();
  // Cleanup is called by hand because these panels are shared: the shell or a closure may hold one
  // longer, and its destructor could then run after the things it borrows are gone.
  if (dashboard_) dashboard_->Cleanup();
  if (incomingOrders_) incomingOrders_->Cleanup();
  if (incomingBanner_) incomingBanner_->Cleanup();
  if (printers_) printers_->Cleanup();
}

// The shell drives the run and lends the host window its layout function; the lambda is the only
// link between the two, and it needs window_ for as long as the loop runs.
Status ComposedWindow::Run() {
  return app_->Run([this](toolkit::FrameLayout layout) { return window_->Run(layout); });
}

// Takes the configuration by value because it moves OnClose out of it further down. The object is
// made first and filled step by step, so an early return destroys just what was built so far.
Result<std::unique_ptr<ComposedWindow>> NewAppWindow(AppWindowConfig config, const MakeWindow& make) {
  const logging::Logger& logger = config.Logger;
  std::unique_ptr<ComposedWindow> composed(new ComposedWindow());
  // The theme comes before the window since make borrows it by reference; theme_ is also declared
  // ahead of window_, so it is destroyed after it.
  composed->theme_ = MakeTheme(*config.Config, logger);
  // Used twice: here for the size and maximized state of the new window, and later in the shell's
  // parts, so both start from the same saved state.
  const shell::RestoredWindow restored = shell::RestoreWindowState(shell::SettingsRows(*config.Store), logger);
  auto window = make(OptionsFor(restored, logger), *composed->theme_);
  // The one failure that ends the build. Nothing is subscribed to the bus and no task pool exists
  // yet, so dropping the half-built object is enough.
  if (!window) return Fail(Wrap(window.error(), "create window"));
  composed->window_ = std::move(*window);

  // Null without the sign-in module. The print stack and the shell's sign-in share this one state,
  // so a print is attributed to the same staff member the shell shows.
  std::shared_ptr<auth::AuthState> staff = config.AuthModule ? config.AuthModule->State() : nullptr;
  composed->print_ = std::make_unique<PrintPipeline>(PrintPipelineDeps{.Store = config.Store,
                                                                       .EventBus = config.EventBus,
                                                                       .Config = config.Config,
                                                                       .Logger = logger,
                                                                       .ConnectModule = config.ConnectModule,
                                                                       .Staff = staff});
  PrintPipeline& print = *composed->print_;
  if (config.CheckoutModule) config.CheckoutModule->SetReceiptSpooler(print.ReceiptSpooler().get());
  shell::WindowServices services = print.Services();
  // The services are filled in here, before they are moved into the shell's parts. The local API
  // has to exist before the card reader and the scale can be attached to it, and the sync loops
  // need the print stack made above.
  if (config.ConnectModule) {
    composed->localAPI_ = NewWindowLocalAPI(print, config.ConnectModule, config.DatabaseDamage,
                                            WindowLocalAPIConfig(*config.Config), logger, config.Version,
                                            composed->clock_);
    services.localAPI = LocalAPIService(*composed->localAPI_);
    composed->syncLoops_ = NewSyncLoops(print, *config.ConnectModule, config.CheckoutModule, config.EventBus, logger,
                                        composed->clock_);
    AddSyncServices(composed->syncLoops_, services);
    // Attached over a read-only configuration too, as it takes the plain provider; only the
    // pairing service and the scale below need one that can be written.
    composed->localAPI_->AttachCardReader(std::make_shared<card_reader::LocalAPI>(config.Config));
    // The cast gives null for a read-only provider, and then neither scale_ nor cardReader_ is
    // set, which later leaves out their panels. The card reader service copies the pointer and the
    // scale module takes it by move, so the copy has to come first.
    if (auto writable = std::dynamic_pointer_cast<config::WritableProvider>(config.Config)) {
      composed->cardReader_ = std::make_shared<card_reader::Service>(
          card_reader::NewAPIClientDreskClient(config.ConnectModule->APIClient()), writable, logger);
      composed->scale_ =
          scale::NewModule(std::move(writable), scale::NewBuiltinRegistry(composed->clock_), logger, composed->clock_);
      composed->localAPI_->AttachScale(composed->scale_);
      // The cloud link outlives the window: it asks the scale only while the window has it.
      config.ConnectModule->SetPeripheralsFunc([scale = std::weak_ptr(composed->scale_)] {
        // The shared pointer from lock lives until the end of this expression, so the scale module
        // cannot vanish while it is being asked. Once the window has let go of it, lock gives null
        // and the call gets a null pointer.
        return scalePeripherals(scale.lock().get());
      });
    } else {
      logger.Warn("scale module skipped: config provider is read-only");
    }
  }

  // Made before the gate screens, the duties panel and the shell, each of which borrows it.
  composed->tasks_ = std::make_unique<clock::TaskPool>(kWindowWorkers, kWindowQueue);
  // onPaired looks up the shell when it is called, not now: app_ is still null at this point and
  // is set only after the parts are complete. Calling it during this build would dereference that
  // null.
  composed->gates_ = NewGateScreens({.store = config.Store,
                                     .connect = config.ConnectModule,
                                     .window = composed->window_->Host(),
                                     .logger = logger,
                                     .tasks = *composed->tasks_,
                                     .runContext = config.RunContext,
                                     .onPaired = [window = composed.get()] { window->App().SetPaired(true); }});
  // Its banner stands above every screen, so it is built before the shell.
  std::shared_ptr<duties::Panel> duties = duties::NewPanel({.authModule = config.AuthModule,
                                                            .connectModule = config.ConnectModule,
                                                            .window = &composed->window_->Host(),
                                                            .tasks = composed->tasks_.get(),
                                                            .desktop = composed->gates_.desktop.get(),
                                                            .backOfficeOrigin =
                                                                BackOfficeOrigin(*config.Config, config.ConnectModule),
                                                            .logger = logger});
  // The host, theme and clock are bare pointers into the composed window. All three are declared
  // before app_, so the shell is destroyed first and does not outlive them.
  shell::AppWindowParts parts{.host = &composed->window_->Host(),
                              .theme = composed->theme_.get(),
                              .store = config.Store,
                              .bus = config.EventBus,
                              .logger = logger,
                              .clock = &composed->clock_,
                              .version = config.Version,
                              .startTime = config.StartTime,
                              // The settings screen's last writes land before the program ends.
                              .onClose =
                                  [window = composed.get(), duties, close = std::move(config.OnClose)] {
                                    // Duties close first, then the pending settings writes finish,
                                    // and the caller's own shutdown comes last, so it runs after
                                    // the configuration has been written. settings_ is read at
                                    // closing time, since it is still empty when this closure is
                                    // made. The destructor stops the same writes again, so Stop
                                    // has to stand a second call.
                                    duties->Close();
                                    if (window->settings_.writes) window->settings_.writes->Stop();
                                    if (close) close();
                                  },
                              .receiptSpooler = print.ReceiptSpooler(),
                              .services = std::move(services),
                              .restored = restored};
  // The service is fetched from the module on each call instead of being stored, and the closure
  // shares ownership of the module, so it stays valid for as long as the shell keeps it.
  if (std::shared_ptr<auth::Module> auth = config.AuthModule) {
    parts.signIn = shell::SignInParts{
        .state = staff, .service = [auth] { return auth->Service(); }, .userPrefs = auth->UserPrefs()};
  }
  parts.tasks = composed->tasks_.get();
  // Above every screen, the pairing and sign-in screens too: a damaged
  // database may have lost the pairing itself.
  if (config.DatabaseDamage) {
    parts.alert = std::make_shared<DamageBanner>(config.DatabaseDamage, composed->window_->Host());
  }
  // Above every screen of the main layout, first of its banners.
  if (config.IncomingOrdersModule) {
    composed->incomingBanner_ =
        incoming::NewIncomingBanner({.source = incoming::ModuleOrderSource(config.IncomingOrdersModule),
                                     .bus = config.EventBus,
                                     .window = &composed->window_->Host(),
                                     .tasks = composed->tasks_.get(),
                                     .logger = logger});
    parts.banners.push_back(composed->incomingBanner_);
  }
  // Banners are listed in the order they are pushed: with the order monitor this is the second
  // one, without it the first.
  parts.banners.push_back(duties::BannerOf(duties));
  parts.modeScreen = composed->gates_.mode;
  parts.pairingScreen = composed->gates_.pairing;
  // Kept outside the branch because the sign-out subscription at the end needs the screen again;
  // it stays null without the sign-in module.
  std::shared_ptr<login::LoginScreen> signIn;
  if (config.AuthModule) {
    signIn = login::NewLoginScreen(config.AuthModule, composed->window_->Host(), logger, *composed->tasks_);
    signIn->LoadSuggestions();
    parts.signInScreen = signIn;
  }
  if (std::shared_ptr<connect::Module> connect = config.ConnectModule) {
    // Asked afresh at each call, and only the one OK state counts as healthy; a degraded or
    // unknown state reads as not healthy.
    parts.cloudHealthy = [connect] { return connect->HealthCheck().State == core::kHealthOK; };
    // A snapshot taken once while building. Later changes reach the shell through onPaired and the
    // pairing subscription, not through this field.
    parts.paired = Paired(*connect);
  }
  if (config.CheckoutModule) parts.offlineRepo = config.CheckoutModule->OfflineRepo();
  // Whatever the shell takes at construction must be in parts by now, as the move empties them.
  composed->app_ = std::make_unique<shell::AppWindow>(std::move(parts));
  // The closures below capture this reference. It stays good after the function returns, because
  // the shell sits on the heap and handing over the owning pointer does not move it.
  shell::AppWindow& app = *composed->app_;

  composed->dashboard_ = dashboard::NewDashboardPanel({.version = config.Version,
                                                       .startTime = config.StartTime,
                                                       .printerRepo = print.Printers(),
                                                       .jobRepo = print.LabelJobs(),
                                                       .bus = config.EventBus,
                                                       .window = &app.Host(),
                                                       .tasks = &app.Tasks(),
                                                       .clock = &composed->clock_,
                                                       .logger = logger});
  composed->dashboard_->OnNavigate = [&app](std::string_view id) { app.switchPanel(id); };
  app.RegisterPanel(composed->dashboard_);
  composed->printers_ = print_panels::NewPrintersPanel({.printService = &print.Service(),
                                                        .printerRepo = print.Printers(),
                                                        .bus = config.EventBus,
                                                        .window = &app.Host(),
                                                        .tasks = &app.Tasks(),
                                                        .logger = logger});
  if (std::shared_ptr<connect::Module> connect = config.ConnectModule) {
    // Asks the module for its station sync at each call, so the panel does not hold on to an old
    // answer. Both uses below get a copy of this closure, each keeping the module alive.
    auto stations = [connect] { return connect->StationSync(); };
    composed->printers_->SetHostedStations(
        print_panels::HostedStationsOf(stations, [connect] { return connect->ServerDeviceID(); }),
        print_panels::DistributedOf(stations));
  }
  app.RegisterPanel(composed->printers_);
  // Runs its work one piece at a time on the shared pool. Without it, two quick changes of a
  // choice, A then B, could go to the two workers together and A could be written last. It is made
  // first because the panel borrows it.
  composed->labelWrites_ = std::make_unique<clock::SerialRunner>(app.Tasks());
  composed->printLabel_ = print_panels::NewLabelPanel({.spooler = &print.LabelSpooler(),
                                                       .printerRepo = print.Printers(),
                                                       .renderer = print.Renderer(),
                                                       .bus = config.EventBus,
                                                       .window = &app.Host(),
                                                       .logger = logger,
                                                       .connectModule = config.ConnectModule,
                                                       .cfg = config.Config,
                                                       .tasks = &app.Tasks(),
                                                       .writes = composed->labelWrites_.get(),
                                                       .clock = &composed->clock_,
                                                       .desktop = composed->gates_.desktop.get()});
  app.RegisterPanel(composed->printLabel_);
  composed->history_ = print_panels::NewHistoryPanel({.jobRepo = print.LabelJobs(),
                                                      .spooler = &print.LabelSpooler(),
                                                      .bus = config.EventBus,
                                                      .window = &app.Host(),
                                                      .tasks = &app.Tasks(),
                                                      .clock = &composed->clock_,
                                                      .logger = logger});
  // The same activity object goes to the history and the shipping screens, so what one records
  // there the other can see.
  composed->history_->SetActivity(&print.Activity());
  app.RegisterPanel(composed->history_);
  composed->shipping_ = print_panels::NewShippingPanel({.connectModule = config.ConnectModule,
                                                        .printerRepo = print.Printers(),
                                                        .driver = print.Driver(),
                                                        .desktop = composed->gates_.desktop.get(),
                                                        .window = &app.Host(),
                                                        .tasks = &app.Tasks(),
                                                        .clock = &composed->clock_,
                                                        .logger = logger});
  composed->shipping_->SetActivity(&print.Activity());
  app.RegisterPanel(composed->shipping_);
  std::shared_ptr<offline_orders_panel::OfflineOrdersPanel> offlineOrders;
  // The register, orders, saved tabs and offline sales screens need the checkout module and are
  // left out together without it. offlineOrders is declared above the branch so that the bus
  // subscription at the end can find it.
  if (config.CheckoutModule) {
    auto checkoutPanel = register_panel::NewCheckoutPanel(
        config.CheckoutModule, {.window = &app.Host(), .tasks = &app.Tasks(), .clock = &composed->clock_}, logger,
        config.Config);
    // The panel knows nothing of the shell: switching user, signing in again and reprinting are
    // handed up through these three callbacks.
    checkoutPanel->SetSwitchUserCallback([&app] { app.handleSwitchUser(); });
    checkoutPanel->SetSignInAgainCallback([&app] { app.handleSignInAgain(); });
    checkoutPanel->SetReprintLastCallback([&app] { app.handleReprintLastReceipt(); });
    composed->orders_ = orders_panel::NewOrdersPanel(
        config.CheckoutModule, {.window = &app.Host(), .tasks = &app.Tasks(), .clock = &composed->clock_}, logger);
    auto savedTabs = tabs_panel::NewSavedTabsPanel(
        config.CheckoutModule, {.window = &app.Host(), .tasks = &app.Tasks(), .clock = &composed->clock_}, logger);
    savedTabs->OnNavigate = [&app](std::string_view id) { app.switchPanel(id); };
    // A tab restored under a payment would take the place of the cart being paid.
    savedTabs->RegisterPaying = [checkout = std::weak_ptr(checkoutPanel)] {
      const std::shared_ptr<register_panel::CheckoutPanel> shown = checkout.lock();
      // A register screen that no longer exists counts as not paying. The weak pointer is taken
      // before the panel is moved into the shell below, and it keeps the saved tabs from holding
      // the register screen alive.
      return shown && shown->Paying();
    };
    app.RegisterPanel(std::move(checkoutPanel));
    app.RegisterPanel(composed->orders_);
    app.RegisterPanel(std::move(savedTabs));
    offlineOrders = offline_orders_panel::NewOfflineOrdersPanel(
        config.CheckoutModule, {.window = &app.Host(), .tasks = &app.Tasks(), .clock = &composed->clock_},
        *composed->gates_.desktop, logger);
    offlineOrders->OnOpenOrder = [&app, orders = std::weak_ptr(composed->orders_)](std::string_view id) {
      // The shell switches to the orders screen before the sale is opened in it; if that panel is
      // already gone, only the switch happens. The id is copied into a string because the view may
      // not outlast the call.
      app.switchPanel(shell::kOrdersScreen.ID);
      if (const std::shared_ptr<orders_panel::OrdersPanel> shown = orders.lock()) shown->OpenOrder(std::string(id));
    };
    // Without the cloud link syncLoops_ is still in its default state here, so the wiring has to
    // cope with loops that were never made.
    WireSyncNow(*offlineOrders, composed->syncLoops_, print);
    app.RegisterPanel(offlineOrders);
  }
  // The lookups stand without their modules too: they then show "No store selected".
  const screen_kit::LookupHost lookupHost{.window = &app.Host(), .tasks = &app.Tasks()};
  app.RegisterPanel(lookups_panel::NewInventoryPanel(config.CheckoutModule, lookupHost, logger));
  app.RegisterPanel(lookups_panel::NewCustomersPanel(config.AuthModule, lookupHost, logger));
  // Opened from its banner mid-frame: the switch waits for the next frame.
  duties->OnOpen = [&app] { app.PostEffect([](shell::AppWindow& window) { window.switchPanel("duties"); }); };
  app.RegisterPanel(duties);
  // A second cast, since the earlier pointer was local to the cloud link's branch and moved away.
  // Over a read-only provider settings_ stays empty, and its null writes then also hold back the
  // scale and card reader panels below.
  if (auto writable = std::dynamic_pointer_cast<config::WritableProvider>(config.Config)) {
    composed->settings_ = NewSettingsScreen(app, {.config = std::move(writable),
                                                  .store = config.Store,
                                                  .logLevel = config.LogLevel,
                                                  .connect = config.ConnectModule,
                                                  .checkout = config.CheckoutModule,
                                                  .incomingOrders = config.IncomingOrdersModule,
                                                  .autostart = config.AutoStart,
                                                  .desktop = *composed->gates_.desktop,
                                                  .logger = logger,
                                                  .version = config.Version,
                                                  .startTime = config.StartTime});
    app.RegisterPanel(composed->settings_.panel);
    app.RegisterPanel(composed->settings_.checkoutSettings);
  }
  // scale_ exists only with both the cloud link and a writable configuration. Sharing the settings
  // screen's writer matters because two writers of one configuration could overwrite each other's
  // changes.
  if (composed->scale_ && composed->settings_.writes) {
    // Saving rewrites the configuration in turn with the settings screen's writes.
    app.RegisterPanel(std::make_shared<hardware::ScalePanel>(hardware::ScaleParts{.module = composed->scale_,
                                                                                  .window = &app.Host(),
                                                                                  .tasks = &app.Tasks(),
                                                                                  .writes = composed->settings_.writes.get(),
                                                                                  .logger = logger}));
  }
  // Stands after the settings screen for the same reason as the scale panel: it borrows the writer
  // made there.
  if (composed->cardReader_ && config.ConnectModule && composed->settings_.writes) {
    // Unpairing rewrites the configuration in turn with the settings screen's writes.
    app.RegisterPanel(std::make_shared<hardware::CardReaderPanel>(
        hardware::CardReaderParts{.service = composed->cardReader_,
                                  .resolver = {.AuthStore = config.ConnectModule->AuthStore(),
                                               .Reachability = config.ConnectModule->Reachability()},
                                  .window = &app.Host(),
                                  .tasks = &app.Tasks(),
                                  .writes = composed->settings_.writes.get(),
                                  .logger = logger}));
  }
  if (config.IncomingOrdersModule) {
    composed->incomingOrders_ = incoming::NewPanel({.module = config.IncomingOrdersModule,
                                                    .bus = config.EventBus,
                                                    .window = &app.Host(),
                                                    .tasks = &app.Tasks(),
                                                    .clock = &composed->clock_,
                                                    .authModule = config.AuthModule,
                                                    .spooler = print.ReceiptSpooler(),
                                                    .logger = logger});
    app.RegisterPanel(composed->incomingOrders_);
  }
  // The banner was built before the shell, so its action can only be wired now that there is a
  // shell to switch.
  if (composed->incomingBanner_) {
    composed->incomingBanner_->OnOpenPanel = [&app] { app.switchPanel(shell::kIncomingOrdersScreen.ID); };
  }
  // The cash shifts of the signed-in staff member, over the cloud link's
  // REST client; without it the placeholder stays.
  if (std::shared_ptr<connect::APIClient> rest = config.ConnectModule ? config.ConnectModule->APIClient() : nullptr;
      rest && config.CheckoutModule && config.AuthModule) {
    // Needs three things at once: the checkout module, the sign-in module and a REST client that
    // is not null. A cloud link whose client is null is treated like no link at all.
    app.RegisterPanel(till_panel::NewTillPanel(
        {.module = config.CheckoutModule,
         .service = std::make_shared<till::Service>(config.AuthModule->State(), std::move(rest), logger),
         .window = &app.Host(),
         .tasks = &app.Tasks(),
         .logger = logger}));
  }
  // Every screen not built yet keeps its place in the sidebar.
  std::set<std::string, std::less<>> built;
  // Has to follow the last real registration, or a finished screen would get a placeholder beside
  // it. For example, when the REST client is null the till panel is not registered, its id is
  // missing from this set, and a listed screen with that id gets a placeholder.
  for (const auto& panel : app.Panels()) built.insert(panel->ID());
  // The flag tells the list whether there is a checkout module, so that the screens that depend on
  // it can be left out entirely instead of standing as placeholders.
  for (const shell::ScreenInfo& screen : WindowScreens(config.CheckoutModule != nullptr)) {
    if (!built.contains(screen.ID)) app.RegisterPanel(std::make_shared<shell::PlaceholderPanel>(screen));
  }

  // Subscriptions come last because a handler may run as soon as it is registered, and by now the
  // shell and the panels it reaches are complete.
  events::Bus& bus = *config.EventBus;
  // Collects the functions that end each subscription; the destructor calls them. One that is not
  // kept here would leave its handler on the bus after the window is gone.
  auto keep = [&](std::vector<events::UnsubscribeFunc> unsubs) {
    for (auto& unsub : unsubs) composed->unsubs_.push_back(std::move(unsub));
  };
  if (config.AuthModule) keep(FollowSignIn(app, bus, config.AuthModule));
  if (signIn) {
    // A sign-out empties the sign-in screen; its reset is safe from the bus.
    keep({events::Subscribe(bus, kiosk::kUserLoggedOut, [screen = std::weak_ptr(signIn)](const Context&, const auto&) {
      // The weak pointer lets the screen go while the handler is still registered; a sign-out
      // after that does nothing and still reports success to the bus.
      if (std::shared_ptr<login::LoginScreen> s = screen.lock()) s->Reset();
      return Ok();
    })});
  }
  if (std::shared_ptr<incoming_orders::Module> orders = config.IncomingOrdersModule) {
    keep({FollowActionableOrders(app, bus)});
    // Read once while building, so a change to this setting takes effect only with the next
    // window.
    if (config.Config->GetBool("incoming_orders.raise_window_on_alert")) RaiseOnAlert(app, *orders);
  }
  if (config.CheckoutModule) keep({FollowOfflineSales(app, bus)});
  if (offlineOrders) {
    // The reload stages its list and asks for the frame that shows it.
    keep({events::Subscribe(bus, offline_orders::kChanged,
                            [screen = std::weak_ptr(offlineOrders)](const Context&, const events::NoPayload&) {
                              // Follows the same pattern as the sign-out handler: the subscription
                              // does not keep the panel alive, and a change that arrives after it
                              // is gone is ignored without an error.
                              if (std::shared_ptr<offline_orders_panel::OfflineOrdersPanel> s = screen.lock())
                                s->loadOffline();
                              return Ok();
                            })});
  }
  if (config.ConnectModule) keep(FollowPairing(app, bus));
  // Unlike the subscriptions above, these depend on no module, so updates are followed in every
  // configuration.
  keep(FollowUpdates(app, bus));
  WireUpdateActions(app, bus, logger);
  return composed;
}

}  // namespace qb::compose
