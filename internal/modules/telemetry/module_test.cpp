/*
 * Runs the telemetry module against a local HTTP fake that stands in for the report server, and
 * looks at both ends: the events the fake received and the records that reached the recording
 * handler. The fixture swaps the process-wide default logger before each test, and Init may
 * install a process-wide client, so both are put back afterwards. The tests cover forwarding of
 * logged errors, the sample rate, a missing or unusable DSN, exceptions in background tasks, and
 * an exception that ends the process.
 */
#include "internal/modules/telemetry/module.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "internal/clock/task_group.h"
#include "internal/config/file_provider.h"
#include "internal/modules/telemetry/reporter.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/modules/telemetry/sentry_handler.h"
#include "internal/modules/telemetry/terminate_handler.h"
#include "internal/modules/telemetry/testing/crash_reports.h"

namespace qb::telemetry {
namespace {

using namespace std::chrono_literals;
using fakes::HttpFake;
using testing::AttrText;
using testing::ReceivedEvents;
using testing::RecordingHandler;

// Each test gets a default logger over a recording handler (the "primary"),
// and the process-wide reporter and default logger back as they were.
class TelemetryModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { logging::SetDefault(logging::Logger(primary_)); }
  void TearDown() override {
    // The client outlives the module that installed it, so it is removed here or the next test
    // would start with it. The terminate handler is not taken back.
    InstallClient(nullptr);
    logging::SetDefault(saved_default_);
  }

  // The port is known only once the fake runs, so the DSN is put together per test. It has no
  // secret part.
  std::string Dsn() const { return fmt::format("http://pubkey@127.0.0.1:{}/42", server_->Port()); }

  core::ModuleDeps Deps(config::Store section) const {
    config::Store store;
    // Sub("telemetry") below selects by this prefix, so a test's "dsn" is stored as
    // "telemetry.dsn".
    for (auto& [key, value] : section) store["telemetry." + key] = value;
    core::ModuleDeps deps;
    deps.Config = config::NewProvider(std::move(store), "/nonexistent/config.toml")->Sub("telemetry");
    // The core's logger: straight to the primary handler, forwarding nothing.
    deps.Logger = logging::Logger(primary_).With("module", "telemetry");
    return deps;
  }

  std::shared_ptr<Module> InitModule(config::Store section) {
    auto module = NewModule("v1.4.6", "device-1");
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(module->Init(Context::Background(), Deps(std::move(section))));
    return module;
  }

  // Taken when the fixture is constructed, before SetUp replaces the default logger. The members
  // are also ready by then, so SetUp can use primary_.
  logging::Logger saved_default_ = logging::Default();
  std::shared_ptr<RecordingHandler> primary_ = std::make_shared<RecordingHandler>();
  std::unique_ptr<HttpFake> server_ = HttpFake::Start();
};

TEST_F(TelemetryModuleTest, DefaultLoggerErrorsBecomeOneEventEach) {
  // The empty environment is given on purpose: the checks below expect it to come out as
  // "production".
  auto module = InitModule({{"dsn", Dsn()}, {"environment", std::string()}});
  EXPECT_EQ(module->ID(), "telemetry");
  EXPECT_EQ(module->Name(), "Crash Reporting");
  EXPECT_TRUE(module->Dependencies().empty());
  EXPECT_EQ(module->HealthCheck().State, core::kHealthOK);
  EXPECT_EQ(module->HealthCheck().Message, "sentry active");
  auto enabled = primary_->WaitFor("telemetry enabled");
  ASSERT_TRUE(enabled);
  EXPECT_EQ(AttrText(*enabled, "environment"), "production");
  EXPECT_EQ(AttrText(*enabled, "release"), "v1.4.6");
  EXPECT_EQ(AttrText(*enabled, "server_name"), "device-1");
  // A second Init must not wrap the default logger twice.
  ASSERT_TRUE(module->Init(Context::Background(), Deps({{"dsn", Dsn()}})));

  // Only the first of these three may become an event: the second is a warning, and the third goes
  // straight to the primary handler, past the forwarding wrapper.
  logging::Default().Error("print failed", {{"job_id", "j-1"}, {"error", "paper out"}});
  logging::Default().Warn("printer slow", {{"job_id", "j-2"}});
  logging::Logger(primary_).Error("core logger error");
  // Stop flushes the pending reports, so the fake can be read afterwards without waiting for
  // requests.
  ASSERT_TRUE(module->Stop(Context::Background()));
  EXPECT_TRUE(primary_->WaitFor("telemetry flushed"));

  auto events = ReceivedEvents(*server_);
  ASSERT_EQ(events.size(), 1u);
  const auto& event = events[0];
  EXPECT_EQ(event["level"], "error");
  EXPECT_EQ(event["message"], "print failed");
  EXPECT_EQ(event["contexts"]["log"], (nlohmann::json{{"job_id", "j-1"}, {"error", "paper out"}}));
  EXPECT_EQ(event["contexts"]["brenk"], (nlohmann::json{{"device_id", "device-1"}}));
  EXPECT_EQ(event["environment"], "production");
  EXPECT_EQ(event["release"], "v1.4.6");
  EXPECT_EQ(event["server_name"], "device-1");
#if defined(__linux__)
  EXPECT_EQ(event["tags"]["os"], "linux");
#endif
#if defined(__x86_64__)
  EXPECT_EQ(event["tags"]["arch"], "amd64");
#elif defined(__aarch64__)
  EXPECT_EQ(event["tags"]["arch"], "arm64");
#endif
  EXPECT_THAT(event["tags"]["runtime"].get<std::string>(), ::testing::StartsWith("gcc "));

  // The forwarding passes every record on to the primary handler.
  std::vector<std::string> passed;
  for (const auto& record : primary_->Records()) passed.push_back(record.message);
  // A superset is enough because the module's own records, such as "telemetry enabled", are in the
  // same handler.
  EXPECT_THAT(passed, ::testing::IsSupersetOf({"print failed", "printer slow", "core logger error"}));
}

// The repeated job_id keeps its first place, ahead of n, but takes the later value, as SetField
// does. A record without attributes gets no "log" context at all, not an empty one.
TEST_F(TelemetryModuleTest, LaterAttributeOfTheSameKeyWins) {
  logging::Record record{std::chrono::system_clock::now(),
                         logging::Level::kError,
                         "m",
                         {{"job_id", "from-logger"}, {"n", 1}, {"job_id", "from-call"}}};
  Event event = EventFromRecord(record);
  const Fields expected = {{"job_id", std::string("from-call")}, {"n", std::int64_t{1}}};
  EXPECT_EQ(event.contexts["log"], expected);
  record.attrs.clear();
  EXPECT_FALSE(EventFromRecord(record).contexts.contains("log"));
}

TEST_F(TelemetryModuleTest, SampleRate) {
  // Pairs of configured and used rate: zero, negative values and values above 1 all end as 1.0,
  // while 0.25 stays as it is. Each round installs a new client in place of the last.
  const std::vector<std::pair<double, double>> cases = {{0, 1.0}, {-1, 1.0}, {1.5, 1.0}, {0.25, 0.25}, {1, 1.0}};
  for (auto [configured, used] : cases) {
    // The returned module is dropped at once; the client it installed stays reachable through
    // InstalledClient.
    InitModule({{"dsn", Dsn()}, {"sample_rate", configured}});
    ASSERT_TRUE(InstalledClient());
    EXPECT_EQ(InstalledClient()->options().sample_rate, used) << configured;
  }
}

TEST_F(TelemetryModuleTest, WithoutDsnDisabledAndSendsNothing) {
  // Compared by pointer below: without a DSN the default logger must keep this very handler, not a
  // wrapper around it.
  auto handler_before = logging::Default().handler();
  auto module = InitModule({{"dsn", std::string()}});
  EXPECT_EQ(module->HealthCheck().State, core::kHealthDegraded);
  EXPECT_EQ(module->HealthCheck().Message, "telemetry disabled");
  EXPECT_TRUE(primary_->WaitFor("telemetry disabled (no DSN configured)"));
  EXPECT_EQ(logging::Default().handler(), handler_before);
  EXPECT_EQ(InstalledClient(), nullptr);

  logging::Default().Error("print failed");
  ASSERT_TRUE(module->Stop(Context::Background()));
  // A disabled module returns from Stop before flushing, so the flush record must be missing.
  for (const auto& record : primary_->Records()) EXPECT_NE(record.message, "telemetry flushed");
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(TelemetryModuleTest, UnusableDsnIsLoggedAndDisabled) {
  // There is no @ in this DSN, so parsing stops at the key. The logged error names the reason
  // without repeating the DSN.
  auto module = InitModule({{"dsn", std::string("https://no-key-here/1")}});
  auto failed = primary_->WaitFor("sentry init failed");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->level, logging::Level::kError);
  EXPECT_EQ(AttrText(*failed, "error"), "invalid DSN: missing public key");
  EXPECT_EQ(module->HealthCheck().State, core::kHealthDegraded);
  EXPECT_EQ(InstalledClient(), nullptr);
}

TEST_F(TelemetryModuleTest, SafeGoReportsAPanicAndTheProcessGoesOn) {
  InitModule({{"dsn", Dsn()}});
  auto task_log = std::make_shared<RecordingHandler>();
  // The task runs in the background, so the test waits for its log record and then for the
  // request. Stop is not called here: the report has to go out without a flush from the module.
  SafeGo(logging::Logger(task_log), "printer.pollLoop", [] { throw std::runtime_error("boom"); });

  auto logged = task_log->WaitFor("panic recovered in background task");
  ASSERT_TRUE(logged);
  EXPECT_EQ(logged->level, logging::Level::kError);
  EXPECT_EQ(AttrText(*logged, "task"), "printer.pollLoop");
  EXPECT_EQ(AttrText(*logged, "panic"), "boom");
  EXPECT_THAT(AttrText(*logged, "stack"), ::testing::HasSubstr("#0 "));

  ASSERT_TRUE(server_->WaitForRequests(1, 5s));
  auto events = ReceivedEvents(*server_);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["level"], "fatal");
  EXPECT_EQ(events[0]["tags"]["task"], "printer.pollLoop");
  EXPECT_EQ(events[0]["exception"]["values"][0]["type"], "std::runtime_error");
  EXPECT_EQ(events[0]["exception"]["values"][0]["value"], "boom");
  EXPECT_FALSE(events[0]["exception"]["values"][0]["stacktrace"]["frames"].empty());

  // Other tasks still run.
  std::promise<int> done;
  SafeGo(logging::Discard(), "next", [&] { done.set_value(7); });
  auto result = done.get_future();
  // Waiting with a limit lets a task that never runs fail the test instead of hanging it.
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(result.get(), 7);
}

TEST_F(TelemetryModuleTest, SafeGoWithoutReporterStillLogs) {
  auto task_log = std::make_shared<RecordingHandler>();
  // No client is installed and the thrown int carries no text, so the log record has to be written
  // without a reporter and with a fixed description.
  SafeGo(logging::Logger(task_log), "coreApp.Start", [] { throw 42; });
  auto logged = task_log->WaitFor("panic recovered in background task");
  ASSERT_TRUE(logged);
  EXPECT_EQ(AttrText(*logged, "task"), "coreApp.Start");
  EXPECT_EQ(AttrText(*logged, "panic"), "exception without a description");
}

TEST_F(TelemetryModuleTest, SafeGoRunsThroughTheRunnerItIsGiven) {
  clock::TaskGroup group;
  auto task_log = std::make_shared<RecordingHandler>();
  ASSERT_TRUE(SafeGo(group, logging::Logger(task_log), "coreApp.Start", [] { throw std::runtime_error("boom"); }));
  group.Close();  // returns once the task has ended: the panic stayed inside it
  auto logged = task_log->WaitFor("panic recovered in background task");
  ASSERT_TRUE(logged);
  EXPECT_EQ(AttrText(*logged, "task"), "coreApp.Start");

  bool ran = false;
  // The closed group refuses the task, so SafeGo returns the group's error and the function is not
  // called. That is why ran can be read right away.
  auto refused = SafeGo(group, logging::Discard(), "late", [&] { ran = true; });
  ASSERT_FALSE(refused);
  EXPECT_TRUE(Is(refused.error(), clock::ErrGroupClosed));
  EXPECT_FALSE(ran);
}

TEST_F(TelemetryModuleTest, TerminateReportsBeforeAborting) {
  // The "fast" style forks without starting the program again, so the child inherits the fixture
  // with the running fake. Started afresh, it would set up a fake of its own and this process
  // would see no request.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The forked child reports to this process's fake, whose socket it shares.
  EXPECT_DEATH(
      {
        InitModule({{"dsn", Dsn()}});
        std::thread([] { throw std::logic_error("unhandled in a plain thread"); }).join();
      },
      "unhandled in a plain thread");
  // The child has already died here, so a request can only have come from the report it sent
  // before aborting.
  ASSERT_TRUE(server_->WaitForRequests(1, 5s));
  auto events = ReceivedEvents(*server_);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["level"], "fatal");
  EXPECT_EQ(events[0]["exception"]["values"][0]["type"], "std::logic_error");
}

}  // namespace
}  // namespace qb::telemetry
