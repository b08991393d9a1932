/*
 * Runs the local API server against the fixture's database and checks status codes, response
 * bodies and the job rows that requests leave behind. A test usually prepares its spooler,
 * stations or tables first, then passes the dependencies to Serve and sends requests with Call,
 * Print, an event stream client or a raw connection. Failures are provoked through the shared
 * database, by renaming a table or deleting a row while the server runs. The event stream tests
 * also share a hand-moved clock with the server, so they wait for its timers to be armed before
 * they advance it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/httpserver/testing/raw_conn.h"
#include "internal/localapi/testing/local_api_fixture.h"

namespace qb::localapi::testing {
namespace {

using httpserver::testing::RawConn;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Kitchen-side stations: "front" has a receipt printer besides its ticket
// printer, "bar" only ticket printers.
const std::string kStations = R"({"stations": [
  {"id": "front", "name": "Front", "printers": [
    {"printer_id": "p-ticket", "role": "ticket", "priority": 1},
    {"printer_id": "p-front-receipt", "role": "receipt", "priority": 5}]},
  {"id": 7, "name": "Bar", "printers": [
    {"printer_id": "p-bar-2", "role": "ticket", "priority": 3},
    {"printer_id": "p-bar-1", "role": "ticket", "priority": 2}]}]})";

// The extra text goes in after the key and before the closing brace, so it must start with a
// comma: `, "copies": 3` ends the body in `"sale-1", "copies": 3}`.
std::string PrintBody(std::string_view extra = "") {
  return fmt::format(R"({{"payload": {}, "idempotency_key": "sale-1"{}}})", ValidPayload(), extra);
}

// Only the logger, config and version are set. Health and the two lists treat an absent dependency
// as empty, while the job and print routes cannot answer without a spooler.
TEST_F(LocalApiTest, ReadRoutesWithNothingAttachedAnswerEmpty) {
  Serve({.Logger = log_.Logger(), .Cfg = Cfg(), .Version = "1.2.3"});
  httpx::Response health = Call("GET", "/api/v1/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.Header("Content-Type"), "application/json");
  // There is no "database" member, because without a damage report the field stays empty and the
  // encoder leaves it out.
  EXPECT_EQ(health.body, "{\"version\":\"1.2.3\",\"connected\":false,\"printer_count\":0}\n");
  EXPECT_EQ(Call("GET", "/api/v1/printers").body, "[]\n");
  EXPECT_EQ(Call("GET", "/api/v1/stations").body, "[]\n");
  for (std::string_view path : {"/api/v1/print/jobs/J1", "/api/v1/print/jobs/J1/events"}) {
    httpx::Response refused = Call("GET", path);
    EXPECT_EQ(refused.status, 503) << path;
    // Matched as a substring because the job route wraps its message in JSON while the event route
    // fails in plain text.
    EXPECT_THAT(refused.body, HasSubstr("receipt spooler not available"));
  }
  // The spooler is checked before the body is decoded, so this answer does not depend on the body.
  EXPECT_EQ(Print(PrintBody()).body, "{\"error\":\"receipt spooler not available\"}\n");
}

TEST_F(LocalApiTest, ReadRoutesReportPrintersStationsAndTheConnection) {
  MakeSpooler();
  SyncStations(kStations);
  // P2 goes in first and P1 is expected first, so the list does not follow insertion order. Id and
  // name both sort P1 ahead, so the rows do not tell which of them decides.
  Exec("INSERT INTO printers (id, name, address, printer_type, driver, status) VALUES "
       "('P2', 'Kitchen', 'kitchen-q', 'receipt', 'os_driver', 'online'), "
       "('P1', 'Bar <1>', 'bar-q', 'label', 'os_driver', 'offline')");
  server_->OnWebSocket("/ws/brenk/dev-1/");
  // The client exists from here on but does not run yet, so health must read its state and not
  // just its presence.
  ws_ = std::make_shared<connect::WSClient>(server_->BaseUrl(), auth_, nullptr, log_.Logger(), "1.2.3", clock_);
  Serve(AllDeps());
  EXPECT_THAT(Call("GET", "/api/v1/health").body, HasSubstr("\"connected\":false,\"printer_count\":2"));
  EXPECT_EQ(Call("GET", "/api/v1/printers").body,
            "[{\"id\":\"P1\",\"name\":\"Bar \\u003c1\\u003e\",\"address\":\"bar-q\",\"status\":\"offline\","
            "\"driver\":\"os_driver\"},{\"id\":\"P2\",\"name\":\"Kitchen\",\"address\":\"kitchen-q\","
            "\"status\":\"online\",\"driver\":\"os_driver\"}]\n");
  // The station id 7 is a number in the synced config and comes back as the string "7".
  EXPECT_EQ(Call("GET", "/api/v1/stations").body, "[{\"id\":\"front\",\"name\":\"Front\"},{\"id\":\"7\",\"name\":\"Bar\"}]\n");

  auto [run_ctx, stop_ws] = WithCancel(ctx_);
  // The thread holds its own reference to the client. The jthread joins when the test's scope
  // ends, so stop_ws has to be called before that or Run would have no reason to return.
  std::jthread run([ws = ws_, run_ctx = run_ctx] { ws->Run(run_ctx); });
  ASSERT_TRUE(testsupport::Eventually([&] { return ws_->State() == connect::kStateConnected; }));
  EXPECT_THAT(Call("GET", "/api/v1/health").body, HasSubstr("\"connected\":true"));
  stop_ws();
}

TEST_F(LocalApiTest, HealthSaysWhenTheTillsDatabaseIsDamaged) {
  ServerDeps deps = AllDeps();
  // The report is taken before the server starts, yet it shows damage found later, as the second
  // half of the test relies on.
  deps.DatabaseDamage = db_->DamageChecks().Report();
  Serve(std::move(deps));
  EXPECT_EQ(Call("GET", "/api/v1/health").body,
            "{\"version\":\"1.2.3\",\"connected\":false,\"printer_count\":0,\"database\":\"ok\"}\n");

  // Recorded while the server runs: the next health request must pick it up without a restart.
  db_->DamageChecks().Found("Page 2: btreeInitPage() returns error code 11", "");
  httpx::Response health = Call("GET", "/api/v1/health");
  EXPECT_EQ(health.status, 200) << "the API serves on";
  // The answer carries the fixed notice for staff, not the technical text that was recorded above.
  EXPECT_EQ(health.body,
            "{\"version\":\"1.2.3\",\"connected\":false,\"printer_count\":0,\"database\":\"damaged\","
            "\"error\":\"The till's database is damaged: export the offline orders and call support\"}\n");
}

TEST_F(LocalApiTest, AFailingPrinterRepositoryFailsOnlyThePrinterList) {
  Serve(AllDeps());
  // Renaming the table makes each later query on it fail while the rest of the database keeps
  // working.
  Exec("ALTER TABLE printers RENAME TO printers_gone");
  // A failed count is dropped and leaves the default of 0, so health still answers.
  EXPECT_THAT(Call("GET", "/api/v1/health").body, HasSubstr("\"printer_count\":0"));
  httpx::Response printers = Call("GET", "/api/v1/printers");
  EXPECT_EQ(printers.status, 500);
  EXPECT_THAT(printers.body, AllOf(StartsWith("{\"error\":\""), HasSubstr("no such table")));
}

// The handler checks in a fixed order: decoding, payload, presence of the key, its length, then
// the copies. A body that breaks several rules gets the message of the first.
TEST_F(LocalApiTest, AReceiptRequestFailsAtTheFirstBrokenRuleInOrder) {
  MakeSpooler();
  Serve(AllDeps());
  struct Case {
    std::string name;
    std::string body;
    int status;
    std::string error_start;
  };
  // The padded body holds 2 << 20 = 2,097,152 filler bytes, twice the limit its case names. The
  // case with an empty payload and an empty key breaks two rules and shows that the payload is
  // judged first.
  for (const Case& c : std::vector<Case>{
           {"not JSON", "{", 400, "invalid JSON: "},
           {"a payload of the wrong kind", R"({"payload": [1], "idempotency_key": "k"})", 400, "invalid JSON: "},
           {"a body beyond 1 MiB", PrintBody(fmt::format(R"(, "pad": "{}")", std::string(2 << 20, 'x'))), 400,
            "invalid JSON: "},
           {"an invalid payload before the missing key", R"({"payload": {}, "idempotency_key": ""})", 400,
            "receipt payload validation: store_name is required; order_id is required;"},
           {"the missing key", fmt::format(R"({{"payload": {}}})", ValidPayload()), 400, "idempotency_key is required"},
           {"too many copies", PrintBody(R"(, "copies": 21)"), 400, "copies must be at most 20"},
       }) {
    httpx::Response response = Print(c.body);
    EXPECT_EQ(response.status, c.status) << c.name;
    // Only the start is compared, since decoder and validation messages run on with further
    // detail.
    EXPECT_THAT(response.body, StartsWith("{\"error\":\"" + c.error_start)) << c.name << ": " << response.body;
  }
  // The oversized body and the one with too many copies both carried this key, so a job under it
  // would mean that a refused request had been stored.
  EXPECT_FALSE(jobs_->GetByIdempotencyKey(ctx_, "sale-1")) << "nothing was submitted";

  // The request below is valid, so it passes all the checks and fails only when the spooler
  // reaches the database.
  Exec("ALTER TABLE receipt_jobs RENAME TO receipt_jobs_gone");
  httpx::Response failed = Print(PrintBody());
  EXPECT_EQ(failed.status, 500);
  EXPECT_THAT(failed.body, HasSubstr("no such table"));
  // Exactly one entry: the refusals above return before the submission and do not log this
  // message.
  EXPECT_EQ(log_.WithMessage("receipt submission failed").size(), 1u);
}

TEST_F(LocalApiTest, APrinterIsTakenFromTheRequestTheStationOrLeftToTheSpooler) {
  MakeSpooler();
  SyncStations(kStations);
  Serve(AllDeps());
  struct Case {
    std::string extra;
    std::string printer;
  };
  int n = 0;
  // A printer named in the request wins over the station's. Station 7 has no receipt printer, so a
  // ticket printer serves, and priority 2 beats priority 3 although it is listed second. An
  // unknown station, or none at all, leaves the printer empty.
  for (const Case& c : std::vector<Case>{
           {R"(, "printer_id": "P9", "station_id": "front")", "P9"},
           {R"(, "station_id": "front")", "p-front-receipt"},
           {R"(, "station_id": "7")", "p-bar-1"},
           {R"(, "station_id": "nowhere")", ""},
           {"", ""},
       }) {
    // Each case needs a fresh key, as a repeated one would be skipped with 200 instead of queued
    // with 202.
    const std::string key = fmt::format("key-{}", ++n);
    httpx::Response response =
        Print(fmt::format(R"({{"payload": {}, "idempotency_key": "{}"{}}})", ValidPayload(), key, c.extra));
    ASSERT_EQ(response.status, 202) << response.body;
    auto job = jobs_->GetByIdempotencyKey(ctx_, key);
    ASSERT_TRUE(job) << job.error().Message();
    EXPECT_EQ(job->PrinterID, c.printer) << c.extra;
    EXPECT_EQ(job->Source, "local");
  }
}

// The first copy is stored under the bare key and copy n under the key plus ":copy:n". This lets a
// repeated request add just the copies that do not exist yet.
TEST_F(LocalApiTest, CopiesAreKeyedPerCopyAndARepeatIsSkipped) {
  MakeSpooler();
  Serve(AllDeps());
  httpx::Response first = Print(PrintBody(R"(, "copies": 3)"));
  ASSERT_EQ(first.status, 202) << first.body;
  auto copy1 = jobs_->GetByIdempotencyKey(ctx_, "sale-1");
  ASSERT_TRUE(copy1);
  // The answer names one job only, the first of those created, however many copies were asked for.
  EXPECT_EQ(first.body, fmt::format("{{\"job_id\":\"{}\",\"status\":\"queued\"}}\n", copy1->ID));
  EXPECT_TRUE(jobs_->GetByIdempotencyKey(ctx_, "sale-1:copy:2"));
  EXPECT_TRUE(jobs_->GetByIdempotencyKey(ctx_, "sale-1:copy:3"));
  EXPECT_FALSE(jobs_->GetByIdempotencyKey(ctx_, "sale-1:copy:4"));

  // Copies 1 to 3 already exist, so only the fourth is created and becomes the first job in the
  // spooler's answer.
  httpx::Response more = Print(PrintBody(R"(, "copies": 4)"));
  EXPECT_EQ(more.status, 202);
  auto copy4 = jobs_->GetByIdempotencyKey(ctx_, "sale-1:copy:4");
  ASSERT_TRUE(copy4);
  EXPECT_THAT(more.body, HasSubstr(copy4->ID));

  // One copy is asked for and its key is taken, so no job is created: the status is 200 instead of
  // 202 and the job id is empty.
  httpx::Response again = Print(PrintBody());
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, "{\"job_id\":\"\",\"status\":\"skipped\"}\n");
  // The limit is inclusive. Copies 1 to 4 exist by now, so this still creates jobs and answers
  // 202.
  EXPECT_EQ(Print(PrintBody(R"(, "copies": 20)")).status, 202) << "twenty is the most";
}

TEST_F(LocalApiTest, TheWholeCopiesValueIsJudgedBeforeItBecomesACount) {
  MakeSpooler();
  Serve(AllDeps());
  struct Case {
    std::string copies;
    int status;
    int jobs;  // made for the request's key; below 1 means one copy
  };
  int n = 0;
  // The large values would pass as small counts if they were cut to 32 bits before the check:
  // 4294967298 is 2^32 + 2 and would become 2, while 4294967316 and -4294967276 would both become
  // 20. Judged as 64-bit numbers, the first two are refused and the negative one means a single
  // copy.
  for (const Case& c : std::vector<Case>{
           {"-4294967276", 202, 1},
           {"-9223372036854775808", 202, 1},
           {"-1", 202, 1},
           {"0", 202, 1},
           {"2", 202, 2},
           {"4294967298", 400, 0},
           {"4294967316", 400, 0},
           {"9223372036854775807", 400, 0},
       }) {
    const std::string key = fmt::format("copies-{}", ++n);
    httpx::Response response = Print(
        fmt::format(R"({{"payload": {}, "idempotency_key": "{}", "copies": {}}})", ValidPayload(), key, c.copies));
    EXPECT_EQ(response.status, c.status) << c.copies << ": " << response.body;
    // Counts the jobs by probing keys until one is missing. For two copies the bare key gives 1,
    // ":copy:2" raises it to 2 and the missing ":copy:3" ends the loop.
    int made = jobs_->GetByIdempotencyKey(ctx_, key) ? 1 : 0;
    while (jobs_->GetByIdempotencyKey(ctx_, fmt::format("{}:copy:{}", key, made + 1))) ++made;
    EXPECT_EQ(made, c.jobs) << c.copies;
  }
}

TEST_F(LocalApiTest, AnIdempotencyKeyBeyond256BytesIsRefused) {
  MakeSpooler();
  Serve(AllDeps());
  struct Case {
    std::size_t length;
    int status;
  };
  // The limit covers the key as sent. With two copies the 256-byte key grows to 263 bytes with its
  // ":copy:2" suffix and is still accepted.
  for (const Case& c : std::vector<Case>{{256, 202}, {257, 400}, {1'000'000, 400}}) {
    const std::string key(c.length, 'k');
    httpx::Response response =
        Print(fmt::format(R"({{"payload": {}, "idempotency_key": "{}", "copies": 2}})", ValidPayload(), key));
    EXPECT_EQ(response.status, c.status) << c.length << ": " << response.body;
    if (c.status == 400) {
      EXPECT_EQ(response.body, "{\"error\":\"idempotency_key must be at most 256 bytes\"}\n") << c.length;
    }
    // A job must exist exactly when the request was accepted, so a long key is neither stored nor
    // shortened.
    EXPECT_EQ(static_cast<bool>(jobs_->GetByIdempotencyKey(ctx_, key)), c.status == 202) << c.length;
  }
}

TEST_F(LocalApiTest, TheJobRouteAnswersTheStateOr404OnlyForAMissingJob) {
  MakeSpooler();
  Serve(AllDeps());
  ASSERT_EQ(Print(PrintBody()).status, 202);
  auto job = jobs_->GetByIdempotencyKey(ctx_, "sale-1");
  ASSERT_TRUE(job);
  // Written straight into the row, so the route has to show the stored attempts and error. The
  // "error" member appears only because last_error is not empty.
  Exec("UPDATE receipt_jobs SET attempts = 2, last_error = 'paper out' WHERE id = '" + job->ID + "'");
  EXPECT_EQ(Call("GET", "/api/v1/print/jobs/" + job->ID).body,
            fmt::format("{{\"id\":\"{}\",\"status\":\"queued\",\"error\":\"paper out\",\"attempts\":2}}\n", job->ID));

  httpx::Response missing = Call("GET", "/api/v1/print/jobs/nope");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "{\"error\":\"receipt job \\\"nope\\\" not found\"}\n");
  // The route matches with an empty id, which is a bad request and not a missing job.
  EXPECT_EQ(Call("GET", "/api/v1/print/jobs/").status, 400);

  // The event route reports the same failure as plain text, without the JSON object of the job
  // route.
  httpx::Response missing_events = Call("GET", "/api/v1/print/jobs/nope/events");
  EXPECT_EQ(missing_events.status, 404);
  EXPECT_EQ(missing_events.Header("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(missing_events.body, "receipt job \"nope\" not found\n");

  // The failure now reads differently from a missing job. Answering 404 here would tell a client
  // that its job is gone when the database merely could not be read.
  Exec("ALTER TABLE receipt_jobs RENAME TO receipt_jobs_gone");
  EXPECT_EQ(Call("GET", "/api/v1/print/jobs/" + job->ID).status, 500);
  EXPECT_EQ(Call("GET", "/api/v1/print/jobs/" + job->ID + "/events").status, 500);
}

// Adds helpers for following a job's events. Status changes are written directly to the table, so
// the stream learns of them only at its next read, which the test triggers by moving the clock.
class JobEventsTest : public LocalApiTest {
 protected:
  // The spooler must exist before a test calls AllDeps or SubmitJob.
  void SetUp() override {
    LocalApiTest::SetUp();
    MakeSpooler();
  }
  // A queued job of its own key.
  std::string SubmitJob(const std::string& key = "sale-1") {
    auto ids = spooler_->Submit(ctx_, {.IdempotencyKey = key, .Payload = print::testing::Receipt(), .Source = "local"});
    EXPECT_TRUE(ids && ids->size() == 1);
    // A failed submission is already recorded by the expectation above; the empty id only avoids
    // reading the front of an empty list.
    return ids && !ids->empty() ? ids->front() : "";
  }
  void SetStatus(const std::string& id, const std::string& status) {
    Exec("UPDATE receipt_jobs SET status = '" + status + "' WHERE id = '" + id + "'");
  }
  // One poll: the next read happens and the follower waits again (the
  // request's limit timer is the other one pending).
  void Poll() {
    // Waiting for two pending timers after the step proves that the read is over and the next one
    // is armed. A failed ASSERT here leaves this helper, not the test that called it.
    clock_->Advance(500ms);
    ASSERT_TRUE(clock_->BlockUntil(ctx_, 2));
  }
  // The attempts are fixed at 0, so an event with another count has to be spelled out by the test.
  std::string Event(const std::string& id, const std::string& status) {
    return fmt::format("data: {{\"id\":\"{}\",\"status\":\"{}\",\"attempts\":0}}", id, status);
  }
};

TEST_F(JobEventsTest, AFollowedJobSendsOneEventPerStatusChangeUntilItIsFinal) {
  Serve(AllDeps());
  const std::string id = SubmitJob();
  EventStreamClient stream(Url("/api/v1/print/jobs/" + id + "/events"));
  ASSERT_TRUE(testsupport::Eventually([&] { return stream.Events().size() == 1; }));
  // The first event can arrive before the follower waits again. Advancing the clock before its
  // timer is armed would not trigger the read that the test expects.
  ASSERT_TRUE(clock_->BlockUntil(ctx_, 2));
  SetStatus(id, "printing");
  Poll();
  ASSERT_TRUE(testsupport::Eventually([&] { return stream.Events().size() == 2; }));
  // A change of attempts alone sends no event. The new count first shows in the "printed" event,
  // which carries 1.
  Exec("UPDATE receipt_jobs SET attempts = 1 WHERE id = '" + id + "'");
  Poll();
  // Gone again before the next read.
  SetStatus(id, "retrying");
  // The job is back at "printing" before the read, so the follower sees the status it last sent
  // and stays silent.
  SetStatus(id, "printing");
  Poll();
  SetStatus(id, "printed");
  // Poll would not fit here: after a final status the follower ends and does not arm another timer
  // to wait for.
  clock_->Advance(500ms);
  ASSERT_TRUE(testsupport::Eventually([&] { return stream.Ended(); }));
  EXPECT_EQ(stream.StatusCode(), 200);
  EXPECT_EQ(stream.ContentType(), "text/event-stream");
  EXPECT_THAT(stream.Events(),
              ElementsAre(Event(id, "queued"), fmt::format("data: {{\"id\":\"{}\",\"status\":\"printing\",\"attempts\":0}}", id),
                          fmt::format("data: {{\"id\":\"{}\",\"status\":\"printed\",\"attempts\":1}}", id)));
}

TEST_F(JobEventsTest, AFinalJobGetsOneEventAndAnUnreadableOneEndsTheStream) {
  Serve(AllDeps());
  const std::string printed = SubmitJob("a");
  // The job is final before the client connects, so the first read both sends the event and ends
  // the stream, without moving the clock.
  SetStatus(printed, "printed");
  EventStreamClient final_job(Url("/api/v1/print/jobs/" + printed + "/events"));
  ASSERT_TRUE(testsupport::Eventually([&] { return final_job.Ended(); }));
  EXPECT_THAT(final_job.Events(), ElementsAre(Event(printed, "printed")));

  const std::string vanishing = SubmitJob("b");
  EventStreamClient gone(Url("/api/v1/print/jobs/" + vanishing + "/events"));
  ASSERT_TRUE(testsupport::Eventually([&] { return gone.Events().size() == 1; }));
  ASSERT_TRUE(clock_->BlockUntil(ctx_, 2));
  // The next read finds no row. The stream then just closes, and the event count below stays at
  // one.
  Exec("DELETE FROM receipt_jobs WHERE id = '" + vanishing + "'");
  clock_->Advance(500ms);
  ASSERT_TRUE(testsupport::Eventually([&] { return gone.Ended(); }));
  EXPECT_EQ(gone.Events().size(), 1u);
}

TEST_F(JobEventsTest, AStreamEndsSilentlyAtTheLimitWhenTheClientLeavesAndOnStop) {
  ServerDeps deps = AllDeps();
  // This timeout is the stream's limit, measured on the test clock.
  deps.Cfg.WriteTimeout = 10s;
  Serve(deps);
  const std::string id = SubmitJob();
  // A job waiting to be retried is not final, so its status gives none of the three streams a
  // reason to end.
  SetStatus(id, "retrying");
  {
    EventStreamClient limited(Url("/api/v1/print/jobs/" + id + "/events"));
    ASSERT_TRUE(testsupport::Eventually([&] { return limited.Events().size() == 1; }));
    ASSERT_TRUE(clock_->BlockUntil(ctx_, 2));
    // The step reaches the 10s limit and passes the 500ms read as well. The status has not
    // changed, so no second event may appear whichever is handled first.
    clock_->Advance(10s);
    ASSERT_TRUE(testsupport::Eventually([&] { return limited.Ended(); }));
    EXPECT_EQ(limited.Events().size(), 1u);
  }
  {
    EventStreamClient leaving(Url("/api/v1/print/jobs/" + id + "/events"), /*leave_after_first=*/true);
    ASSERT_TRUE(testsupport::Eventually([&] { return leaving.Ended(); }));
    // Noticed by a read after it at the latest: nothing is pending then. The
    // stream's thread may arm its next read after any one step of the clock.
    ASSERT_TRUE(testsupport::Eventually([&] {
      clock_->Advance(500ms);
      return clock_->Waiters() == 0;
    }));
  }
  EventStreamClient open(Url("/api/v1/print/jobs/" + id + "/events"));
  ASSERT_TRUE(testsupport::Eventually([&] { return open.Events().size() == 1; }));
  // The clock stands still here, so neither a read nor the limit can end this stream; only Stop
  // does.
  EXPECT_TRUE(server_api_->Stop(ctx_));
  ASSERT_TRUE(testsupport::Eventually([&] { return open.Ended(); }));
  EXPECT_EQ(open.Events().size(), 1u);
}

TEST_F(LocalApiTest, BrowserRequestsAreLimitedToTheLoopbackAndTheAllowedOrigins) {
  MakeSpooler();
  Serve(AllDeps());
  httpx::Response allowed = Call("GET", "/api/v1/health", "", {{"Origin", "https://shop.example.test"}});
  EXPECT_EQ(allowed.Header("Access-Control-Allow-Origin"), "https://shop.example.test");
  httpx::Response other = Call("GET", "/api/v1/health", "", {{"Origin", "https://evil.test"}});
  // A foreign origin's read is still answered, but without the allow header a browser keeps the
  // response from the page.
  EXPECT_EQ(other.status, 200);
  EXPECT_FALSE(other.Header("Access-Control-Allow-Origin"));

  httpx::Response preflight = Call("OPTIONS", "/api/v1/print/receipt", "",
                                   {{"Origin", "http://localhost:5173"},
                                    {"Access-Control-Request-Method", "POST"},
                                    {"Access-Control-Request-Headers", "content-type"}});
  EXPECT_EQ(preflight.status, 204);
  EXPECT_EQ(preflight.Header("Access-Control-Allow-Origin"), "http://localhost:5173");
  // The value is in seconds, so a browser may reuse the preflight answer for five minutes.
  EXPECT_EQ(preflight.Header("Access-Control-Max-Age"), "300");

  // A foreign name that resolves to the loopback still shows up in the Host header, and by that it
  // is refused, even for a read without an Origin.
  httpx::Response rebound = Call("GET", "/api/v1/printers", "", {{"Host", "rebound.evil.test:21321"}});
  EXPECT_EQ(rebound.status, 403);
  EXPECT_EQ(rebound.body, "{\"error\":\"host not allowed\"}\n");
  // A browser sends a text/plain POST without a preflight, so the server has to refuse it by its
  // origin when the request itself arrives.
  httpx::Response form_post =
      Call("POST", "/api/v1/print/receipt", PrintBody(), {{"Origin", "null"}, {"Content-Type", "text/plain"}});
  EXPECT_EQ(form_post.status, 403);
  EXPECT_EQ(form_post.body, "{\"error\":\"origin not allowed\"}\n");
  // Checked before the next line, which uses the same key and could only be answered 202 if the
  // refused post had left no job.
  EXPECT_FALSE(jobs_->GetByIdempotencyKey(ctx_, "sale-1"));
  EXPECT_EQ(Call("POST", "/api/v1/print/receipt", PrintBody(), {{"Origin", "https://example.test"}}).status, 202);

  httpx::Response unknown = Call("GET", "/api/v1/nothing");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, "{\"error\":\"not found\"}\n");
  httpx::Response wrong_method = Call("POST", "/api/v1/health");
  EXPECT_EQ(wrong_method.status, 405);
  EXPECT_EQ(wrong_method.Header("Allow"), "GET");
}

// A request only a hand-made client sends: two "Host" or two "Origin"
// headers are judged whole, not by the first.
TEST_F(LocalApiTest, ARequestWithTwoHostsOrAForeignSecondOriginPrintsNothing) {
  MakeSpooler();
  Serve(AllDeps());
  const std::string body = PrintBody();
  // Each post opens its own connection. The headers are passed as raw lines, each ending in CRLF,
  // because they are followed directly by the content type.
  auto post = [&](std::string_view headers) {
    RawConn conn(Port());
    EXPECT_TRUE(conn.Send(fmt::format("POST /api/v1/print/receipt HTTP/1.1\r\n{}Content-Type: application/json\r\n"
                                      "Content-Length: {}\r\n\r\n{}",
                                      headers, body.size(), body)));
    return conn.Receive();
  };
  // Two hosts make the request malformed, hence 400. In the second post the first origin is an
  // allowed one, so the 403 comes from the one after it.
  EXPECT_THAT(post("Host: localhost\r\nHost: evil.test\r\n"), StartsWith("HTTP/1.1 400"));
  EXPECT_THAT(post("Host: localhost\r\nOrigin: https://example.test\r\nOrigin: https://evil.test\r\n"),
              AllOf(StartsWith("HTTP/1.1 403"), HasSubstr("{\"error\":\"origin not allowed\"}")));
  EXPECT_FALSE(jobs_->GetByIdempotencyKey(ctx_, "sale-1"));
}

// Connections that send nothing, or a head byte by byte, fill the server
// only until someone else needs a place.
TEST_F(LocalApiTest, AFullHouseOfSilentAndTricklingConnectionsStillAnswersHealthAndPrints) {
  MakeSpooler();
  Serve(AllDeps());
  std::vector<std::unique_ptr<RawConn>> hogs;
  // Takes as many connections as the config allows and keeps them open in the vector for the whole
  // test.
  for (std::size_t i = 0; i < Cfg().MaxConnections; ++i) {
    hogs.push_back(std::make_unique<RawConn>(Port()));
    ASSERT_TRUE(hogs.back()->Connected());
    // Odd connections send the start of a head and never the blank line that ends it; even ones
    // stay silent.
    if (i % 2 == 1) {
      ASSERT_TRUE(hogs.back()->Send("GET /api/v1/health HTTP/1.1\r\nHo"));
    }
  }
  // These requests come on top of a full server, so they are answered only if a waiting connection
  // gives up its place.
  EXPECT_EQ(Call("GET", "/api/v1/health").status, 200);
  EXPECT_EQ(Print(PrintBody()).status, 202);
}

// Routes a part of the till mounts: one GET "/weight".
class WeightRoutes final : public RouteMount {
 public:
  // The path is relative to where the routes are mounted, so the same class can serve under the
  // scale and the card reader prefixes.
  void Mount(httpserver::Router& router) override {
    router.Handle("GET", "/weight", [](httpserver::Request&, httpserver::ResponseWriter& writer) {
      writer.Write(200, "{\"grams\":5}\n");
    });
  }
};

TEST_F(LocalApiTest, ScaleRoutesAreServedOnlyWhenAScaleIsAttached) {
  {
    // The first server has no scale, so its route is unknown. It is stopped before the second one
    // takes its place in the fixture.
    Serve(AllDeps());
    EXPECT_EQ(Call("GET", "/api/v1/scale/weight").status, 404);
    ASSERT_TRUE(server_api_->Stop(ctx_));
  }
  // Built without starting it, since the routes are attached between construction and Start.
  server_api_ = NewServer(AllDeps(), *clock_);
  server_api_->AttachScale(std::make_shared<WeightRoutes>());
  server_api_->AttachCardReader(std::make_shared<WeightRoutes>());
  ASSERT_TRUE(server_api_->Start(ctx_));
  EXPECT_EQ(Call("GET", "/api/v1/scale/weight").body, "{\"grams\":5}\n");
  EXPECT_EQ(Call("GET", "/api/v1/stripe-terminal/weight").status, 200);
}

TEST_F(LocalApiTest, StartAndStopKeepTheProgramRunning) {
  auto never_started = NewServer(AllDeps(), *clock_);
  // Stopping a server that was never started succeeds.
  EXPECT_TRUE(never_started->Stop(ctx_));

  Serve(AllDeps());
  const std::string addr = server_api_->Addr();
  ServerDeps same_port = AllDeps();
  // Takes the port after the last colon, so an address ending in ":4711" gives 4711. The second
  // server thus wants the port that the first one holds.
  same_port.Cfg.Port = std::stoi(addr.substr(addr.rfind(':') + 1));
  auto second = NewServer(same_port, *clock_);
  // A taken port does not fail Start, so the program goes on without this server. The empty
  // address and the log entry are the signs that it is not listening.
  EXPECT_TRUE(second->Start(ctx_));
  EXPECT_EQ(second->Addr(), "");
  ASSERT_EQ(log_.WithMessage("local API server error").size(), 1u);
  EXPECT_THAT(log_.WithMessage("local API server error")[0], HasSubstr("listen tcp 127.0.0.1:"));
  EXPECT_TRUE(second->Stop(ctx_));
  // The failed start and the stop of the second server must leave the first one serving.
  EXPECT_EQ(Call("GET", "/api/v1/health").status, 200);
  EXPECT_TRUE(log_.Has("local API server starting"));
}

}  // namespace
}  // namespace qb::localapi::testing
