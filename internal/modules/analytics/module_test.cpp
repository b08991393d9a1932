/*
 * Runs the module through Init, Start and Stop and checks what reaches the log, the queue file and
 * the ingest, along with a table of URLs for the ingest check. Most module tests use a scripted
 * client, and the last one posts over real HTTP to a local fake server. Time comes from a fake
 * clock, so periodic uploads and back-off do not run out by themselves while a test looks at the
 * queue.
 */
#include "internal/modules/analytics/module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <nlohmann/json.hpp>

#include "internal/clock/fake_clock.h"
#include "internal/config/file_provider.h"
#include "internal/events/in_memory_bus.h"
#include "internal/modules/analytics/ingest_url.h"
#include "internal/modules/analytics/testing/fakes.h"
#include "internal/testsupport/testsupport.h"
#include "tests/fakes/http_fake.h"

namespace qb::analytics {
namespace {

using nlohmann::json;
using testing::ScriptedClient;

constexpr std::string_view kDeviceID = "01J0ABCDEFGHJKMNPQRSTVWXYZ";

class ModuleTest : public ::testing::Test {
 protected:
  // Settings are stored under their full "analytics." keys, but the module is handed only the
  // "analytics" part. ConfigFile is what places the queue file, so it must match config_path_.
  core::ModuleDeps Deps(bool enabled, std::string ingest_url, std::string write_key) {
    auto root = config::NewProvider(config::Store{{"analytics.enabled", enabled},
                                                  {"analytics.ingest_url", std::move(ingest_url)},
                                                  {"analytics.write_key", std::move(write_key)}},
                                    config_path_.string());
    core::ModuleDeps deps;
    deps.Config = root->Sub("analytics");
    deps.ConfigFile = config_path_.string();
    deps.Logger = log_.Logger();
    deps.EventBus = bus_;
    return deps;
  }
  std::shared_ptr<Module> Make() {
    // The scripted client sits below the real transport, so tests see the URL and body as they
    // would be posted.
    return NewModule("1.4.2", std::string(kDeviceID), {NewHttpTransport(client_), clock_});
  }

  testsupport::TempDir dir_;
  // Initialised from dir_, which must therefore stay declared above both paths.
  std::filesystem::path config_path_ = dir_.path() / "profile" / "quarn-brenk.toml";
  std::filesystem::path queue_path_ = dir_.path() / "profile" / "analytics_queue.jsonl";
  std::shared_ptr<clock::FakeClock> clock_ = std::make_shared<clock::FakeClock>();
  std::shared_ptr<ScriptedClient> client_ = std::make_shared<ScriptedClient>();
  std::shared_ptr<events::InMemoryBus> bus_ = events::NewInMemoryBus(1, 16, logging::Discard());
  testsupport::CapturedLog log_;
};

TEST_F(ModuleTest, Identity) {
  auto module = Make();
  EXPECT_EQ(module->ID(), "analytics");
  EXPECT_EQ(module->Name(), "Product Analytics");
  EXPECT_TRUE(module->Dependencies().empty());
}

// Each row spoils one setting and leaves the others usable, so the logged message shows which
// check fired.
TEST_F(ModuleTest, MissingSettingsTurnAnalyticsOff) {
  struct Case {
    bool enabled;
    std::string url, key, level, message;
  };
  const Case cases[] = {
      {false, "https://ingest.test", "k", "INFO", "analytics disabled (analytics.enabled=false)"},
      {true, "", "k", "WARN", "analytics enabled but analytics.ingest_url is empty; disabling"},
      {true, "https://ingest.test", "", "WARN", "analytics enabled but no write key is configured; disabling"},
      {true, "http://ingest.test", "k", "WARN", "analytics enabled but analytics.ingest_url is not https; disabling"},
  };
  for (const auto& c : cases) {
    // A log for each row keeps the count of one below free of earlier rows' messages.
    testsupport::CapturedLog log;
    auto deps = Deps(c.enabled, c.url, c.key);
    deps.Logger = log.Logger();
    auto module = Make();
    ASSERT_TRUE(module->Init(Context::Background(), deps));
    ASSERT_TRUE(module->Start(Context::Background()));
    // Tracking through an absent facade must do nothing: no queue file and no request may come of
    // it.
    module->Facade().Track("order_created");
    EXPECT_FALSE(module->Facade()) << c.message;
    auto health = module->HealthCheck();
    EXPECT_EQ(health.State, core::kHealthDegraded);
    EXPECT_EQ(health.Message, "analytics disabled");
    auto logged = log.WithMessage(c.message);
    ASSERT_EQ(logged.size(), 1u) << c.message;
    EXPECT_EQ(json::parse(logged[0])["level"], c.level);
    // The warnings begin with the same words, so this relies on Has comparing the whole message.
    EXPECT_FALSE(log.Has("analytics enabled")) << c.message;
    EXPECT_TRUE(module->Stop(Context::Background()));
    EXPECT_FALSE(std::filesystem::exists(queue_path_)) << c.message;
  }
  // All rows share this client, so one check after the loop covers them together.
  EXPECT_TRUE(client_->Requests().empty());
}

TEST(IngestURLTest, OnlyHttpsOrLoopback) {
  struct Case {
    std::string_view url;
    bool safe;
  };
  const Case cases[] = {
      {"https://ingest.example.com", true},
      {"HTTPS://Ingest.Example.com/base", true},
      {"https://", false},
      {"http://127.0.0.1:8080", true},
      {"http://localhost/base", true},
      {"http://LOCALHOST", true},
      {"http://[::1]:9000", true},
      {"http://evil@localhost:1", true},
      {"http://ingest.example.com", false},
      {"http://localhost.example.com", false},
      {"http://localhost@example.com", false},
      {"http://127.0.0.2", false},
      {"http://[::1]x", false},
      {"ftp://localhost", false},
      {"localhost:80", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeIngestURL(c.url), c.safe) << c.url;
}

TEST_F(ModuleTest, EnabledModuleQueuesBesideTheConfigurationAndDrainsAtStop) {
  auto module = Make();
  ASSERT_TRUE(module->Init(Context::Background(), Deps(true, "https://ingest.test", "wk")));
  EXPECT_EQ(module->HealthCheck().State, core::kHealthOK);
  EXPECT_EQ(module->HealthCheck().Message, "analytics active");
  auto enabled = log_.WithMessage("analytics enabled");
  ASSERT_EQ(enabled.size(), 1u);
  EXPECT_EQ(json::parse(enabled[0])["queue"], queue_path_.string());
  EXPECT_EQ(json::parse(enabled[0])["ingest_url"], "https://ingest.test");

  ASSERT_TRUE(module->Start(Context::Background()));
  // The fake clock starts at 2025-01-01T00:00:00.000Z, so the event's client_ts must end in .007Z.
  clock_->Advance(std::chrono::milliseconds(7));
  // One event is below kWakeAt (20) and the clock is far from the 10 s tick, so the running loop
  // leaves the file alone until Stop.
  module->Facade().TrackOnce("register_opened", "shift-1");
  auto lines = testsupport::ReadFile(queue_path_);
  // Parsing the whole file as one JSON value also proves that it holds exactly one event.
  json event = json::parse(lines);
  EXPECT_EQ(event["anonymous_id"], kDeviceID);
  EXPECT_EQ(event["app_version"], "1.4.2");
  EXPECT_EQ(event["client_ts"], "2025-01-01T00:00:00.007Z");
  struct stat info {};
  ::stat(queue_path_.c_str(), &info);
  // The mask drops the file-type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Stop uploads on the calling thread once the loop has ended, so the request is complete when it
  // returns.
  ASSERT_TRUE(module->Stop(Context::Background()));
  auto requests = client_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].request.url, "https://ingest.test/v1/events");
  EXPECT_EQ(json::parse(requests[0].request.body)["batch"][0], event);
  // An accepted batch leaves the queue and the file is rewritten without it, here to nothing.
  EXPECT_EQ(testsupport::ReadFile(queue_path_), "");
}

TEST_F(ModuleTest, TracksWhatTheBusCarriesUntilStopped) {
  client_->SetFallback(503);  // keeps the events in the file for the test to read
  auto module = Make();
  ASSERT_TRUE(module->Init(Context::Background(), Deps(true, "http://127.0.0.1:9", "wk")));
  std::promise<void> handled;
  auto unsubscribe = bus_->Subscribe("marker", [&](const Context&, const events::Event&) {
    handled.set_value();
    return Ok();
  });
  ASSERT_TRUE(bus_->Start());
  BusPayload payload{"qr_scanned", {{"code", "T12"}}, "u1", "s1"};
  ASSERT_TRUE(bus_->Publish(Context::Background(), {"analytics.track", payload}));
  // Right topic, wrong type: the handler must warn and go on, adding no event.
  ASSERT_TRUE(bus_->Publish(Context::Background(), {"analytics.track", std::string("not a payload")}));
  ASSERT_TRUE(bus_->Publish(Context::Background(), {"marker", {}}));
  // One worker delivers in order: the marker comes after both.
  ASSERT_EQ(handled.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Start was not called, so the sink uploads nothing here and the queued events stay in the file.
  ASSERT_TRUE(module->Stop(Context::Background()));  // unsubscribes
  // With the handler still subscribed, this could add events beyond the two expected below.
  ASSERT_TRUE(bus_->Publish(Context::Background(), {"analytics.track", payload}));
  bus_->Stop();

  std::vector<json> events;
  std::string text = testsupport::ReadFile(queue_path_);
  // Each step moves past the next line break: for "a\nb\n", `at` is 0, 2, then 4, which is the
  // size and ends the loop. The text must end in a line break, or find returns npos and adding 1
  // wraps to 0.
  for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    events.push_back(json::parse(text.substr(at, text.find('\n', at) - at)));
  }
  // The one valid payload makes both events: its user ID gives "identity_linked", then Track adds
  // "qr_scanned".
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["event_name"], "identity_linked");
  EXPECT_EQ(events[1]["event_name"], "qr_scanned");
  EXPECT_EQ(events[1]["user_id"], "u1");
  EXPECT_EQ(events[1]["store_id"], "s1");
  EXPECT_EQ(events[1]["properties"], json({{"code", "T12"}}));
  auto warned = log_.WithMessage("analytics: bus event with non-BusPayload payload");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(json::parse(warned[0])["type"], "analytics.track");
}

TEST_F(ModuleTest, UploadsToALoopbackIngestOverHTTP) {
  auto ingest = fakes::HttpFake::Start();
  ingest->Script("POST", "/v1/events", {fakes::Reply{503}, fakes::Reply{204}});
  // A null transport makes NewQuarnSink build its own client; the clock stays fake.
  auto module = NewModule("1.4.2", std::string(kDeviceID), {nullptr, clock_});  // the real HTTP client
  // The fake server's address is plain http, which Init accepts only because it is on loopback.
  ASSERT_TRUE(module->Init(Context::Background(), Deps(true, ingest->BaseUrl(), "wk-e2e")));
  ASSERT_TRUE(module->Start(Context::Background()));
  module->Facade().Screen("dashboard");
  module->Facade().Flush();  // answered 503: kept, backing off
  // Without this wait, Stop could end the loop before its first upload. The 503 would then answer
  // Stop's own batch, which ends the draining, and no second request would follow.
  ASSERT_TRUE(ingest->WaitForRequests(1, std::chrono::seconds(10)));
  // The first failure sets a 2 s back-off and the clock has not moved, yet this sends at once:
  // Stop calls FlushBatch directly, and only the loop's FlushOnce looks at the back-off.
  ASSERT_TRUE(module->Stop(Context::Background()));  // answered 204

  auto requests = ingest->Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/events");
    EXPECT_EQ(request.Header("X-Quarn-Write-Key"), "wk-e2e");
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
  }
  json body = json::parse(requests[1].body);
  ASSERT_EQ(body["batch"].size(), 1u);
  EXPECT_EQ(body["batch"][0]["event_name"], "screen_viewed");
  // A 503 is not a rejection, so the event stayed queued, and each upload copies the queued line
  // into its body as it is.
  EXPECT_EQ(body["batch"][0], json::parse(requests[0].body)["batch"][0]);  // re-sent unchanged
  EXPECT_EQ(testsupport::ReadFile(queue_path_), "");
}

}  // namespace
}  // namespace qb::analytics
