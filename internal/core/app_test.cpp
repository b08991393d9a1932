/*
 * Runs App against a temporary home directory, with launch at login replaced by a counter and the
 * log captured. The module tests register StubModules or an IdleWiring, call Prepare or the full
 * Run, and then compare the shared journal, the disabled modules and the log with what the
 * dependency graph implies. The launch-at-login and bus-size tests build several cores in turn
 * over the same home, because a setting written through one core takes effect in the next one
 * built.
 */
#include "internal/core/app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "internal/config/load.h"
#include "internal/config/provider.h"
#include "internal/core/idle_module.h"
#include "internal/core/testing/stub_module.h"
#include "internal/events/bus.h"
#include "internal/platform/autostart.h"
#include "internal/store/store.h"
#include "internal/testsupport/testsupport.h"

namespace qb::core {
namespace {

using testing::StubModule;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Counts Enable calls in place of changing the platform's login items. Disable leaves the count
// alone, so IsEnabled stays true from the first Enable on.
class CountingAutoStart : public platform::AutoStartManager {
 public:
  int enables = 0;
  Status Disable() override { return Ok(); }
  Status Enable() override {
    ++enables;
    return Ok();
  }
  Result<bool> IsEnabled() override { return enables > 0; }
};

// Takes "analytics" as an idle module at Init.
class IdleWiring : public IdleModule {
 public:
  // The declared list is a parameter so that the same Init can be refused on two grounds:
  // "analytics" not declared, or declared but not an IdleModule.
  explicit IdleWiring(std::vector<std::string> declared) : IdleModule("auth", "Kiosk Auth", std::move(declared)) {}
  Status Init(const Context&, const ModuleDeps& deps) override {
    auto analytics = deps.Require<IdleModule>("analytics");
    if (!analytics) return Fail(analytics.error());
    return Ok();
  }
};

// The counter and the captured log belong to the fixture, not to a core, so they add up over all
// the cores one test builds.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.UnsetPrefixed("QUARN_BRENK_");
    env_.Set("HOME", home_.path().string());
    // Building a core replaces the process-wide default logger with one that writes to log_, which
    // ends with the fixture; TearDown therefore puts the earlier logger back.
    saved_default_ = logging::Default();
  }
  void TearDown() override { logging::SetDefault(saved_default_); }

  // The core over a fresh configuration, with extra environment overrides.
  std::unique_ptr<App> NewTestApp() {
    auto config = config::Load(logging::Discard());
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and so cannot
    // stand in a function that returns one.
    EXPECT_TRUE(config) << config.error().Message();
    AppOptions options;
    options.log_writer = log_.Writer();
    options.autostart = autostart_;
    return App::FromConfig(*config, options);
  }

  // Runs the app as the headless path does until every module has started
  // or been disabled, then ends the run.
  static void RunUntilStarted(App& app) {
    auto [ctx, cancel] = WithCancel(Context::Background());
    // The thread gets its own copy of the context. After cancel the jthread's destructor joins, so
    // Run has returned, with the modules stopped, by the time the caller reads the journal without
    // its mutex.
    std::jthread run([&, ctx = ctx] { EXPECT_TRUE(app.Run(ctx)); });
    ASSERT_TRUE(app.Started().WaitFor(std::chrono::seconds(10)));
    cancel();
  }

  testsupport::TempDir home_;
  testsupport::ScopedEnv env_;
  std::shared_ptr<CountingAutoStart> autostart_ = std::make_shared<CountingAutoStart>();
  logging::Logger saved_default_ = logging::Discard();
  testsupport::CapturedLog log_;
};

TEST_F(AppTest, RunsModulesInDependencyOrderAndStopsThemInReverse) {
  env_.Set("QUARN_BRENK_CONNECT_MARKER", "paired");  // connect.marker, read through the module's view
  auto app = NewTestApp();
  app->SetAppVersion("v9.9.9");
  auto journal = std::make_shared<StubModule::Journal>();
  auto auth = std::make_shared<StubModule>("auth", std::vector<std::string>{"connect"}, journal);
  auto connect = std::make_shared<StubModule>("connect", std::vector<std::string>{}, journal);
  // Registered before the module it needs, so that the expected order can only come from the sort,
  // not from the order of registration.
  app->RegisterModule(auth);
  app->RegisterModule(connect);

  RunUntilStarted(*app);

  EXPECT_THAT(journal->calls, ElementsAre("init:connect", "init:auth", "start:connect", "start:auth", "stop:auth",
                                          "stop:connect"));
  EXPECT_EQ(connect->received.Config->GetString("marker"), "paired");
  EXPECT_EQ(connect->received.AppVersion, "v9.9.9");
  EXPECT_EQ(connect->received.DeviceID.size(), 26u);
  EXPECT_TRUE(connect->received.Store);
  ASSERT_TRUE(auth->stop_deadline_left);
  // Measured inside Stop, so a little of the 10 s has already passed; the bound of 9 s leaves a
  // second of slack for that.
  EXPECT_GT(*auth->stop_deadline_left, std::chrono::seconds(9)) << "each stop gets a fresh 10 s";
  EXPECT_THAT(log_.Lines(), Contains(HasSubstr("\"msg\":\"all modules started\",\"count\":2")));
  EXPECT_THAT(log_.Lines(),
              Contains(HasSubstr("\"msg\":\"initializing module\",\"id\":\"connect\",\"name\":\"Module connect\"")));
  EXPECT_THAT(log_.Lines(), Contains(HasSubstr("\"msg\":\"closing store\"")));
}

TEST_F(AppTest, AModuleThatCannotRunIsDisabledAndTheOthersRun) {
  auto app = NewTestApp();
  auto journal = std::make_shared<StubModule::Journal>();
  // The sort gives a, connect, updater, d, b, c: the first three need nothing, connect then
  // releases d, updater releases b, and b releases c. Updater fails at Init, which rules out b and
  // through it c; connect fails only at Start, when d has already been initialised.
  const std::vector<std::pair<std::string, std::vector<std::string>>> modules = {
      {"updater", {}}, {"a", {}}, {"connect", {}}, {"b", {"updater"}}, {"c", {"b"}}, {"d", {"connect"}}};
  for (const auto& [id, declared] : modules) {
    auto module = std::make_shared<StubModule>(id, declared, journal);
    if (id == "updater") module->fail_init = "manifest URL: not https";
    if (id == "connect") module->fail_start = "device credentials unreadable";
    app->RegisterModule(module);
  }
  RunUntilStarted(*app);

  // What needs a module that never initialised is left out; what needs one
  // whose loops did not start still runs.
  EXPECT_THAT(journal->calls, ElementsAre("init:a", "init:connect", "init:updater", "init:d", "start:a",
                                          "start:connect", "start:d", "stop:d", "stop:a"));
  // The reason names the direct dependency, not the root cause: c reports b, although updater is
  // what failed.
  EXPECT_THAT(app->DisabledModules(),
              ElementsAre(std::pair<const std::string, std::string>{"b", "it needs module \"updater\", which is disabled"},
                          std::pair<const std::string, std::string>{"c", "it needs module \"b\", which is disabled"},
                          std::pair<const std::string, std::string>{"connect", "start: device credentials unreadable"},
                          std::pair<const std::string, std::string>{"updater", "init: manifest URL: not https"}));
  EXPECT_THAT(log_.Lines(), Contains(HasSubstr(
                                "\"msg\":\"module disabled\",\"id\":\"updater\",\"reason\":\"init: manifest URL: not https\"")));
  // Of six modules a and d run; connect counts as disabled although its Init succeeded.
  EXPECT_THAT(log_.Lines(), Contains(HasSubstr("\"msg\":\"all modules started\",\"count\":2,\"disabled\":4")));
}

// A duplicate ID is an error of the whole graph, not of one module, so Prepare returns it instead
// of disabling anything.
TEST_F(AppTest, OnlyTheCoreFailsPrepare) {
  auto app = NewTestApp();
  app->RegisterModule(std::make_shared<StubModule>("a", std::vector<std::string>{}));
  app->RegisterModule(std::make_shared<StubModule>("a", std::vector<std::string>{}));
  auto duplicate = app->Prepare(Context::Background());
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().Message(), "resolve dependencies: duplicate module ID: \"a\"");
  app->Shutdown();
}

TEST_F(AppTest, AModuleGetsOnlyTheModulesItDeclares) {
  auto app = NewTestApp();
  auto connect = std::make_shared<StubModule>("connect", std::vector<std::string>{});
  auto auth = std::make_shared<StubModule>("auth", std::vector<std::string>{"connect"});
  auth->require = {"connect"};
  app->RegisterModule(auth);
  app->RegisterModule(connect);
  ASSERT_TRUE(app->Prepare(Context::Background()));
  // Compares pointers: auth must receive the very instance that was registered.
  EXPECT_THAT(auth->required, ElementsAre(connect));
  app->Shutdown();

  struct Case {
    std::vector<std::string> declared;
    std::string error;
  } cases[] = {
      {{}, "init: module \"auth\" requires module \"analytics\" without declaring it"},
      {{"analytics"}, "init: module \"auth\" requires module \"analytics\", which is of another type"},
  };
  // Both modules are ready at once in the first case and "analytics" comes first in byte order, so
  // it is already initialised when "auth" asks; only the missing declaration refuses it. In the
  // second case the lookup succeeds and the cast fails, because a StubModule is a Module but not
  // an IdleModule.
  for (const auto& c : cases) {
    auto refusing = NewTestApp();
    refusing->RegisterModule(std::make_shared<StubModule>("analytics", std::vector<std::string>{}));
    refusing->RegisterModule(std::make_shared<IdleWiring>(c.declared));
    // Prepare still succeeds: the refusal makes Init fail, which only disables "auth".
    ASSERT_TRUE(refusing->Prepare(Context::Background()));
    EXPECT_THAT(refusing->DisabledModules(), ElementsAre(std::pair<const std::string, std::string>{"auth", c.error}));
    refusing->Shutdown();
  }
}

TEST_F(AppTest, LaunchAtLoginIsTurnedOnOnlyAtTheFirstRun) {
  // The first round turns launch at login on and stores the marker; the second finds the marker
  // and leaves the counter at 1.
  for (int run = 0; run < 2; ++run) {
    auto app = NewTestApp();
    ASSERT_TRUE(app->Prepare(Context::Background()));
    app->Shutdown();
  }
  EXPECT_EQ(autostart_->enables, 1);

  auto app = NewTestApp();
  ASSERT_TRUE(app->Prepare(Context::Background()));
  // Keeps the row but changes its value, to tell a check of the value from a check that the row
  // merely exists.
  ASSERT_TRUE(app->Deps().Store->Exec(Context::Background(), "UPDATE settings SET value = 'no' WHERE key = ?",
                                      "first_run_done"));
  app->Shutdown();
  auto again = NewTestApp();
  ASSERT_TRUE(again->Prepare(Context::Background()));
  EXPECT_EQ(autostart_->enables, 2) << "only the exact value \"true\" counts";
  // The repeated first run must also write the marker back, or launch at login would be turned on
  // again at the next start.
  std::string value;
  ASSERT_TRUE(again->Deps().Store->QueryRow(Context::Background(), "SELECT value FROM settings WHERE key = ?",
                                            "first_run_done")
                  .Scan(value));
  EXPECT_EQ(value, "true");
  again->Shutdown();
}

TEST_F(AppTest, BusSizeFallsBackWhenConfiguredBelowOne) {
  env_.Set("QUARN_BRENK_EVENTS_WORKERS", "0");
  auto app = NewTestApp();
  // This core serves only to write the setting. A core has its bus from construction, so the new
  // size shows in the next one built.
  ASSERT_TRUE(app->Deps().Config->Set("events.buffer_size", std::int64_t{-5}));
  auto sized = NewTestApp();
  auto bus = sized->Deps().EventBus;
  // Not started yet: events queue up to the capacity, the next one is dropped.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(bus->Publish(Context::Background(), {"t", {}})) << i;
  // The 101st event: with no worker draining the queue, it is the first one past the default
  // capacity of 100.
  auto dropped = bus->Publish(Context::Background(), {"t", {}});
  ASSERT_FALSE(dropped);
  EXPECT_THAT(dropped.error().Message(), HasSubstr("channel full"));
}

TEST_F(AppTest, BusSizesAboveTheirMaximumFallBackWithAWarning) {
  // 1000000 is still accepted as a buffer size and 1000001 is not. The second row exceeds both
  // limits and warns twice, the third only that of the buffer.
  struct Case {
    const char* workers;
    const char* buffer;
    int warnings;
  } cases[] = {
      {"64", "1000000", 0},
      {"30000", "1000001", 2},
      {"8", "4294967397", 1},  // 2^32 + 101 would wrap to 101
  };
  for (const auto& c : cases) {
    env_.Set("QUARN_BRENK_EVENTS_WORKERS", c.workers);
    auto app = NewTestApp();
    ASSERT_TRUE(app->Deps().Config->Set("events.buffer_size", std::string(c.buffer)));
    const char* warning = "configured count above its maximum, using the default";
    // Taken after `app` is built, because that core already reads the new worker count and the
    // previous round's buffer size and may warn about them itself. Only the warnings of `sized`
    // are to be counted.
    auto before = log_.WithMessage(warning).size();
    auto sized = NewTestApp();
    EXPECT_EQ(static_cast<int>(log_.WithMessage(warning).size() - before), c.warnings)
        << c.workers << " " << c.buffer;
    // An accepted size of 1000000 would not fill up after 100 events, so the capacity check below
    // applies only to the fallback.
    if (c.warnings == 0) continue;
    auto bus = sized->Deps().EventBus;
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(bus->Publish(Context::Background(), {"t", {}})) << i;
    // This also catches the wrapped size: a capacity of 101 would still take this 101st event.
    EXPECT_FALSE(bus->Publish(Context::Background(), {"t", {}})) << "the default capacity of 100";
  }
}

}  // namespace
}  // namespace qb::core
