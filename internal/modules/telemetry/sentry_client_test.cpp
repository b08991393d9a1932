#include "internal/modules/telemetry/sentry_client.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/modules/telemetry/dsn.h"
#include "internal/modules/telemetry/testing/crash_reports.h"
#include "internal/timetext/timetext.h"

namespace qb::telemetry {
namespace {

using namespace std::chrono_literals;
using fakes::HttpFake;
using fakes::Reply;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::ReadEnvelope;

TEST(DsnTest, Parses) {
  struct Case {
    std::string dsn;
    std::string url;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"https://abc123@o9.ingest.example.io/42", "https://o9.ingest.example.io/api/42/envelope/", "abc123"},
      {"http://pub:sec@127.0.0.1:9000/prefix/sub/7/", "http://127.0.0.1:9000/prefix/sub/api/7/envelope/", "pub"},
  };
  for (const auto& c : cases) {
    auto dsn = ParseDsn(c.dsn);
    ASSERT_TRUE(dsn) << c.dsn << ": " << dsn.error().Message();
    EXPECT_EQ(dsn->EnvelopeUrl(), c.url);
    EXPECT_EQ(dsn->public_key, c.key);
  }
  EXPECT_EQ(ParseDsn("http://pub:sec@h/1")->AuthHeader("quarn-brenk/v1"),
            "Sentry sentry_version=7, sentry_client=quarn-brenk/v1, sentry_key=pub, sentry_secret=sec");
}

TEST(DsnTest, RejectsWithoutRepeatingTheDsn) {
  for (std::string bad : {"o9.example.io/42", "ftp://k@h/1", "https://h/42", "https://@h/42", "https://k@/42",
                          "https://k@h", "https://k@h/"}) {
    auto dsn = ParseDsn(bad);
    ASSERT_FALSE(dsn) << bad;
    EXPECT_THAT(dsn.error().Message(), HasSubstr("invalid DSN: "));
    EXPECT_THAT(dsn.error().Message(), Not(HasSubstr(bad)));
  }
}

class SentryClientTest : public ::testing::Test {
 protected:
  std::unique_ptr<HttpFake> server_ = HttpFake::Start();

  std::shared_ptr<SentryClient> NewClient(SentryOptions options = {}) {
    options.dsn = fmt::format("http://pubkey@127.0.0.1:{}/42", server_->Port());
    if (options.release.empty()) options.release = "v1.4.6";
    auto client = SentryClient::New(std::move(options));
    EXPECT_TRUE(client) << client.error().Message();
    return *client;
  }
};

TEST_F(SentryClientTest, PostsOneEnvelopeFieldByField) {
  server_->Script("POST", "/api/42/envelope/", {Reply{.status = 200, .body = R"({"id":"x"})"}});
  auto client = NewClient({.environment = "staging", .server_name = "device-1"});
  client->SetTag("os", "linux");
  client->SetContext("brenk", {{"device_id", std::string("device-1")}});
  Event event;
  event.message = "print failed";
  event.timestamp = *timetext::ParseRFC3339("2026-03-04T05:06:07.5Z");
  event.tags["os"] = "own";
  event.contexts["log"] = {{"job_id", std::string("j-1")}, {"copies", std::int64_t{2}}};
  auto id = client->Capture(event);
  ASSERT_TRUE(id);
  ASSERT_TRUE(client->Flush(5s));

  auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.Header("Content-Type"), "application/x-sentry-envelope");
  EXPECT_EQ(request.Header("X-Sentry-Auth"),
            "Sentry sentry_version=7, sentry_client=quarn-brenk/v1.4.6, sentry_key=pubkey");

  auto envelope = ReadEnvelope(request.body);
  EXPECT_EQ(envelope.header["event_id"], *id);
  EXPECT_EQ(id->size(), 32u);
  EXPECT_TRUE(timetext::ParseRFC3339(envelope.header["sent_at"].get<std::string>()));
  EXPECT_EQ(envelope.item,
            (nlohmann::json{
                {"type", "event"}, {"length", envelope.payload_text.size()}, {"content_type", "application/json"}}));

  const auto& payload = envelope.payload;
  EXPECT_EQ(payload["event_id"], *id);
  EXPECT_EQ(payload["timestamp"], "2026-03-04T05:06:07.5Z");
  EXPECT_EQ(payload["platform"], "native");
  EXPECT_EQ(payload["level"], "error");
  EXPECT_EQ(payload["message"], "print failed");
  EXPECT_EQ(payload["release"], "v1.4.6");
  EXPECT_EQ(payload["environment"], "staging");
  EXPECT_EQ(payload["server_name"], "device-1");
  EXPECT_EQ(payload["sdk"], (nlohmann::json{{"name", "quarn-brenk"}, {"version", "v1.4.6"}}));
  EXPECT_EQ(payload["tags"], (nlohmann::json{{"os", "own"}}));  // the event's own tag wins over the scope's
  EXPECT_EQ(payload["contexts"]["brenk"], (nlohmann::json{{"device_id", "device-1"}}));
  EXPECT_EQ(payload["contexts"]["log"], (nlohmann::json{{"job_id", "j-1"}, {"copies", 2}}));
  // No exception: the capturing thread's stack is attached.
  EXPECT_FALSE(payload.contains("exception"));
  ASSERT_TRUE(payload["threads"]["values"][0]["current"].get<bool>());
  EXPECT_FALSE(payload["threads"]["values"][0]["stacktrace"]["frames"].empty());
}

TEST_F(SentryClientTest, SecretsNeverLeave) {
  auto client = NewClient();
  Event event;
  event.message = "refresh failed: POST https://idp.example/token?key=AIzaSecret1: 400";
  event.contexts["log"] = {{"refresh_token", std::string("rt-Secret2")},
                           {"error", std::string("Authorization: Bearer Secret3")}};
  event.exceptions.push_back({"std::runtime_error", "password=Secret4", {}});
  ASSERT_TRUE(client->Capture(event));
  ASSERT_TRUE(client->Flush(5s));
  ASSERT_EQ(server_->Requests().size(), 1u);
  EXPECT_THAT(server_->Requests()[0].body, Not(HasSubstr("Secret")));
  EXPECT_THAT(server_->Requests()[0].body, HasSubstr("[Filtered]"));
}

TEST_F(SentryClientTest, FlushIsBounded) {
  server_->Script("POST", "/api/42/envelope/", {Reply{.delay = 30s}});
  auto client = NewClient();
  ASSERT_TRUE(client->Capture(Event{.message = "slow"}));
  ASSERT_TRUE(server_->WaitForRequests(1, 5s));
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(client->Flush(200ms));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  // Going away ends the send in progress instead of waiting for it.
  client.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
}

TEST_F(SentryClientTest, RejectedReportIsLoggedNotRetried) {
  server_->Script("POST", "/api/42/envelope/", {Reply{.status = 500}});
  auto recorder = std::make_shared<testing::RecordingHandler>();
  auto client = NewClient({.logger = logging::Logger(recorder)});
  ASSERT_TRUE(client->Capture(Event{.message = "x"}));
  EXPECT_TRUE(client->Flush(5s));
  EXPECT_EQ(server_->Requests().size(), 1u);
  auto record = recorder->WaitFor("crash report not sent");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->level, logging::Level::kWarn);
}

TEST_F(SentryClientTest, SampledOutEventsAreNotSent) {
  auto client = NewClient({.sample_rate = 1e-12});
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(client->Capture(Event{.message = "x"}));
  EXPECT_TRUE(client->Flush(1s));
  EXPECT_TRUE(server_->Requests().empty());
}

}  // namespace
}  // namespace qb::telemetry
