#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cmd/quarn-brenk/register_modules.h"
#include "internal/config/load.h"
#include "internal/config/provider.h"
#include "internal/events/topic.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/offline_orders/repo.h"
#include "internal/modules/offline_orders/topics.h"
#include "internal/store/damage.h"
#include "internal/store/errors.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/compose/new_app_window.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/shell/navigation/screens.h"
#include "internal/ui/shell/theme/theme.h"
#include "internal/ui/compose/testing/headless_window.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::cli {
namespace {

using namespace std::chrono_literals;

using compose::testing::HeadlessWindow;
using ::testing::HasSubstr;
using ::testing::Not;

// The window as the program composes it: the real core with the program's
// modules, prepared over a migrated database in a private profile, with the
// headless driver as the host.
class WindowCompositionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.UnsetPrefixed("QUARN_BRENK_");
    env_.Set("HOME", home_.path().string());
    BeforeStart();
    saved_default_ = logging::Default();
    auto config = config::Load(logging::Discard());
    ASSERT_TRUE(config) << config.error().Message();
    app_ = core::App::FromConfig(*config, {.log_writer = log_.Writer()});
    modules_ = RegisterModules(*app_, {.version = "v0.0.1"});
    ASSERT_TRUE(app_->Prepare(Context::Background()));
    core::AppDeps deps = app_->Deps();
    auto made = compose::NewAppWindow(
        {.Store = deps.Store,
         .DatabaseDamage = deps.DatabaseDamage,
         .EventBus = deps.EventBus,
         .Config = deps.Config,
         .Logger = logging::Default(),
         .Version = "v0.0.1",
         .OnClose = [this] { ++closed_; },
         .ConnectModule = modules_.Connect,
         .AuthModule = modules_.Auth,
         .CheckoutModule = modules_.Checkout,
         .IncomingOrdersModule = modules_.IncomingOrders},
        [this](const toolkit::WindowOptions&, shell::QuarnTheme& theme) {
          theme.Toolkit.fonts = &driver_->Fonts();
          return Result<std::unique_ptr<compose::HostWindow>>(std::make_unique<HeadlessWindow>(*driver_));
        });
    ASSERT_TRUE(made) << made.error().Message();
    window_ = std::move(*made);
  }
  // What the profile holds before the program starts.
  virtual void BeforeStart() {}
  void TearDown() override {
    // The bus ends with the core, before the window its handlers reach.
    app_->Shutdown();
    window_.reset();
    logging::SetDefault(saved_default_);
  }

  void Frame() {
    auto drawn = driver_->Frame([&](toolkit::Context& ctx) { window_->App().layoutFrame(ctx); });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  // Draws frames until `done` holds; the window's own tasks and the bus
  // workers run on threads of their own.
  bool FramesUntil(const std::function<bool()>& done) {
    for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
      Frame();
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // Every line of text the last frame drew, one after another.
  std::string Drawn() const {
    std::string text;
    for (const toolkit::DrawnItem& item : driver_->Record().items) {
      if (item.kind == toolkit::DrawnItem::Kind::kText) text += item.text + " ";
    }
    return text;
  }
  int Badge(std::string_view id) {
    for (const shell::NavItem& item : window_->App().sidebar().Items) {
      if (item.PanelID == id) return item.Badge;
    }
    return -1;
  }

  testsupport::TempDir home_;
  testsupport::ScopedEnv env_;
  testsupport::CapturedLog log_;
  logging::Logger saved_default_ = logging::Discard();
  std::unique_ptr<toolkit::testing::Headless> driver_ = toolkit::testing::Headless::New({.sizeDp = {1200, 800}});
  std::unique_ptr<core::App> app_;
  WindowModules modules_;
  std::unique_ptr<compose::ComposedWindow> window_;
  int closed_ = 0;
};

TEST_F(WindowCompositionTest, TheProgramsModulesGiveEveryScreenAndFollowTheBus) {
  shell::AppWindow& window = window_->App();
  EXPECT_EQ(window.Panels().size(), shell::kScreens.size()) << "the checkout module brings tabs and offline sales";
  EXPECT_EQ(window.activeID(), "") << "with sign-in, nothing until a mode is entered";
  Frame();

  // A sale kept offline counts on the sidebar once the queue says it changed.
  window.sidebar().SetMode(shell::AppMode(shell::kCheckoutMode));
  offline_orders::OfflineOrder sale{.IdempotencyKey = "k-1", .LocalRef = "OFFLINE-0001", .StoreID = "7",
                                    .Payload = "{}"};
  ASSERT_TRUE(modules_.Checkout->OfflineRepo()->Enqueue(Context::Background(), sale));
  ASSERT_TRUE(events::Publish(*app_->Deps().EventBus, Context::Background(), offline_orders::kChanged));
  EXPECT_TRUE(FramesUntil([&] { return Badge(shell::kOfflineOrdersScreen.ID) == 1; }));

  // A revoked device goes back to the mode choice.
  window.handleModeSwitch(shell::AppMode(shell::kToolsMode));
  ASSERT_EQ(window.modeChosen(), "tools");
  ASSERT_TRUE(events::Publish(*app_->Deps().EventBus, Context::Background(), connect::kDeviceRevoked));
  EXPECT_TRUE(FramesUntil([&] { return window.modeChosen().empty(); }));
}

TEST_F(WindowCompositionTest, TheServicesStartBeforeTheModulesAndStopOnce) {
  shell::AppWindow& window = window_->App();
  ASSERT_TRUE(window.StartServices());
  ASSERT_TRUE(window.StartServices()) << "Run finds them started";
  window.shutdown();
  window.shutdown();
  EXPECT_EQ(closed_, 1);
  EXPECT_EQ(log_.WithMessage("cloud receipt handler started").size(), 1u);
  EXPECT_EQ(log_.WithMessage("cloud receipt handler stopped").size(), 1u);
  Frame();
  EXPECT_EQ(driver_->Operations(), std::vector{toolkit::testing::WindowOp::kClose}) << "the loop is asked to end";
}

TEST_F(WindowCompositionTest, DamageMetWhileTheWindowRunsIsShownAboveTheScreens) {
  Frame();
  ASSERT_THAT(Drawn(), Not(HasSubstr(store::kDamagedNotice)));

  // A page of the file goes bad under the running till, and the till
  // reads it afresh (it lets go of the pages it holds).
  store::Store& db = *app_->Deps().Store;
  const Context ctx = Context::Background();
  ASSERT_TRUE(db.Exec(ctx, "PRAGMA wal_checkpoint(TRUNCATE)"));
  auto root = db.QueryRow(ctx, "SELECT rootpage FROM sqlite_schema WHERE name = 'events_log'").Get<std::int64_t>(0);
  ASSERT_TRUE(root);
  {
    std::fstream file(store::ResolveDBPath(""), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((*root - 1) * 4096);
    file << std::string(4096, '\xff');
  }
  ASSERT_TRUE(db.Exec(ctx, "PRAGMA shrink_memory"));
  // As a module's read of the table meets it.
  Status read = db.QueryRow(ctx, "SELECT payload FROM events_log LIMIT 1").Err();
  ASSERT_FALSE(read);
  EXPECT_TRUE(Is(read.error(), store::ErrDamaged)) << read.error().Message();

  EXPECT_TRUE(FramesUntil([&] { return Drawn().find(store::kDamagedNotice) != std::string::npos; })) << Drawn();
  EXPECT_THAT(Drawn(), HasSubstr("What was found is kept at " + store::ResolveDBPath("") + ".damaged-"));
  EXPECT_EQ(log_.WithMessage("database damaged").size(), 1u);
}

// The profile's database file was cut to nothing before the program started.
class EmptiedDatabaseWindowTest : public WindowCompositionTest {
 protected:
  void BeforeStart() override {
    const std::filesystem::path file = store::ResolveDBPath("");
    std::filesystem::create_directories(file.parent_path());
    testsupport::WriteFile(file, "");
  }
};

TEST_F(EmptiedDatabaseWindowTest, TheWindowSaysTheDatabaseIsDamagedAndTheFileIsKept) {
  // Over the first screen, before any mode, sign-in or pairing (which went
  // with the file).
  Frame();
  EXPECT_THAT(Drawn(), HasSubstr("Select mode"));
  EXPECT_THAT(Drawn(), HasSubstr(store::kDamagedNotice));
  const std::optional<store::Damage> found = app_->Deps().DatabaseDamage->Found();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Finding, "the database file was empty");
  EXPECT_EQ(std::filesystem::file_size(found->KeptCopy), 0u);
  EXPECT_GT(std::filesystem::file_size(store::ResolveDBPath("")), 0u) << "a new database took its place";
  EXPECT_EQ(log_.WithMessage("data pruning skipped: the database is damaged").size(), 1u);
}

}  // namespace
}  // namespace qb::cli
