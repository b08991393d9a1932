/*
 * Tests the module as a whole: the core, the cloud link and the monitor run against a fake HTTP
 * and WebSocket backend, with a recording desktop and notification service. Run writes a
 * configuration, prepares the core, saves credentials and starts the modules on a thread; StopApp
 * cancels that run and joins it. The tests then judge by recorded requests, log records and module
 * state. The monitor's loops follow a manual clock while the waits of the tests use real time, so
 * a test has to advance the clock for a timed step to happen.
 */
#include "internal/modules/incoming_orders/module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <functional>
#include <thread>

#include "internal/clock/fake_clock.h"
#include "internal/config/file_provider.h"
#include "internal/config/load.h"
#include "internal/core/app.h"
#include "internal/events/topic.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/incoming_orders/polling/cache.h"
#include "internal/modules/incoming_orders/plans/scheduled_request.h"
#include "internal/modules/incoming_orders/links/ostrel_link.h"
#include "internal/modules/incoming_orders/testing/config.h"
#include "internal/modules/incoming_orders/testing/paths.h"
#include "internal/modules/incoming_orders/testing/recording_notifications.h"
#include "internal/modules/incoming_orders/model/topics.h"
#include "internal/modules/incoming_orders/polling/tracker.h"
#include "internal/platform/autostart.h"
#include "internal/platform/desktop.h"
#include "internal/platform/key_store.h"
#include "internal/platform/testing/recording_desktop.h"
#include "internal/storetime/storetime.h"
#include "internal/testsupport/testsupport.h"
#include "tests/fakes/http_fake.h"

namespace qb::incoming_orders {
namespace {

using namespace std::chrono_literals;
using connect::testing::Json;
using ::testing::HasSubstr;
using testing::RecordingNotifications;
using testsupport::Eventually;

using testing::kListPath;
using testing::kCountPath;
// The 42 is the store that Run saves in the credentials, so a request to this path also shows that
// the store ID reached the hours gate.
constexpr const char* kHoursPath = "/v1/api/operating-hours/42/";
constexpr const char* kBuiltInOrigin = "https://dresk.cloud";

using platform::testing::RecordingDesktop;

// Keeps the core from touching the autostart settings of the machine that runs the tests.
class NoAutoStart final : public platform::AutoStartManager {
 public:
  Status Disable() override { return Ok(); }
  Status Enable() override { return Ok(); }
  Result<bool> IsEnabled() override { return true; }
};

// An order as the backend lists it, placed 10 minutes before the fake
// clock's start.
std::string EntryJSON(std::string_view id, bool unresolved) {
  // Doubled braces are literal ones for fmt. The two capabilities are opposites: EntryJSON("o1",
  // true) gives reference "R-o1" with is_unresolved true and can_acknowledge false.
  return fmt::format(
      R"({{"id":"{}","reference":"R-{}","channel":"marketplace","status":"pending_acceptance",)"
      R"("capabilities":{{"is_unresolved":{},"can_acknowledge":{}}},"created_at":"2024-12-31T23:50:00Z"}})",
      id, id, unresolved, !unresolved);
}

// The same order as EntryJSON describes, but as the struct that bus payloads carry. Keep the two
// alike, since tests push an order in one form and list it in the other.
IncomingOrderEntry PushedEntry(std::string id, bool unresolved) {
  IncomingOrderEntry entry;
  entry.ID = std::move(id);
  entry.Reference = "R-" + entry.ID;
  entry.Channel = "marketplace";
  entry.Capabilities.IsUnresolved = unresolved;
  entry.Capabilities.CanAcknowledge = !unresolved;
  entry.CreatedAt = "2024-12-31T23:50:00Z";
  return entry;
}

// The real core with the real cloud link and the monitor, against the fake
// backend, a migrated database in a private HOME, and a manual clock for the
// monitor's loops.
class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Variables of the developer's own shell could otherwise change the configuration. This has to
    // precede Run, which sets a variable with this prefix itself.
    env_.UnsetPrefixed("QUARN_BRENK_");
    env_.Set("HOME", home_.path().string());
    env_.Unset("XDG_CONFIG_HOME");
    env_.Unset("DBUS_SESSION_BUS_ADDRESS");
    // SDL's dummy driver opens without a sound card, which lets the tests expect
    // "sound_played":true on a build machine.
    env_.Set("SDL_AUDIODRIVER", "dummy");
    // The mute is logged in the machine's zone, and a test compares that text.
    env_.Set("TZ", "UTC");
    // The default logger is shared by the whole process, so it is put back in TearDown for the
    // tests that follow.
    saved_default_ = logging::Default();
    server_->On("GET", kListPath, [this](const fakes::RecordedRequest& request) {
      // The acknowledgement group is empty; everything else lists the orders.
      if (request.query.find("accepted") != std::string::npos) return Json(200, R"({"count":0,"results":[]})");
      // The handler runs while the test may be changing the list through List.
      std::lock_guard lock(mu_);
      return Json(200, fmt::format(R"({{"count":{},"results":[{}]}})", listed_.size(), fmt::join(listed_, ",")));
    });
    server_->Script("GET", kCountPath, {Json(200, R"({"count":1})")});
    server_->Script("GET", kHoursPath, {Json(200, "{}")});
  }

  void TearDown() override {
    // Joinable only when the test has not called StopApp itself. Destroying a thread that is still
    // joinable would end the whole test program.
    if (runner_.joinable()) StopApp();
    if (app_) app_->Shutdown();
    logging::SetDefault(saved_default_);
  }

  // Changes what later listings return; the module learns of it only with its next refresh or
  // prefetch.
  void List(std::vector<std::string> entries) {
    std::lock_guard lock(mu_);
    listed_ = std::move(entries);
  }

  // Starts the core with these keys of the "incoming_orders" section.
  // `before_start` runs once the module exists, before its loops start.
  void Run(std::string_view incoming = "enabled = true\n", bool paired = true,
           const std::function<void()>& before_start = {}) {
    configFile_ = (home_.path() / "quarn-brenk.toml").string();
    // The given keys are appended after the [incoming_orders] header and so belong to that
    // section. The base address points the cloud link at the fake backend.
    testsupport::WriteFile(configFile_,
                           fmt::format("[app]\ndevice_id = \"\"\n\n[events]\nworkers = 1\n\n[connect]\nbase_url = \"{}\"\n\n"
                                       "[incoming_orders]\npoll_interval_seconds = 60\n{}",
                                       server_->BaseUrl(), incoming));
    env_.Set("QUARN_BRENK_CONFIG_FILE", configFile_);
    auto loaded = config::Load(logging::Discard());
    ASSERT_TRUE(loaded) << loaded.error().Message();
    config_ = *loaded;
    app_ = core::App::FromConfig(config_, {.log_writer = log_.Writer(), .autostart = std::make_shared<NoAutoStart>()});
    app_->SetAppVersion("1.2.3");
    connect::ModuleOptions link;
    // Keys are kept in files below the temporary home, for both modules, so the tests need no key
    // service of the desktop.
    link.Keys = platform::NewFileKeyStore(home_.path() / "keys");
    connect_ = connect::NewModule(std::move(link));
    module_ = NewModule({.Clock = clock_,
                         .Desktop = desktop_,
                         .Notifications = notices_,
                         .Keys = platform::NewFileKeyStore(home_.path() / "keys")});
    app_->RegisterModule(connect_);
    app_->RegisterModule(module_);
    // Has to come before the credentials are saved, as the auth store is used right after it.
    // Cache and notifier exist from here on, while the loops do not run yet.
    ASSERT_TRUE(app_->Prepare(ctx_));
    if (paired) {
      // Saved before Start, so the pairing gate finds store 42 when the loops first ask. The times
      // come from the real clock because the cloud link is not given the manual one; by the manual
      // clock's date the token would have expired long ago or not yet begun.
      ASSERT_TRUE(connect_->AuthStore()->Save(ctx_, {.DeviceID = "dev-1",
                                                      .StoreID = "42",
                                                      .AccessToken = "device-access",
                                                      .RefreshToken = "device-refresh",
                                                      .ExpiresAt = std::chrono::floor<std::chrono::seconds>(
                                                          std::chrono::system_clock::now() + 1h),
                                                      .PairedAt = std::chrono::floor<std::chrono::seconds>(
                                                          std::chrono::system_clock::now())}));
    }
    if (before_start) before_start();
    auto [run, stop] = WithCancel(Context::Background());
    stop_ = stop;
    // Start keeps its thread until the context is cancelled, so it gets one of its own. Its result
    // in ran_ may be read only after the join.
    runner_ = std::thread([this, run = run] { ran_ = app_->Start(run); });
    // Returning earlier would let a test look at parts that Start has not built yet.
    ASSERT_TRUE(app_->Started().WaitFor(10s)) << "the modules did not start";
  }

  // Stops the modules; returns how long that took.
  std::chrono::steady_clock::duration StopApp() {
    // Measured with the steady clock, as the manual one stands still while the modules stop.
    const auto stopping = std::chrono::steady_clock::now();
    stop_();
    runner_.join();
    EXPECT_TRUE(ran_) << ran_.error().Message();
    return std::chrono::steady_clock::now() - stopping;
  }

  // Requests to the list whose query holds `part`.
  std::size_t Listings(std::string_view part) const {
    // An empty part is found in every query, so Listings("") counts all requests to the list.
    return std::ranges::count_if(server_->Requests(), [&](const fakes::RecordedRequest& r) {
      return r.path == kListPath && r.query.find(part) != std::string::npos;
    });
  }
  // The tracker's refreshes are the only listings of the acknowledgement
  // group in pages of 50; the prefetcher's are the only unfiltered pages of 25.
  std::size_t TrackerRefreshes() const { return Listings("page_size=50&status=accepted%2Cmodified"); }
  std::size_t Prefetches() const {
    return std::ranges::count_if(server_->Requests(), [&](const fakes::RecordedRequest& r) {
      // Compares the whole query, since a filtered page of 25 contains the same text and would be
      // counted too.
      return r.path == kListPath && r.query == "page=1&page_size=25";
    });
  }
  std::size_t RequestsTo(std::string_view path) const {
    return std::ranges::count(server_->Requests(), path, &fakes::RecordedRequest::path);
  }

  // The last "incoming order alert raised" record.
  std::string LastAlert() const {
    // Gives an empty string before the first alert, so callers can search the result while they
    // are still waiting.
    const auto lines = log_.WithMessage("incoming order alert raised");
    return lines.empty() ? "" : lines.back();
  }

  template <typename Payload>
  void Publish(const events::Topic<Payload>& topic, Payload payload) {
    // Returns once the event is accepted; the effects of the handlers have to be awaited with
    // Eventually.
    ASSERT_TRUE(events::Publish(*app_->Deps().EventBus, ctx_, topic, std::move(payload)));
  }

  Context ctx_ = Context::Background();
  testsupport::TempDir home_;
  testsupport::ScopedEnv env_;
  testsupport::CapturedLog log_;
  logging::Logger saved_default_ = logging::Discard();
  // Before the server: its list handler reads them until the server has
  // stopped, and a request that the stopped modules gave up on may still be
  // answered while the fixture goes.
  std::mutex mu_;
  std::vector<std::string> listed_;  // guarded by mu_
  std::unique_ptr<fakes::HttpFake> server_ = fakes::HttpFake::Start();
  // Shared with the module and moved only by Advance, so a time stamp taken by the module can be
  // compared exactly.
  std::shared_ptr<clock::FakeClock> clock_ = std::make_shared<clock::FakeClock>();
  std::shared_ptr<RecordingDesktop> desktop_ = std::make_shared<RecordingDesktop>();
  std::shared_ptr<RecordingNotifications> notices_ = std::make_shared<RecordingNotifications>();
  std::string configFile_;
  std::shared_ptr<config::WritableProvider> config_;
  std::unique_ptr<core::App> app_;
  std::shared_ptr<connect::Module> connect_;
  std::shared_ptr<Module> module_;
  std::thread runner_;
  CancelFunc stop_;
  Status ran_;
};

// Uses the module without the core and without a cloud link, to pin down what works before Init,
// after Init and after a failed Start.
TEST(ModuleAloneTest, BeforeInitAndWithoutTheCloudLink) {
  testsupport::CapturedLog log;
  testsupport::TempDir home;
  auto desktop = std::make_shared<RecordingDesktop>();
  Module module({.Clock = std::make_shared<clock::FakeClock>(), .Desktop = desktop,
                 .Notifications = std::make_shared<RecordingNotifications>(),
                 .Keys = platform::NewFileKeyStore(home.path() / "keys")});
  EXPECT_EQ(module.TestAlert().error().Message(), "incoming orders module is not initialised");
  EXPECT_EQ(module.ID(), "incoming_orders");
  EXPECT_EQ(module.Name(), "Incoming Orders");
  EXPECT_EQ(module.Dependencies(), std::vector<std::string>{"connect"});

  core::ModuleDeps deps;
  deps.Config = testing::Section({{"enabled", true}});
  deps.Logger = log.Logger();
  ASSERT_TRUE(module.Init(Context::Background(), deps));
  EXPECT_NE(module.Cache(), nullptr);
  // Enabled but without a WebSocket client, which exists only after a successful Start.
  EXPECT_EQ(module.HealthCheck().State, "degraded");
  EXPECT_EQ(module.HealthCheck().Message, "not started");
  const Status started = module.Start(Context::Background());
  ASSERT_FALSE(started);
  EXPECT_TRUE(Is(started.error(), ErrConnectModuleNotSet));
  EXPECT_EQ(started.error().Message(), "connect module not set");
  EXPECT_TRUE(Is(module.StoreID(Context::Background()).error(), ErrConnectModuleNotSet));
  // The cloud link is checked before anything is built, so the failed Start has left no tracker
  // behind.
  EXPECT_EQ(module.Tracker(), nullptr);

  // Links fall back to the built-in origin without a store; nothing opens.
  EXPECT_EQ(module.ThreadDeepLink("team/7#x"), std::string(kBuiltInOrigin) + "/chat/team/7%23x");
  EXPECT_EQ(module.OstrelLinkPreview("orders"), std::string(kBuiltInOrigin) + "/orders");
  module.OpenDisplayPanel();
  module.OpenOrderInOstrel("A1");
  EXPECT_TRUE(desktop->Opened().empty());
  // Without a cloud link the panel returns before it asks about pairing, so even the warning must
  // be missing.
  EXPECT_FALSE(log.Has("cannot open display panel: no store paired"));

  ASSERT_TRUE(module.TestAlert());
  EXPECT_TRUE(log.Has("incoming order test alert requested"));
  const std::string record = log.WithMessage("incoming order alert raised").at(0);
  EXPECT_THAT(record, HasSubstr(R"("reference":"TEST")"));
  // Init alone is enough for a test alert, but the alerter comes only with Start, and the record
  // has to say so.
  EXPECT_THAT(record, HasSubstr(R"("sound_played":false,"sound_skipped":"module not started")"));

  Module off;
  // These dependencies name no configuration file, so the message shows the substitute text for
  // its path.
  deps.Config = testing::Section({{"enabled", false}});
  ASSERT_TRUE(off.Init(Context::Background(), deps));
  EXPECT_EQ(off.TestAlert().error().Message(),
            "incoming orders are switched off (incoming_orders.enabled = false in (config file path unavailable)) — "
            "no real order would alert either");
  EXPECT_EQ(off.HealthCheck().Message, "disabled");
}

// A disabled module must still start and stop without error, while every part that talks to the
// backend stays absent.
TEST_F(ModuleTest, DisabledStartBuildsNothingAndAsksNothing) {
  ASSERT_NO_FATAL_FAILURE(Run("enabled = false\n"));
  const auto lines = log_.WithMessage("incoming orders module NOT started — disabled by config");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr(R"("key":"incoming_orders.enabled")"));
  EXPECT_THAT(lines[0], HasSubstr(fmt::format(R"("config_file":"{}")", configFile_)));
  EXPECT_THAT(lines[0], HasSubstr(R"("effect":"no order alerts, sounds, notifications or tray badge")"));
  EXPECT_EQ(module_->HealthCheck().State, "ok");
  EXPECT_EQ(module_->HealthCheck().Message, "disabled");
  EXPECT_EQ(module_->Tracker(), nullptr);
  EXPECT_EQ(module_->Service(), nullptr);
  EXPECT_EQ(module_->Prefetch(), nullptr);
  EXPECT_NE(module_->Cache(), nullptr);
  EXPECT_EQ(module_->TestAlert().error().Message(),
            fmt::format("incoming orders are switched off (incoming_orders.enabled = false in {}) — no real order "
                        "would alert either",
                        configFile_));
  // Gives a loop started by mistake the time to send a request, which the counts after the stop
  // would then show.
  std::this_thread::sleep_for(200ms);
  StopApp();
  EXPECT_EQ(Listings(""), 0u);
  EXPECT_EQ(RequestsTo(kCountPath) + RequestsTo(kHoursPath), 0u);
  EXPECT_TRUE(log_.Has("incoming orders module stopped"));
}

// Without its sealing key the journal would refuse every pass action.
TEST_F(ModuleTest, ThePassActionJournalIsReadyAfterInit) {
  ASSERT_NO_FATAL_FAILURE(Run("enabled = false\n"));
  // The body holds a resolution token, the kind of content for which the journal is sealed.
  // Reading it back unchanged shows that both sealing and opening work with the key from Init.
  auto action = NewScheduledRequest("u1", "42", "occurrences/o1/actions/check-in", R"({"resolution_token":"t"})");
  ASSERT_TRUE(action);
  ASSERT_TRUE(module_->Cache()->SaveScheduledRequest(ctx_, *action));
  auto journal = module_->Cache()->LoadScheduledRequests(ctx_, "u1", "42");
  ASSERT_TRUE(journal);
  ASSERT_EQ(journal->Requests.size(), 1u);
  EXPECT_EQ(journal->Requests[0].Body, action->Body);
  StopApp();
}

// One request of each kind proves that each gated loop passed the pairing gate. The tracker's
// count and the cached list then show that the answers were also put to use.
TEST_F(ModuleTest, TheLoopsAskTheBackendAndStopEndsThem) {
  List({EntryJSON("o1", true)});
  ASSERT_NO_FATAL_FAILURE(Run());
  EXPECT_TRUE(log_.Has("incoming orders module started"));
  ASSERT_TRUE(Eventually([&] {
    return TrackerRefreshes() >= 1 && Prefetches() >= 1 && RequestsTo(kCountPath) >= 1 && RequestsTo(kHoursPath) >= 1;
  }));
  ASSERT_TRUE(Eventually([&] { return module_->Tracker()->Count() == 1; }));
  ASSERT_TRUE(Eventually([&] {
    auto cached = module_->Cache()->Load(ctx_, "42", "needs_action");
    return cached && *cached && (*cached)->Entries.size() == 1;
  }));
  // The fake backend offers no socket in this test, so the module stays with polling and still
  // counts as healthy.
  EXPECT_EQ(module_->HealthCheck().Message, "polling");
  EXPECT_EQ(*module_->StoreID(ctx_), "42");
  // The loops are waiting on a clock that nobody advances, so only the cancelled context can end
  // them this quickly.
  EXPECT_LT(StopApp(), 3s);
  EXPECT_TRUE(log_.Has("incoming orders module stopped"));
}

TEST_F(ModuleTest, ACrashedLoopEndsAloneAndStopStaysPrompt) {
  List({EntryJSON("o1", true)});
  // Starts at -1 so that the later check cannot pass on the initial value. Both variables are
  // atomic because the alerter's thread writes them.
  std::atomic<int> raised{-1};
  std::atomic<std::size_t> waiting{0};
  // In place before the loops start: on a busy machine the alerter's first
  // look may come before the test thread runs again.
  ASSERT_NO_FATAL_FAILURE(Run("enabled = true\n", true, [&] {
    module_->SetAttentionHook([&](AlertLevel level, const std::vector<IncomingOrderEntry>& entries) {
      raised = level;
      waiting = entries.size();
      // Leaves through onAlertEscalated and the alerter's loop up to the task wrapper, which has
      // to catch and log it.
      throw std::runtime_error("window gone");
    });
  }));
  ASSERT_TRUE(Eventually([&] { return module_->Tracker()->Count() == 1; }));
  // The order has waited 10 minutes: the alerter's first look escalates it.
  // A bound far above a quiet machine's need, for a busy or instrumented one.
  ASSERT_TRUE(Eventually(
      [&] {
        // The alerter waits on the manual clock, so time is moved on in small steps until it has
        // looked.
        clock_->Advance(1s);
        return log_.Has("panic recovered in background task");
      },
      30s));
  EXPECT_EQ(raised, AlertUrgent);
  // The hook gets the waiting orders themselves on a rise, unlike the empty list that raiseAlert
  // passes.
  EXPECT_EQ(waiting, 1u);
  EXPECT_THAT(log_.WithMessage("panic recovered in background task")[0], HasSubstr(R"("task":"incoming_orders.alerter")"));
  EXPECT_TRUE(notices_->Posts().empty()) << "the crash came before the waiting notification";

  // Taken after the crash, so only a poll made since then can satisfy the wait. The steps of 10
  // seconds add up to the configured interval of 60.
  const std::size_t polls = RequestsTo(kCountPath);
  ASSERT_TRUE(Eventually([&] {
    clock_->Advance(10s);
    return RequestsTo(kCountPath) > polls;
  })) << "the other loops go on";
  EXPECT_LT(StopApp(), 3s);
}

TEST_F(ModuleTest, ThePushChannelFeedsTheAlertAndClosesOnStop) {
  // Registered before Run, so that the client's first attempt already finds the socket; a failed
  // one would leave it waiting on the manual clock.
  server_->OnWebSocket("/ws/incoming-orders/42/");
  ASSERT_NO_FATAL_FAILURE(Run());
  ASSERT_TRUE(server_->WaitForSockets(1, 5s));
  const fakes::RecordedRequest handshake = server_->Handshake(0);
  EXPECT_EQ(handshake.Header("Authorization"), "FartiZuihsy device-access");
  EXPECT_EQ(handshake.Header("X-App-Version"), "1.2.3");
  ASSERT_TRUE(Eventually([&] { return module_->HealthCheck().Message == "websocket connected"; }));
  EXPECT_TRUE(Eventually([&] { return log_.Has("incoming orders polling slowed to heartbeat (WebSocket connected)"); }));

  // The list of the backend is empty here, so the alert for "w1" can only stem from the push, by
  // way of the new-orders event and raiseAlert.
  server_->Push(0, R"({"type":"new_order","entry":)" + EntryJSON("w1", true) + "}");
  EXPECT_TRUE(Eventually([&] { return LastAlert().find(R"("entry_id":"w1","reference":"R-w1")") != std::string::npos; }));

  StopApp();
  ASSERT_TRUE(server_->WaitForClosed(0, 5s));
  ASSERT_TRUE(server_->PeerClose(0).has_value());
  // 1000 is the normal closure of the WebSocket protocol: the client says goodbye on Stop instead
  // of dropping the connection.
  EXPECT_EQ(server_->PeerClose(0)->code, 1000);
  EXPECT_EQ(server_->PeerClose(0)->reason, "shutdown");
}

// Publishes each topic by itself and checks both its effects and that nothing else was asked for.
// The order of the rows matters, as each one starts from the state the one before has left.
TEST_F(ModuleTest, EachTopicHasItsEffect) {
  List({EntryJSON("o1", true)});
  ASSERT_NO_FATAL_FAILURE(Run());
  // Whether the last warm-up has stored the list of all orders, stamped now.
  auto warmed = [&](bool listed) {
    auto cached = module_->Cache()->Load(ctx_, "42", "");
    if (!cached) return false;
    // When the backend lists nothing, the cache is expected to hold no entry for the list at all,
    // rather than an empty one.
    return listed ? *cached && (*cached)->SyncedAt == clock_->Now() : !*cached;
  };
  // The start-up work has to be over before the first row counts requests, or a late one would be
  // charged to that row.
  ASSERT_TRUE(Eventually([&] { return module_->Tracker()->Count() == 1 && warmed(true); }));
  // The first refresh's count is out too.
  ASSERT_TRUE(Eventually([&] { return module_->PendingCount() == 1; }));
  std::this_thread::sleep_for(100ms);
  // Named vectors and not temporaries, because the rows only keep references to them.
  const std::vector<std::string> one{EntryJSON("o1", true)}, two{EntryJSON("o1", true), EntryJSON("o2", true)}, none;
  struct Row {
    const char* name;
    std::function<void()> publish;
    const std::vector<std::string>& listed;  // what the backend lists meanwhile
    bool refresh, prefetch;
    // Rows that cause a refresh leave this at -1, since the refresh may publish a count of its own
    // and overwrite pendingCount_.
    std::int64_t pending;  // -1: not checked
    std::int64_t tracked;
  };
  // The backend's list has to agree with the published event: for "order received" it holds o2 as
  // well, or the refresh would take the pushed order out again. The expired and acted-on rows
  // expect a tracker refresh although the handlers only call Remove, so the removal itself brings
  // it about.
  const Row rows[] = {
      {"count changed", [&] { Publish(kCountChanged, {.Count = 7}); }, one, false, false, 7, 1},
      {"actionable changed", [&] { Publish(kActionableChanged, {.Count = 3}); }, one, false, false, 3, 1},
      {"order received", [&] { Publish(kOrderReceived, {.Entry = PushedEntry("o2", true)}); }, two, true, true, -1, 2},
      {"order received unreadable", [&] { Publish(kOrderReceived, {}); }, one, true, true, -1, 1},
      {"order progress", [&] { Publish(kOrderProgress, {.EntryID = "o1", .OrderStatus = "preparing", .ActedOnBy = "ada"}); }, one, true, true, -1, 1},
      {"websocket connecting", [&] { Publish(kWSStateChanged, {.State = "connecting"}); }, one, false, false, -1, 1},
      {"websocket connected", [&] { Publish(kWSStateChanged, {.State = "connected"}); }, one, true, true, -1, 1},
      {"order expired", [&] { Publish(kOrderExpired, {.EntryID = "o1"}); }, none, true, false, -1, 0},
      {"order acted on", [&] { Publish(kOrderActedOn, {.EntryID = "o1", .NewStatus = "accepted", .ActedOnBy = "ada"}); }, none, true, true, -1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Past the prefetcher's 3 s pause.
    clock_->Advance(4s);
    List(row.listed);
    // Counted before publishing, since the effect may set in at once.
    const std::size_t refreshes = TrackerRefreshes(), prefetches = Prefetches();
    row.publish();
    if (row.refresh) {
      EXPECT_TRUE(Eventually([&] { return TrackerRefreshes() == refreshes + 1; }));
    }
    if (row.prefetch) {
      EXPECT_TRUE(Eventually([&] { return Prefetches() == prefetches + 1 && warmed(!row.listed.empty()); }));
    }
    if (row.pending >= 0) {
      EXPECT_TRUE(Eventually([&] { return module_->PendingCount() == row.pending; }));
    }
    EXPECT_TRUE(Eventually([&] { return module_->Tracker()->Count() == row.tracked; }));
    // What was not asked for stays away (and what was has ended).
    std::this_thread::sleep_for(150ms);
    // Exactly one more or none: this also catches a second refresh that the waits above would have
    // let pass.
    EXPECT_EQ(TrackerRefreshes(), refreshes + (row.refresh ? 1 : 0));
    EXPECT_EQ(Prefetches(), prefetches + (row.prefetch ? 1 : 0));
  }
  EXPECT_TRUE(log_.Has("incoming orders polling slowed to heartbeat (WebSocket connected)"));

  // Goes through the bus and not straight to raiseAlert, to cover the handler that passes on the
  // numbers and the entry.
  Publish(kNewOrders, {.Delta = 2, .Total = 2, .Channel = "chat", .Entry = PushedEntry("o9", true)});
  EXPECT_TRUE(Eventually([&] {
    return LastAlert().find(R"("delta":2,"total":2,"channel":"chat","entry_id":"o9","reference":"R-o9")") !=
           std::string::npos;
  }));
}

TEST_F(ModuleTest, AlertRecordsSayWhatWasDoneAndWhyNot) {
  ASSERT_NO_FATAL_FAILURE(Run());
  // A plain int is enough, as raiseAlert calls the hook on the test's own thread before it
  // returns.
  int hooked = 0;
  module_->SetAttentionHook([&](AlertLevel level, const std::vector<IncomingOrderEntry>& entries) {
    EXPECT_EQ(level, AlertNew);
    EXPECT_TRUE(entries.empty());
    ++hooked;
  });
  const IncomingOrderEntry unresolved = PushedEntry("o1", true), acknowledgeOnly = PushedEntry("o2", false);
  struct Row {
    const char* name;
    bool notifications, sounds, refused;
    const IncomingOrderEntry* entry;
    const char* record;
    bool attention;
  };
  const Row rows[] = {
      {"all on", true, true, false, &unresolved,
       R"("notified":true,"notify_skipped":"","sound_played":true,"sound_skipped":"")", true},
      {"notifications off", false, true, false, &unresolved,
       R"("notified":false,"notify_skipped":"disabled in settings","sound_played":true)", true},
      {"notification refused", true, true, true, nullptr,
       R"("notified":false,"notify_skipped":"os notification rejected: no session bus")", true},
      {"sounds off", true, false, false, &unresolved, R"("sound_played":false,"sound_skipped":"disabled in settings")",
       true},
      {"acknowledgement only", true, true, false, &acknowledgeOnly, R"("notified":true)", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Set while the module runs: raiseAlert reads both settings anew for each alert, so a change
    // takes effect without a restart.
    ASSERT_TRUE(config_->Set("incoming_orders.notification_enabled", row.notifications));
    ASSERT_TRUE(config_->Set("incoming_orders.sound_enabled", row.sounds));
    notices_->refuse = row.refused;
    const std::size_t posts = notices_->Posts().size();
    hooked = 0;
    module_->raiseAlert(1, 1, "marketplace", row.entry);
    EXPECT_THAT(LastAlert(), HasSubstr(row.record));
    EXPECT_EQ(hooked, row.attention ? 1 : 0);
    // A refused notification is recorded as a post too, so the count depends only on whether
    // notifications are switched on.
    EXPECT_EQ(notices_->Posts().size(), posts + (row.notifications ? 1 : 0));
  }
}

TEST_F(ModuleTest, OutsideHoursAndWithoutAudio) {
  // Replaces the dummy driver from SetUp and has to come before Run, because the sound player is
  // created during Init.
  env_.Set("SDL_AUDIODRIVER", "no-such-driver");
  server_->Script("GET", kHoursPath,
                  {Json(200, R"({"is_active":true,"timezone":"UTC","day_schedules":[)"
                             R"({"day":0,"is_closed":true},{"day":1,"is_closed":true},{"day":2,"is_closed":true},)"
                             R"({"day":3,"is_closed":true},{"day":4,"is_closed":true},{"day":5,"is_closed":true},)"
                             R"({"day":6,"is_closed":true}]})")});
  ASSERT_NO_FATAL_FAILURE(Run());
  std::atomic<int> hooked{0};
  module_->SetAttentionHook([&](AlertLevel, const std::vector<IncomingOrderEntry>&) { ++hooked; });
  const IncomingOrderEntry unresolved = PushedEntry("o1", true);
  // Until the schedule has arrived, attention is still allowed and the hook is called. The alert
  // is therefore repeated, with the counter reset each time, until the closed day suppresses it.
  ASSERT_TRUE(Eventually([&] {
    hooked = 0;
    module_->raiseAlert(1, 1, "marketplace", &unresolved);
    return hooked == 0;
  })) << "the closed schedule arrives";
  EXPECT_THAT(LastAlert(), HasSubstr(R"("sound_played":false,"sound_skipped":"audio device unavailable")"));
}

TEST_F(ModuleTest, MutingAgainRestartsTheHalfHour) {
  // The store's zone holds for the whole process, so the former one is kept and set again at the
  // end.
  const std::string previous(storetime::Location().Name());
  ASSERT_TRUE(storetime::SetLocation("Africa/Lagos"));
  ASSERT_NO_FATAL_FAILURE(Run());
  const auto start = clock_->Now();
  EXPECT_EQ(module_->MutedUntil().Instant(), std::chrono::system_clock::time_point{});
  module_->SetMuted(true);
  clock_->Advance(10min);
  module_->SetMuted(true);
  // Muted at 0 minutes and again at 10, the mute ends at 10 + 30 = 40. Adding to the running mute
  // would have given 60.
  EXPECT_EQ(module_->MutedUntil().Instant(), start + 40min);
  EXPECT_EQ(module_->MutedUntil().Location().Name(), "Africa/Lagos");
  EXPECT_THAT(log_.WithMessage("incoming order sounds muted").back(), HasSubstr(R"("until":"2025-01-01T00:40:00Z")"));

  const IncomingOrderEntry unresolved = PushedEntry("o1", true);
  module_->raiseAlert(1, 1, "chat", &unresolved);
  // The same instant as 00:40 UTC in the log above, now in store time: Lagos is one hour ahead of
  // UTC.
  EXPECT_THAT(LastAlert(), HasSubstr(R"("sound_played":false,"sound_skipped":"muted until 01:40")"));

  // Ten minutes had passed at the second mute, so this stops one nanosecond short of its end. The
  // next nanosecond reaches the end itself, which must count as unmuted.
  clock_->Advance(30min - 1ns);
  EXPECT_TRUE(module_->IsMuted());
  clock_->Advance(1ns);
  EXPECT_FALSE(module_->IsMuted());
  module_->SetMuted(true);
  module_->SetMuted(false);
  EXPECT_FALSE(module_->IsMuted());
  EXPECT_TRUE(log_.Has("incoming order sounds unmuted"));
  ASSERT_TRUE(storetime::SetLocation(previous));
}

// Pins the rules of the link builder: a leading "api." of the host is dropped, trailing slashes
// are trimmed and a path in the base is kept. The store goes in between when there is one, and a
// path without a leading slash gets it. A base that is empty or has no scheme yields to the
// fallback origin.
TEST(LinkTest, BackOfficeLinks) {
  const struct {
    const char* base;
    const char* store;
    const char* path;
    const char* link;
  } cases[] = {
      {"https://api.dresk.cloud", "42", "/incoming-orders?view=display", "https://dresk.cloud/42/incoming-orders?view=display"},
      {"https://api.dresk.cloud/", "42", "/orders/A%20B", "https://dresk.cloud/42/orders/A%20B"},
      {"https://api.dresk.cloud/v1/", "", "orders", "https://dresk.cloud/v1/orders"},
      {"http://127.0.0.1:8080//", "42", "/chat/team/7%23x", "http://127.0.0.1:8080/42/chat/team/7%23x"},
      {"http://shop.test", "", "/chat/a/b", "http://shop.test/chat/a/b"},
      {"", "42", "/orders/1", "https://office.test/42/orders/1"},
      {"", "", "", "https://office.test"},
      {"dresk.cloud", "", "x", "https://office.test/x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ostrelLinkFor(c.base, c.store, c.path, "https://office.test/"), c.link) << c.base << " " << c.path;
  }
}

TEST_F(ModuleTest, BackOfficePagesOpenInTheBrowser) {
  ASSERT_NO_FATAL_FAILURE(Run());
  const std::string origin = server_->BaseUrl();
  module_->OpenDisplayPanel();
  // Space, slash and question mark all have to be escaped, or the ID would be split into further
  // segments and a query.
  module_->OpenOrderInOstrel("A B/1?x");
  // An empty ID opens nothing, so exactly two addresses are expected below.
  module_->OpenOrderInOstrel("");
  EXPECT_EQ(desktop_->Opened(),
            (std::vector<std::string>{origin + "/42/incoming-orders?view=display", origin + "/42/orders/A%20B%2F1%3Fx"}));
  EXPECT_THAT(log_.WithMessage("opening incoming orders display panel").at(0),
              HasSubstr(fmt::format(R"("url":"{}/42/incoming-orders?view=display")", origin)));
  EXPECT_THAT(log_.WithMessage("opening linked order in ostrel").at(0), HasSubstr(R"("order_id":"A B/1?x")"));
  EXPECT_EQ(module_->ThreadDeepLink("team/7#x"), origin + "/42/chat/team/7%23x");

  // Unpairs the running module. The store is looked up anew for each link, so the change shows
  // without a restart.
  ASSERT_TRUE(connect_->AuthStore()->Clear(ctx_));
  module_->OpenDisplayPanel();
  EXPECT_TRUE(log_.Has("cannot open display panel: no store paired"));
  EXPECT_EQ(desktop_->Opened().size(), 2u);
  // A chat link is still given without a store and just lacks its part, whereas the display panel
  // above refused to open.
  EXPECT_EQ(module_->ThreadDeepLink("a b"), origin + "/chat/a%20b");
  // The preview leaves out the backend's address even though a cloud link is there, so the
  // built-in origin appears.
  EXPECT_EQ(module_->OstrelLinkPreview("/orders"), std::string(kBuiltInOrigin) + "/orders");
}

}  // namespace
}  // namespace qb::incoming_orders
