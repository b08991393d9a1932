/*
 * Drives the scale's routes through a running API server, with the mock driver or a
 * pseudo-terminal that plays the scale. A test usually sets the configuration keys, calls Serve,
 * then compares answers, whose changing time stamps Untimed replaces with "T". Keys changed after
 * Serve are followed by Reconfigure, so that the module takes them up. Stream tests dial a
 * WebSocket and tell its endings apart by the close code: 1000 for a normal end, 1011 for a failed
 * scale, 1012 for a reconfiguration.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "internal/scale/testing/api_fixture.h"
#include "internal/wsx/conn.h"

namespace qb::scale::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Readings' time stamps as "T", so that answers compare whole.
std::string Untimed(std::string body) {
  const std::string key = "\"timestamp\":\"";
  // The key itself stays in the text, so the search goes on one past it; from `at` it would find
  // the same stamp for ever.
  for (std::size_t at = body.find(key); at != std::string::npos; at = body.find(key, at + 1)) {
    const std::size_t start = at + key.size();
    body.replace(start, body.find('"', start) - start, "T");
  }
  return body;
}

// A reading's time stamp in an answer, quoted.
std::string StampOf(const std::string& body) {
  const std::string key = "\"timestamp\":";
  // The body must hold a time stamp. `start` is its opening quote, so the closing one is looked
  // for after it, and both are kept for comparison with "last_reading_at".
  const std::size_t start = body.find(key) + key.size();
  return body.substr(start, body.find('"', start + 1) + 1 - start);
}

class ScaleRoutesTest : public ScaleAPITest {
 protected:
  // "<status> <body without its newline>", readings untimed.
  std::string Answer(std::string method, std::string_view path) {
    httpx::Response response = Call(std::move(method), path);
    std::string body = Untimed(response.body);
    if (body.ends_with('\n')) body.pop_back();
    return std::to_string(response.status) + " " + body;
  }

  Result<std::unique_ptr<wsx::Conn>> Dial(wsx::DialOptions options = {}) {
    return wsx::Conn::Dial(Context::Background(), "ws://" + api_->Addr() + "/api/v1/scale/stream", options);
  }
  // The error the stream ends with, once its readings are read; waits 5 s at most.
  std::string ReadToTheEnd(wsx::Conn& conn) {
    auto [ctx, cancel] = WithTimeout(Context::Background(), 5s);
    Result<std::string> read = Fail("none");
    // Readings are thrown away until a read fails; `read` then holds the reason, which is the
    // close unless the 5 s ran out first.
    while ((read = conn.Read(ctx))) {
    }
    cancel();
    return read.error().Message();
  }
  // An upgrade request that is refused before it becomes a WebSocket.
  httpx::Response RefusedUpgrade(httpx::Headers extra = {}) {
    // A complete set of upgrade headers, so that a refusal comes from the route's checks and not
    // from a missing header.
    httpx::Headers headers = {{"Connection", "Upgrade"},
                              {"Upgrade", "websocket"},
                              {"Sec-WebSocket-Version", "13"},
                              {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
    headers.insert(headers.end(), extra.begin(), extra.end());
    return Call("GET", "/stream", "", std::move(headers));
  }
};

// Two of the setups cannot weigh, and they differ. An unknown protocol leaves the module without a
// driver, so the routes answer 409 themselves. A disabled port gives a driver that refuses with
// its own text, which a read reports as 409 but tare and zero as 502.
TEST_F(ScaleRoutesTest, EachRouteAnswersForEachKindOfDriver) {
  struct Case {
    std::string name;
    std::function<void()> configure;
    std::vector<std::pair<std::string, std::string>> answers;  // "GET /read" → "200 {...}"
  };
  const std::string ok = R"(200 {"status":"ok"})";
  const std::string conflict = R"(409 {"error":"scale: not configured"})";
  const std::vector<Case> cases = {
      {"no driver",
       [&] { SetKeys({{"scale.protocol", std::string("weird")}, {"scale.port", std::string("/dev/ttyS0")}}); },
       {{"GET /status",
         R"(200 {"configured":false,"protocol":"mock","port":"","mode":"unconfigured","enabled":false,)"
         R"("last_error":null,"last_reading_at":null})"},
        {"GET /read", conflict},
        {"GET /stream", conflict},
        {"POST /tare", conflict},
        {"POST /zero", conflict}}},
      {"the mock",
       [] {},
       {{"GET /status", R"(200 {"configured":false,"protocol":"mock","port":"","mode":"mock","enabled":false,)"
                        R"("last_error":null,"last_reading_at":null})"},
        {"GET /read", R"(200 {"reading":{"value":0,"unit":"kg","status":"zero","timestamp":"T"},"stable":false})"},
        {"POST /tare", ok},
        {"POST /zero", ok}}},
      {"the NCI 7800",
       [&] {
         UseThePty();
         pty_.Fallback(testing::Answer(NCIFrame("+001.250 kg S")));
       },
       {{"GET /status", R"(200 {"configured":true,"protocol":"nci_7800","port":")" + pty_.Path() +
                            R"(","mode":"real","enabled":true,"last_error":null,"last_reading_at":null})"},
        {"GET /read", R"(200 {"reading":{"value":1.25,"unit":"kg","status":"stable","timestamp":"T"},"stable":true})"},
        {"POST /tare", R"(502 {"error":"scale: tare not supported by this scale"})"},
        {"POST /zero", ok}}},
      {"the unconfigured driver",
       [&] { UseThePty(false); },
       {{"GET /status", R"(200 {"configured":false,"protocol":"nci_7800","port":")" + pty_.Path() +
                            R"(","mode":"unconfigured","enabled":false,"last_error":null,"last_reading_at":null})"},
        {"GET /read", R"(409 {"error":"scale: not configured: scale.enabled=false"})"},
        {"POST /tare", R"(502 {"error":"scale: not configured"})"},
        {"POST /zero", R"(502 {"error":"scale: not configured"})"}}},
  };
  for (const Case& c : cases) {
    // The keys outlive a case, so each one starts from the mock without a port. Its own setup
    // changes them before Serve, while no server is running.
    SetKeys({{"scale.protocol", std::string("mock")}, {"scale.enabled", false}, {"scale.port", std::string()}});
    c.configure();
    Serve();
    for (const auto& [route, want] : c.answers) {
      const std::size_t space = route.find(' ');
      EXPECT_EQ(Answer(route.substr(0, space), route.substr(space + 1)), want) << c.name << ": " << route;
    }
    EXPECT_EQ(Answer("GET", "/ports"), R"(200 {"ports":[]})") << c.name;
    ASSERT_TRUE(api_->Stop(Context::Background())) << c.name;
  }
  // Only the NCI 7800 case reached the scale: one weight request, one zero.
  EXPECT_EQ(pty_.ReceivedText(), "W\r\x05");
}

// A chain of posts in which each step starts from what the one before left: set everything, keep
// or zero fields, refuse bad bodies, name an unknown protocol, fail to save. Moving a step changes
// what the later ones expect.
TEST_F(ScaleRoutesTest, ConfigMergesWhatIsPostedAndSavesIt) {
  Serve();
  EXPECT_EQ(Answer("GET", "/config"),
            R"(200 {"Enabled":false,"Protocol":"mock","Port":"","Baud":9600,"TareOffsetG":0,"UnitOverride":""})");
  httpx::Response set = Post("/config", R"({"enabled": true, "protocol": "nci_7800", "port": ")" + pty_.Path() +
                                            R"(", "baud": 19200, "tare_offset_grams": 1.5, "unit_override": "LB"})");
  EXPECT_EQ(set.status, 200);
  EXPECT_EQ(set.body, R"({"Enabled":true,"Protocol":"nci_7800","Port":")" + pty_.Path() +
                          R"(","Baud":19200,"TareOffsetG":1.5,"UnitOverride":"LB"})" + "\n");
  EXPECT_EQ(module_->Mode(), "real");
  // The answer echoes "LB" as it was posted, whereas settings loaded again have the unit in lower
  // case.
  EXPECT_EQ(Reloaded().UnitOverride, "lb");

  // Left out, empty or zero: kept; present flags and offsets: taken, zero included.
  set = Post("/config", R"({"port": "", "protocol": "", "baud": 0, "enabled": false, "tare_offset_grams": 0})");
  EXPECT_EQ(set.status, 200);
  EXPECT_EQ(set.body, R"({"Enabled":false,"Protocol":"nci_7800","Port":")" + pty_.Path() +
                          R"(","Baud":19200,"TareOffsetG":0,"UnitOverride":"lb"})" + "\n");
  EXPECT_EQ(module_->Mode(), "unconfigured");
  EXPECT_EQ(Reloaded(), module_->Config());

  // Cut short, of the wrong type, and not an object: each fails in the decoder, before anything is
  // merged or saved.
  for (const std::string& bad : {std::string("{"), std::string(R"({"baud": "fast"})"), std::string("[1]")}) {
    httpx::Response refused = Post("/config", bad);
    EXPECT_EQ(refused.status, 400) << bad;
    EXPECT_THAT(refused.body, StartsWith(R"({"error":"invalid JSON: )")) << bad;
  }

  // An unregistered protocol is saved as written, and the driver stays.
  httpx::Response unknown = Post("/config", R"({"protocol": "Weird"})");
  EXPECT_EQ(unknown.status, 500);
  // The failure names the protocol in lower case, though the key keeps its capital.
  EXPECT_EQ(unknown.body, "{\"error\":\"scale: unknown protocol: weird\"}\n");
  EXPECT_EQ(cfg_->GetString("scale.protocol"), "Weird");
  EXPECT_EQ(module_->Mode(), "unconfigured");
  EXPECT_EQ(module_->Config().Protocol, "nci_7800");

  // A file that cannot be written changes nothing.
  std::filesystem::remove_all(ConfigFolder());
  httpx::Response unsaved = Post("/config", R"({"protocol": "mock"})");
  EXPECT_EQ(unsaved.status, 500);
  EXPECT_THAT(unsaved.body, HasSubstr("quarn-brenk.toml: No such file or directory"));
  // Still the name from the post before: a failed save leaves the key in memory alone too.
  EXPECT_EQ(cfg_->GetString("scale.protocol"), "Weird");
  EXPECT_EQ(module_->Mode(), "unconfigured");
}

// A weight is in motion only when the body does not say stable and the query has the parameter;
// the rows pair the two in different ways. A missing unit becomes "kg", and a given one keeps its
// case.
TEST_F(ScaleRoutesTest, ManualWeightFollowsItsUnitAndStableRules) {
  Serve();
  struct Case {
    std::string query;
    std::string body;
    std::string want;  // the answer, or its start for a refusal
  };
  const std::vector<Case> cases = {
      {"", R"({"value": 1.25})", R"(200 {"value":1.25,"unit":"kg","status":"stable","timestamp":"T"})"},
      {"", R"({"value": 2, "stable": false})", R"(200 {"value":2,"unit":"kg","status":"stable","timestamp":"T"})"},
      {"?stable=0", R"({"value": 2, "stable": false})",
       R"(200 {"value":2,"unit":"kg","status":"motion","timestamp":"T"})"},
      {"?x=1&stable", R"({"value": 2})", R"(200 {"value":2,"unit":"kg","status":"motion","timestamp":"T"})"},
      {"?stable", R"({"value": 2, "stable": true})",
       R"(200 {"value":2,"unit":"kg","status":"stable","timestamp":"T"})"},
      {"", R"({"value": 3, "unit": "LB"})", R"(200 {"value":3,"unit":"LB","status":"stable","timestamp":"T"})"},
      {"", R"({"value": "3"})", R"(400 {"error":"invalid JSON: )"},
      {"", "not json", R"(400 {"error":"invalid JSON: )"},
  };
  for (const Case& c : cases) {
    httpx::Response response = Post("/manual-weight" + c.query, c.body);
    const std::string got = std::to_string(response.status) + " " + Untimed(response.body);
    EXPECT_THAT(got, StartsWith(c.want)) << c.query << " " << c.body;
  }
  ASSERT_EQ(Post("/manual-weight", R"({"value": 1.25})").status, 200);
  EXPECT_THAT(Call("GET", "/read").body, HasSubstr(R"("stable":true)"));

  UseThePty(false);
  ASSERT_TRUE(module_->Reconfigure());
  // Sent without a body: the driver is checked before the payload, so the answer is 404 and not
  // 400.
  EXPECT_EQ(Answer("POST", "/manual-weight"),
            R"(404 {"error":"manual-weight is only available when the mock scale driver is active"})");
}

TEST_F(ScaleRoutesTest, TheStreamSendsReadingsAsTextMessages) {
  Serve();
  ASSERT_TRUE(module_->SetManualWeight(0.75, "kg", true));
  auto conn = Dial({.headers = {{"Origin", "http://localhost:5173"}}});
  ASSERT_TRUE(conn) << conn.error().Message();
  // Two messages from one weight: the mock's stream repeats its reading without waiting for a
  // change.
  for (int i = 0; i < 2; ++i) {
    auto message = (*conn)->Read(Context::Background());
    ASSERT_TRUE(message) << message.error().Message();
    EXPECT_EQ(Untimed(*message), R"({"value":0.75,"unit":"kg","status":"stable","timestamp":"T"})");
  }
}

TEST_F(ScaleRoutesTest, UpgradesFromElsewhereOrWithoutADriverAreRefusedFirst) {
  SetKeys({{"scale.protocol", std::string("weird")}});
  Serve();
  // The request is a proper upgrade, so the 409 shows that the driver is asked for before the
  // handshake.
  httpx::Response no_driver = RefusedUpgrade();
  EXPECT_EQ(no_driver.status, 409);
  EXPECT_EQ(no_driver.body, "{\"error\":\"scale: not configured\"}\n");

  ASSERT_TRUE(module_->SaveAndReconfigure({.Protocol = "mock"}));
  EXPECT_EQ(RefusedUpgrade({{"Origin", "https://evil.test"}}).status, 403);
  EXPECT_EQ(RefusedUpgrade({{"Host", "evil.test"}}).status, 403);
  httpx::Response plain = Call("GET", "/stream");
  EXPECT_EQ(plain.status, 400);
  EXPECT_TRUE(log_.Has("scale: ws accept failed"));
}

TEST_F(ScaleRoutesTest, TheUnconfiguredDriversStreamEndsAtOnce) {
  UseThePty(false);
  Serve();
  auto conn = Dial();
  ASSERT_TRUE(conn) << conn.error().Message();
  auto message = (*conn)->Read(Context::Background());
  // The text after << is evaluated only when the assertion fails, which is when there is a message
  // to read.
  ASSERT_FALSE(message) << "no reading: " << *message;
  EXPECT_EQ(message.error().Message(), "connection closed: status 1000");
  // The client sees a plain normal close; the reason goes to the log, perhaps a little later than
  // the close arrives.
  ASSERT_TRUE(testsupport::Eventually([&] { return log_.Has("scale: stream ended"); }));
  EXPECT_THAT(log_.WithMessage("scale: stream ended")[0], HasSubstr("scale.enabled=false"));
}

TEST_F(ScaleRoutesTest, ASlowClientNeverHoldsUpTheScaleAndOneThatLeavesStopsIt) {
  UseThePty();
  pty_.Fallback(testing::Answer(NCIFrame("2 kg S")));
  Serve();
  auto conn = Dial();
  ASSERT_TRUE(conn) << conn.error().Message();
  // Nothing is read for a while; the scale is asked on regardless.
  std::this_thread::sleep_for(1500ms);
  // Ten requests in 1.5 s is one per 150 ms, which a stream held up by its client would not reach.
  EXPECT_GE(pty_.Requests(), 10);
  auto message = (*conn)->Read(Context::Background());
  ASSERT_TRUE(message) << message.error().Message();
  EXPECT_THAT(*message, HasSubstr(R"("value":2)"));

  (*conn)->Close(wsx::kCloseNormal, "");
  conn->reset();
  std::this_thread::sleep_for(300ms);
  // Counted after a pause in which the server can notice the close. The check below allows one
  // more request, for an exchange that was just starting at this point.
  const int after_leaving = pty_.Requests();
  std::this_thread::sleep_for(500ms);
  EXPECT_LE(pty_.Requests(), after_leaving + 1) << "the driver's stream goes on without a client";
}

// Sixteen reads at once meet a scale that says nothing. A health check sent meanwhile must be
// answered before the waiting reads are, which shows that they do not occupy the server's workers.
TEST_F(ScaleRoutesTest, ReadsOfASilentScaleHoldNoneOfTheServersWorkers) {
  UseThePty();  // no reply is ever scripted
  Serve();
  struct Answered {
    int status = 0;
    std::chrono::steady_clock::time_point at;
  };
  // Sized once: each thread writes through a reference to its own element, and a vector that grew
  // would move them.
  std::vector<Answered> reads(16);
  std::vector<std::jthread> readers;
  for (Answered& read : reads) {
    readers.emplace_back([this, &read] {
      // The timeout is well above the 1.5 s that the route gives a read, so the server's answer
      // comes first.
      auto response = httpx::NewClient()->Do(
          Context::Background(),
          {.method = "GET", .url = "http://" + api_->Addr() + "/api/v1/scale/read", .timeout = 10s});
      read = {.status = response ? response->status : -1, .at = std::chrono::steady_clock::now()};
    });
  }
  ASSERT_TRUE(testsupport::Eventually([&] { return pty_.Requests() >= 1; }));
  auto health = http_->Do(Context::Background(), {.method = "GET", .url = "http://" + api_->Addr() + "/api/v1/health"});
  const auto answered = std::chrono::steady_clock::now();
  // Clearing joins the threads, which must happen before `reads` is looked at.
  readers.clear();
  ASSERT_TRUE(health) << health.error().Message();
  EXPECT_EQ(health->status, 200);
  int refused = 0;
  int reached = 0;
  for (const Answered& read : reads) {
    if (read.status == 503) {
      ++refused;
      continue;
    }
    EXPECT_EQ(read.status, 502);
    ++reached;
    EXPECT_GT(read.at, answered) << "the health check waited for a read of the silent scale";
  }
  EXPECT_GE(refused, 1) << "a busy scale answers at once";
  // Fewer requests than reads is fine: the limit runs from arrival, so a read that waited in the
  // queue may have no time left to send.
  EXPECT_LE(pty_.Requests(), reached) << "a read that was answered busy reached the scale";
}

TEST_F(ScaleRoutesTest, AStreamClosesForItsClientToComeBackWhenTheScaleIsReconfigured) {
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"the mock", [] {}},
      {"the NCI 7800",
       [&] {
         UseThePty();
         pty_.Fallback(testing::Answer(NCIFrame("2 kg S")));
       }},
  };
  for (const auto& [name, configure] : cases) {
    SetKeys({{"scale.protocol", std::string("mock")}, {"scale.enabled", false}, {"scale.port", std::string()}});
    configure();
    Serve();
    auto conn = Dial();
    ASSERT_TRUE(conn) << name << ": " << conn.error().Message();
    ASSERT_TRUE((*conn)->Read(Context::Background())) << name;
    // The keys are unchanged: reconfiguring alone ends the stream, and 1012 (service restart)
    // tells the client that it may dial again.
    ASSERT_TRUE(module_->Reconfigure());
    EXPECT_EQ(ReadToTheEnd(**conn), "connection closed: status 1012") << name;
    ASSERT_TRUE(api_->Stop(Context::Background()));
  }
}

TEST_F(ScaleRoutesTest, AStreamOfAScaleThatHungUpClosesForItsClientToComeBack) {
  UseThePty();
  // One good reading, then the line drops: the stream starts properly and fails later, so it
  // closes with 1011 and not 1000.
  pty_.Script({testing::Answer(NCIFrame("2 kg S")), testing::HangUp()});
  Serve();
  auto conn = Dial();
  ASSERT_TRUE(conn) << conn.error().Message();
  ASSERT_TRUE((*conn)->Read(Context::Background()));
  EXPECT_EQ(ReadToTheEnd(**conn), "connection closed: status 1011");
  ASSERT_TRUE(testsupport::Eventually([&] { return log_.Has("scale: stream ended"); }));
}

TEST_F(ScaleRoutesTest, TheStatusTellsOfADeadScaleAndOnePluggedBackInIsOpenedAgain) {
  // The configured path is a link, as a device's stable name is, to the pseudo-terminal.
  const std::filesystem::path link = dir_.path() / "ttyUSB0";
  std::filesystem::create_symlink(pty_.Path(), link);
  SetKeys({{"scale.protocol", std::string("nci_7800")}, {"scale.enabled", true}, {"scale.port", link.string()}});
  pty_.Script({testing::Answer(NCIFrame("1 kg S")), testing::HangUp()});
  Serve();
  auto status = [&] { return Call("GET", "/status").body; };
  httpx::Response read = Call("GET", "/read");
  ASSERT_EQ(read.status, 200) << read.body;
  // The stamp of the last good read, which the status must still show after later reads have
  // failed.
  const std::string stamp = StampOf(read.body);
  EXPECT_THAT(status(), HasSubstr(R"("mode":"real","enabled":true,"last_error":null,"last_reading_at":)" + stamp));

  // Unplugged.
  EXPECT_EQ(Call("GET", "/read").status, 502);
  EXPECT_THAT(status(), HasSubstr(R"("last_error":"malformed NCI frame: \"\"","last_reading_at":)" + stamp));
  EXPECT_EQ(Call("GET", "/read").status, 502);
  EXPECT_THAT(status(), HasSubstr(R"("last_error":"serial port gone)"));

  // Plugged in again: the same path leads to a new device.
  PtyScale replugged;
  replugged.Fallback(testing::Answer(NCIFrame("3 kg S")));
  // create_symlink fails on a path that exists, so the old link goes first.
  std::filesystem::remove(link);
  std::filesystem::create_symlink(replugged.Path(), link);
  const int writes = cfg_->Writes();
  // Polled because reopening may take more than one read; the success also clears the last error.
  ASSERT_TRUE(testsupport::Eventually([&] { return Call("GET", "/read").status == 200; }));
  EXPECT_THAT(status(), HasSubstr(R"("last_error":null)"));
  EXPECT_EQ(cfg_->Writes(), writes) << "no one saved the settings again";
}

TEST_F(ScaleRoutesTest, StopAndTheRequestLimitCloseTheStreamNormally) {
  Serve(1s);
  auto limited = Dial();
  ASSERT_TRUE(limited) << limited.error().Message();
  const auto started = std::chrono::steady_clock::now();
  Result<std::string> read = Fail("none");
  // The mock's stream goes on by itself, so it is the limit of 1 s that ends this loop.
  while ((read = (*limited)->Read(Context::Background()))) {
  }
  EXPECT_EQ(read.error().Message(), "connection closed: status 1000");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);

  auto stopped = Dial();
  ASSERT_TRUE(stopped) << stopped.error().Message();
  // Reads on another thread because Stop is called here while the stream is open. The task uses
  // `stopped` by reference; `reading` is declared after it, so on an early return the future's
  // destructor waits for the task before the connection is destroyed.
  auto reading = std::async(std::launch::async, [&] {
    Result<std::string> last = Fail("none");
    while ((last = (*stopped)->Read(Context::Background()))) {
    }
    return last;
  });
  ASSERT_TRUE(api_->Stop(Context::Background()));
  EXPECT_EQ(reading.get().error().Message(), "connection closed: status 1000");
}

}  // namespace
}  // namespace qb::scale::testing
