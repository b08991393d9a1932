/*
 * Drives the module through its public methods against a scripted fake backend, an SQLite database
 * and a fake clock, and judges it by requests, sockets, log lines and published events. Init
 * builds the module and Pair then saves credentials through its own store, so Pair needs Init
 * first; loops run only after Start or StartAfterPairing. The loops work in real threads while
 * their intervals follow the fake clock. So tests poll with Eventually for what should happen,
 * sleep briefly before checking that something did not, and move the clock by hand.
 */
#include "internal/modules/connect/module.h"

#include <gtest/gtest.h>

#include <thread>

#include "internal/clock/fake_clock.h"
#include "internal/config/file_provider.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/connect/ws/ws_client.h"
#include "internal/modules/print/drivers/topics.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/platform/key_store.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"
#include "tests/fakes/http_fake.h"

namespace qb::connect {
namespace {

using namespace std::chrono_literals;
using testing::Json;
using testsupport::Eventually;

constexpr const char* kSocketPath = "/ws/brenk/dev-1/";

// Over the client fixture's database, fake backend, log and clock; the
// module builds its own REST client and credentials store.
class ModuleTest : public testing::ClientTest {
 protected:
  // Serves what a healthy link needs. Paths left unscripted, such as the catalogue, answer 404,
  // which the sync pass logs and survives.
  void SetUp() override {
    ClientTest::SetUp();
    server_->Script("GET", "/health", {{.status = 200, .body = "ok"}});
    server_->Script("POST", "/v1/api/brenk/heartbeat/", {Json(200, R"({"ok":true,"device":{"id":5,"name":"Front till"}})")});
    server_->Script("GET", "/v1/api/brenk/device/", {Json(200, R"({"id":5,"name":"Front till"})")});
    server_->OnWebSocket(kSocketPath);
  }
  // Ends the loops before the fixture's own teardown, because they use its server and database.
  void TearDown() override {
    if (module_) {
      EXPECT_TRUE(module_->Stop(ctx_));
    }
    ClientTest::TearDown();
  }

  // emplace keeps a value already present, so a test can bring its own base URL. A second call
  // puts a new module over the same database and key folder, which plays a restart of the till.
  void Init(config::Store settings = {}) {
    settings.emplace("connect.base_url", server_->BaseUrl());
    module_ = NewModule({.Keys = platform::NewFileKeyStore(dir_.path() / "keys"), .Clock = clock_});
    core::ModuleDeps deps{.Store = db_,
                          .EventBus = bus_,
                          .Config = config::NewProvider(std::move(settings), "")->Sub("connect"),
                          .Logger = log_.Logger(),
                          .DeviceID = "01HZXW3QEXAMPLE0000000000",
                          .AppVersion = "1.2.3"};
    // A fatal assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(module_->Init(ctx_, deps));
  }
  // Pairs through the module's own credentials store.
  void Pair(clock::Duration valid_for = 1h) {
    // The fixture pairs through auth_, so pointing it at the module's store has the token written
    // with the key the module reads it with.
    auth_ = module_->AuthStore();
    ClientTest::Pair(valid_for);
  }
  std::size_t RequestsTo(const std::string& path) const { return ClientTest::RequestsTo(path).size(); }
  std::int64_t AuthRows() {
    // Starts at -1, so that a failed query is not taken for an empty table.
    std::int64_t rows = -1;
    EXPECT_TRUE(db_->QueryRow(ctx_, "SELECT COUNT(*) FROM brenk_auth").Scan(rows));
    return rows;
  }
  std::size_t Published(const std::string& topic) const {
    return std::ranges::count(bus_->All(), topic, &events::Event::Type);
  }
  std::size_t Revocations() const { return Published("connect.device.revoked"); }

  std::shared_ptr<events::testing::RecordingBus> bus_ = std::make_shared<events::testing::RecordingBus>();
  std::shared_ptr<Module> module_;
};

// Start must succeed without credentials, and no loop may run: the check at the end wants not one
// request, not even a health probe.
TEST_F(ModuleTest, UnpairedStartIsIdleAndAsksNothing) {
  Init();
  EXPECT_EQ(module_->ID(), "connect");
  EXPECT_EQ(module_->Name(), "Cloud Connect");
  EXPECT_TRUE(module_->Dependencies().empty());
  ASSERT_TRUE(module_->Start(ctx_));
  EXPECT_TRUE(log_.Has("device not paired, connect module idle"));
  const auto health = module_->HealthCheck();
  EXPECT_EQ(health.State, "degraded");
  EXPECT_EQ(health.Message, "not paired");
  EXPECT_FALSE(module_->IsPaired());
  EXPECT_EQ(module_->ServerDeviceID(), "");
  // Absence cannot be waited for, so loops started by mistake get 100 ms to show themselves.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(server_->Requests().empty());
}

// Character 21 becomes A, or B where it was A already, so the token differs in each case at the
// same length and can no longer be read.
TEST_F(ModuleTest, UnreadableCredentialsLeaveTheTillUnpairedNotStopped) {
  Init();
  Pair();
  // One character of the stored token changed, then the next start.
  ASSERT_TRUE(db_->Exec(ctx_, "UPDATE brenk_auth SET access_token = substr(access_token, 1, 20) || "
                              "CASE substr(access_token, 21, 1) WHEN 'A' THEN 'B' ELSE 'A' END || substr(access_token, 22)"));
  Init();
  ASSERT_TRUE(module_->Start(ctx_));
  EXPECT_EQ(log_.WithMessage("device credentials unreadable: pair this till again").size(), 1u);
  const auto health = module_->HealthCheck();
  EXPECT_EQ(health.State, "down");
  EXPECT_EQ(health.Message, "device credentials unreadable: pair this till again");
  EXPECT_FALSE(module_->IsPaired());
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(server_->Requests().empty());
}

// Four modules are built in turn over one log, so the last matching line belongs to the current
// one. No value, 0 and -5 give 300 s; 60 is taken as it is.
TEST_F(ModuleTest, SyncIntervalDefaultsToFiveMinutes) {
  for (const auto& [value, shown] : std::vector<std::pair<std::optional<std::int64_t>, std::string>>{
           {std::nullopt, "300s"}, {0, "300s"}, {-5, "300s"}, {60, "60s"}}) {
    config::Store settings;
    if (value) settings.emplace("connect.sync_interval_seconds", *value);
    Init(settings);
    const auto lines = log_.WithMessage("connect module initialized");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(R"("sync_interval":")" + shown + "\""), std::string::npos) << lines.back();
  }
}

TEST_F(ModuleTest, TheBackendAddressIsLoggedWithoutItsQuery) {
  config::Store settings;
  settings.emplace("connect.base_url", std::string("https://api.example.com/?key=secret-q"));
  Init(settings);
  const auto lines = log_.WithMessage("connect module initialized");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(R"("base_url":"https://api.example.com/")"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("secret-q"), std::string::npos) << lines[0];
}

TEST_F(ModuleTest, PairedStartRunsTheLoopsAndStopEndsThem) {
  Init();
  Pair();
  ASSERT_TRUE(module_->Start(ctx_));
  ASSERT_TRUE(server_->WaitForSockets(1, 5s));
  ASSERT_TRUE(Eventually([&] { return module_->HealthCheck().State == "ok"; }));
  EXPECT_EQ(module_->HealthCheck().Message, "connected");
  // Exactly one of each: later rounds need the fake clock to move, and it stands still here.
  ASSERT_TRUE(Eventually([&] { return RequestsTo("/v1/api/brenk/heartbeat/") == 1 && RequestsTo("/health") == 1; }));
  EXPECT_EQ(module_->DeviceName(), "Front till");
  EXPECT_EQ(module_->ServerDeviceID(), "dev-1");

  const auto stopping = std::chrono::steady_clock::now();
  ASSERT_TRUE(module_->Stop(ctx_));
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 2s);
  EXPECT_TRUE(log_.Has("connect module stopped"));
  EXPECT_EQ(module_->HealthCheck().Message, "websocket disconnected");
  EXPECT_TRUE(server_->WaitForClosed(0, 5s));
}

TEST_F(ModuleTest, TheSyncPassRunsEveryStepInOrderPastFailures) {
  Init();
  Pair();
  ASSERT_TRUE(module_->Start(ctx_));  // the catalogue and configuration are not served: 404
  // The heartbeat is the last step of a pass, so once it is requested the failures before it are
  // in the log.
  ASSERT_TRUE(Eventually([&] { return RequestsTo("/v1/api/brenk/heartbeat/") == 1; }));
  // (A backend without assets answers 404, which the asset sync takes as none.)
  const std::vector<std::string> steps = {"product sync failed", "material sync failed", "batch sync failed",
                                          "collection sync failed", "station config sync failed"};
  std::vector<std::string> failed;
  // Gathers the failures in log order, so one comparison proves the order, and that none is
  // missing or repeated.
  for (const std::string& line : log_.Lines()) {
    for (const std::string& step : steps) {
      if (line.find(R"("msg":")" + step + "\"") != std::string::npos) failed.push_back(step);
    }
  }
  EXPECT_EQ(failed, steps);
}

// With a 20 s interval, let the second pass begin at T. The clock moves to T+25 while its
// heartbeat waits, so the pass ends at T+25 and the next is due at T+45: T+44 brings nothing, T+45
// the third heartbeat.
TEST_F(ModuleTest, ASyncPassSlowedPastTheIntervalStartsTheNextIntervalFromItsEnd) {
  config::Store settings;
  settings.emplace("connect.sync_interval_seconds", std::int64_t{20});
  Init(settings);
  Pair();
  const std::string beat = R"({"ok":true})";
  server_->Script("POST", "/v1/api/brenk/heartbeat/",
                  {Json(200, beat), {.status = 200, .body = beat, .delay = 500ms}, Json(200, beat)});
  auto heartbeats = [&] { return RequestsTo("/v1/api/brenk/heartbeat/"); };
  ASSERT_TRUE(module_->Start(ctx_));
  ASSERT_TRUE(Eventually([&] { return heartbeats() == 1; }));
  // Ticks until the second pass, whose heartbeat answers slowly.
  ASSERT_TRUE(Eventually([&] {
    // Repeated on each poll, because the loop may not yet be waiting when the clock first moves.
    clock_->Advance(20s);
    return heartbeats() == 2;
  }));
  clock_->Advance(25s);  // the next tick comes while that pass still waits
  // Longer than the 500 ms reply, so the slow pass has ended before the clock moves again.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(heartbeats(), 2u) << "no pass at once after the slow one";
  clock_->Advance(19s);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(heartbeats(), 2u);
  clock_->Advance(1s);  // an interval after the slow pass ended
  EXPECT_TRUE(Eventually([&] { return heartbeats() == 3; }));
}

// The heartbeat would take 30 s to answer, so a stop within 2 s shows that the request is broken
// off and not waited out.
TEST_F(ModuleTest, StopEndsTheLoopsMidDialAndMidSync) {
  Init();
  Pair();
  server_->Script("POST", "/v1/api/brenk/heartbeat/", {{.status = 200, .delay = 30s}});
  server_->OnWebSocket(kSocketPath, [](const fakes::RecordedRequest&) {
    std::this_thread::sleep_for(200ms);  // the handshake is slow
    return std::optional<fakes::Reply>();
  });
  ASSERT_TRUE(module_->Start(ctx_));
  ASSERT_TRUE(Eventually([&] { return RequestsTo("/v1/api/brenk/heartbeat/") == 1; }));
  const auto stopping = std::chrono::steady_clock::now();
  ASSERT_TRUE(module_->Stop(ctx_));
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 2s);
}

TEST_F(ModuleTest, StartAfterPairingLeavesOneSetOfLoops) {
  Init();
  ASSERT_TRUE(module_->Start(ctx_));
  Pair();
  module_->StartAfterPairing(ctx_);
  ASSERT_TRUE(server_->WaitForSockets(1, 5s));
  // Socket 0 belongs to the first set. This call must close it and open socket 1, which then stays
  // the only open one.
  module_->StartAfterPairing(ctx_);
  ASSERT_TRUE(server_->WaitForSockets(2, 5s));
  EXPECT_TRUE(server_->WaitForClosed(0, 5s)) << "the first set ended before the second began";
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(server_->Sockets(), 2u);
  EXPECT_FALSE(server_->WaitForClosed(1, 100ms));
}

TEST_F(ModuleTest, RevocationOnTheWebSocketClearsEverythingOnceAndEndsTheLoops) {
  Init();
  Pair();
  ASSERT_TRUE(module_->Start(ctx_));
  ASSERT_TRUE(server_->WaitForSockets(1, 5s));
  ASSERT_TRUE(Eventually([&] { return module_->DeviceName() == "Front till"; }));
  server_->Push(0, R"({"type":"device.revoked"})");
  server_->Push(0, R"({"type":"device.revoked"})");
  // The event and the clearing come before the loops are cancelled, so once the socket closes the
  // checks below need no waiting.
  ASSERT_TRUE(server_->WaitForClosed(0, 5s)) << "the loops end";
  EXPECT_EQ(Revocations(), 1u);
  EXPECT_EQ(AuthRows(), 0);
  EXPECT_EQ(module_->DeviceName(), "");
  EXPECT_EQ(module_->HealthCheck().Message, "not paired");
  EXPECT_TRUE(log_.Has("device has been revoked by the server"));
  clock_->Advance(10min);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(server_->Sockets(), 1u) << "no further dial";
}

// Reaches revoked() through the REST client instead of the socket: the token is too close to
// expiry, and the refresh is answered with 403.
TEST_F(ModuleTest, RefusedTokenRefreshRevokesToo) {
  Init();
  Pair(1min);  // the WebSocket renews the token before dialling
  server_->Script("POST", "/v1/public/brenk/token/refresh/",
                  {Json(403, R"({"code":"permission_denied","message":"revoked"})")});
  ASSERT_TRUE(module_->Start(ctx_));
  ASSERT_TRUE(Eventually([&] { return Revocations() == 1; }));
  EXPECT_TRUE(Eventually([&] { return AuthRows() == 0; }));
  EXPECT_EQ(module_->HealthCheck().Message, "not paired");
}

TEST_F(ModuleTest, UnpairWaitsForTheLoopsAndForgetsThePairing) {
  Init();
  Pair();
  ASSERT_TRUE(module_->Start(ctx_));
  ASSERT_TRUE(server_->WaitForSockets(1, 5s));
  ASSERT_TRUE(Eventually([&] { return module_->DeviceName() == "Front till"; }));
  ASSERT_TRUE(module_->Unpair(ctx_));
  // A short limit is enough, as Unpair returns only after the loops have ended.
  EXPECT_TRUE(server_->WaitForClosed(0, 100ms)) << "the loops had ended";
  EXPECT_EQ(Revocations(), 1u);
  EXPECT_EQ(AuthRows(), 0);
  EXPECT_EQ(module_->DeviceName(), "");
  EXPECT_TRUE(log_.Has("device unpaired"));

  // A failing clear reports it and publishes nothing.
  Pair();
  // Without the table the credentials cannot be cleared, so Unpair must stop there: the count of
  // revocations stays at 1.
  ASSERT_TRUE(db_->Exec(ctx_, "DROP TABLE brenk_auth"));
  auto failed = module_->Unpair(ctx_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message().rfind("clear auth: ", 0), 0u) << failed.error().Message();
  EXPECT_EQ(Revocations(), 1u);
}

TEST_F(ModuleTest, PrinterEditsRegisterOnlyOnAPairedTillAndRevocationForgetsRegistrations) {
  constexpr const char* kRegister = "/v1/api/brenk/printers/register/";
  server_->Script("POST", kRegister, {Json(201, R"({"id":"00000000-0000-4000-8000-000000000001","created":true})")});
  server_->Script("POST", "/v1/api/brenk/printers/status/", {Json(200, R"({"updated":1})")});
  Init();
  auto printers = std::make_shared<print::PrinterRepo>(*db_, *clock_);
  print::Printer bar;
  bar.Name = "Bar";
  bar.Address = "Bar_Queue";
  bar.Driver = "os_driver";
  bar.Type = "receipt";
  ASSERT_TRUE(printers->Save(ctx_, bar));
  module_->SetPrintDeps(printers, nullptr);

  // Works before Start, since the subscription is made in Init.
  ASSERT_TRUE(events::Publish(*bus_, ctx_, print::kPrinterConfigChanged));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(RequestsTo(kRegister), 0u) << "unpaired: nothing to register";

  Pair();
  ASSERT_TRUE(events::Publish(*bus_, ctx_, print::kPrinterConfigChanged));
  // The hash shows that the registration was taken up, not merely sent.
  ASSERT_TRUE(Eventually([&] { return !printers->RegistrationHash(ctx_, bar.ID)->empty(); }));
  EXPECT_EQ(RequestsTo(kRegister), 1u);

  ASSERT_TRUE(module_->Start(ctx_));
  ASSERT_TRUE(server_->WaitForSockets(1, 5s));
  ASSERT_TRUE(Eventually([&] { return RequestsTo("/v1/api/brenk/printers/status/") == 1; }))
      << "the sync pass uploads the statuses of registered printers";
  server_->Push(0, R"({"type":"device.revoked"})");
  // Registrations are forgotten before the event is published, so the hash can be checked right
  // after it.
  ASSERT_TRUE(Eventually([&] { return Revocations() == 1; }));
  EXPECT_EQ(*printers->RegistrationHash(ctx_, bar.ID), "");
}

// The configuration's "cfg-7" must win over the "dev-1" of the credentials.
TEST_F(ModuleTest, ConfigUpdatedSyncsTheStoreConfigurationThenAnnouncesIt) {
  constexpr const char* kConfig = "/v1/api/brenk/config/";
  server_->Script("GET", kConfig, {Json(200, R"({"device":{"id":"cfg-7","name":"Front till"}})")});
  Init();
  Pair();
  ASSERT_TRUE(module_->Start(ctx_));
  ASSERT_TRUE(server_->WaitForSockets(1, 5s));
  ASSERT_TRUE(Eventually([&] { return RequestsTo(kConfig) == 1; })) << "the sync pass";
  server_->Push(0, R"({"type":"config.updated"})");
  // Published after the fetch, so both requests are counted by now; the sync pass itself announces
  // nothing.
  ASSERT_TRUE(Eventually([&] { return Published("connect.config.updated") == 1; }));
  EXPECT_EQ(RequestsTo(kConfig), 2u);
  EXPECT_EQ(module_->ServerDeviceID(), "cfg-7") << "the configuration names this till";
}

// A backend request that never gets its answer, and what leads the link to make it.
struct HangingFetch {
  // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  const char* method;
  const char* path;
  bool pushed;  // the request follows a pushed "config.updated", the sync pass's own one answered
};

class StopDeadlineTest : public ModuleTest, public ::testing::WithParamInterface<HangingFetch> {};

// Every case holds one reply back for 60 s and allows Stop 2 s. A pushed case gets its first reply
// at once, for the sync pass, and hangs on the second request; the others hang on the first.
TEST_P(StopDeadlineTest, StopKeepsWithinItsDeadlineWhileAFetchHangs) {
  const HangingFetch& fetch = GetParam();
  std::vector<fakes::Reply> replies;
  if (fetch.pushed) replies.push_back(Json(200, R"({"device":{"id":"cfg-7"}})"));
  replies.push_back({.status = 200, .delay = 60s});
  server_->Script(fetch.method, fetch.path, std::move(replies));
  Init();
  Pair();
  ASSERT_TRUE(module_->Start(ctx_));
  if (fetch.pushed) {
    ASSERT_TRUE(server_->WaitForSockets(1, 5s));
    ASSERT_TRUE(Eventually([&] { return RequestsTo(fetch.path) == 1; })) << "the sync pass";
    server_->Push(0, R"({"type":"config.updated"})");
  }
  ASSERT_TRUE(Eventually([&] { return RequestsTo(fetch.path) == (fetch.pushed ? 2u : 1u); }));
  const auto stopping = std::chrono::steady_clock::now();
  ASSERT_TRUE(module_->Stop(ctx_));
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 2s);
}

// Together the cases hang each of the three loops: the socket's with the pushed configuration, the
// sync loop's before and during its pass, and the reachability loop's first probe.
INSTANTIATE_TEST_SUITE_P(EveryFetch, StopDeadlineTest,
                         ::testing::Values(HangingFetch{"PushedConfiguration", "GET", "/v1/api/brenk/config/", true},
                                           HangingFetch{"SyncPassConfiguration", "GET", "/v1/api/brenk/config/", false},
                                           HangingFetch{"Heartbeat", "POST", "/v1/api/brenk/heartbeat/", false},
                                           HangingFetch{"Reachability", "GET", "/health", false},
                                           HangingFetch{"DeviceName", "GET", "/v1/api/brenk/device/", false}),
                         [](const ::testing::TestParamInfo<HangingFetch>& info) { return std::string(info.param.name); });

// The cleared credentials go unnoticed at 0 s; at 30 s the cached ID is no longer fresh, and the
// new read finds none.
TEST_F(ModuleTest, ServerDeviceIDIsReadAtMostEvery30Seconds) {
  Init();
  Pair();
  EXPECT_EQ(module_->ServerDeviceID(), "dev-1");
  ASSERT_TRUE(module_->AuthStore()->Clear(ctx_));
  EXPECT_EQ(module_->ServerDeviceID(), "dev-1");
  clock_->Advance(30s);
  EXPECT_EQ(module_->ServerDeviceID(), "");
}

}  // namespace
}  // namespace qb::connect
