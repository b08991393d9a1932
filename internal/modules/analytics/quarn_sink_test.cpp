/*
 * Drives the sink from outside, with a scripted HTTP client, a fake clock and a queue file in a
 * temporary folder. Events are numbered, so a gap, a repeat or a wrong order shows up in the
 * request bodies, the file and the queue length. A test builds a sink over a prepared file, starts
 * its loop, then either moves the clock by whole ticks or calls Stop, which uploads what is
 * waiting. The loop runs on its own thread, so a test must wait for it to arm its timer or for a
 * request to arrive before checking results.
 */
#include "internal/modules/analytics/quarn_sink.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "internal/clock/fake_clock.h"
#include "internal/modules/analytics/testing/fakes.h"
#include "internal/testsupport/testsupport.h"
#include "internal/timetext/timetext.h"

namespace qb::analytics {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using ::testing::ElementsAre;
using testing::ScriptedClient;

// Doubled braces are literal ones in fmt, so Event(7) gives {"n":7}.
std::string Event(int n) { return fmt::format(R"({{"n":{}}})", n); }

// Both ends are included, and each event ends with a newline as in the queue file.
std::string Events(int from, int to) {
  std::string text;
  for (int n = from; n <= to; ++n) text += Event(n) + "\n";
  return text;
}

// Splits at newlines. A final newline adds no empty line, a last line without one still counts,
// and an empty file gives no lines.
std::vector<std::string> Lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::string text = testsupport::ReadFile(path);
  for (std::size_t at = 0; at < text.size();) {
    auto end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    // Without the npos case, end + 1 would wrap to 0 and the loop would start over for ever.
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

unsigned ModeOf(const std::filesystem::path& path) {
  // Zeroed first, so that a failed stat yields mode 0 and the comparison fails instead of reading
  // garbage.
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

// The "n" of every event in a request's batch.
std::vector<int> Batch(const ScriptedClient::Sent& sent) {
  std::vector<int> out;
  json body = json::parse(sent.request.body);
  for (const auto& event : body["batch"]) out.push_back(event["n"]);
  return out;
}

std::vector<std::size_t> BatchSizes(const std::vector<ScriptedClient::Sent>& requests) {
  std::vector<std::size_t> out;
  for (const auto& sent : requests) out.push_back(Batch(sent).size());
  return out;
}

class SinkTest : public ::testing::Test {
 protected:
  // The sink loads its file while it is being built, so the file has to be written before this
  // call.
  std::shared_ptr<QuarnSink> Make(std::string path) {
    return NewQuarnSink("https://ingest.test", "wk-secret", std::move(path), NewHttpTransport(client_), log_.Logger(),
                        clock_);
  }
  std::shared_ptr<QuarnSink> MakeWith(const std::string& queued) {
    testsupport::WriteFile(path_, queued);
    return Make(path_.string());
  }

  // Starts the loop and waits until its tick timer is armed.
  void Start(QuarnSink& sink) {
    sink.Start();
    WaitForLoop();
  }
  // One tick, and back once the loop has handled it and armed the next.
  void Tick() {
    clock_->Advance(QuarnSink::kPeriod);
    WaitForLoop();
  }
  void WaitForLoop() {
    auto [ctx, cancel] = WithTimeout(Context::Background(), 10s);
    // A failed ASSERT leaves only this helper, not the calling test, which then runs on with the
    // failure recorded.
    ASSERT_TRUE(clock_->BlockUntil(ctx, 1));
  }

  std::vector<json> Logged(std::string_view message) const {
    std::vector<json> out;
    for (const auto& line : log_.WithMessage(message)) out.push_back(json::parse(line));
    return out;
  }

  testsupport::TempDir dir_;
  // Built from dir_, which therefore has to be declared first.
  std::filesystem::path path_ = dir_.path() / "analytics_queue.jsonl";
  std::shared_ptr<clock::FakeClock> clock_ = std::make_shared<clock::FakeClock>();
  std::shared_ptr<ScriptedClient> client_ = std::make_shared<ScriptedClient>();
  testsupport::CapturedLog log_;
};

TEST_F(SinkTest, LoadsTheValidLinesOfTheQueueFile) {
  // Valid JSON, so only its length can rule it out: the wrapping adds 10 bytes to a value that
  // already has kMaxLineBytes.
  std::string overlong = R"({"pad":")" + std::string(QueueFile::kMaxLineBytes, 'x') + R"("})";
  // Covers blank lines, padding, a line that is not JSON, an over-long line, a CRLF ending and a
  // last line with no newline. Only events 1, 2 and 3 remain.
  auto sink = MakeWith("\n  " + Event(1) + "  \nnot json\n\n" + overlong + "\n" + Event(2) + "\r\n" + Event(3));
  EXPECT_EQ(sink->QueueLen(), 3u);
  EXPECT_EQ(Logged("analytics queue reloaded").at(0)["count"], 3);
  EXPECT_EQ(Logged("analytics queue line too long, skipped").at(0)["count"], 1);

  Start(*sink);
  // Stop makes the final upload, so the batch can be read without moving the clock.
  sink->Stop(Context::Background());
  auto requests = client_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  // Trimmed, but otherwise exactly as stored.
  EXPECT_EQ(json::parse(requests[0].request.body)["batch"].dump(), R"([{"n":1},{"n":2},{"n":3}])");
}

TEST_F(SinkTest, MissingFileLoadsNothingAndLogsNothing) {
  auto sink = Make(path_.string());
  EXPECT_EQ(sink->QueueLen(), 0u);
  EXPECT_TRUE(log_.Lines().empty());
  EXPECT_FALSE(std::filesystem::exists(path_));
}

// Of 60,000 events the newest 50,000 stay, so the first one sent is 10,001. Loading trims only the
// memory; the file shrinks when an accepted batch makes the sink rewrite it.
TEST_F(SinkTest, KeepsTheNewestEventsOfAnOverfullFile) {
  auto sink = MakeWith(Events(1, 60'000));
  EXPECT_EQ(sink->QueueLen(), QuarnSink::kMaxQueued);
  EXPECT_EQ(Lines(path_).size(), 60'000u);  // until the next rewrite

  Start(*sink);
  sink->Stop(Context::Background());
  EXPECT_EQ(Batch(client_->Requests().at(0)).front(), 10'001);
  // Stop uploads at most five batches of 100, which leaves 50,000 - 500 = 49,500 lines.
  EXPECT_EQ(Lines(path_).size(), 50'000u - 5 * QuarnSink::kBatchSize);
}

TEST_F(SinkTest, PostsTheBatchWithTheWriteKey) {
  // An odd few milliseconds show that sent_at carries three digits, padded with zeros: .004.
  clock_->Advance(4ms);
  auto sink = MakeWith(Events(1, 2));
  Start(*sink);
  sink->Stop(Context::Background());
  auto requests = client_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0].request;
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "https://ingest.test/v1/events");
  EXPECT_THAT(request.headers, ElementsAre(std::pair<std::string, std::string>{"Content-Type", "application/json"},
                                           std::pair<std::string, std::string>{"X-Quarn-Write-Key", "wk-secret"}));
  // Compared as text, so the order of the keys and the spacing are fixed too.
  EXPECT_EQ(request.body, R"({"batch":[{"n":1},{"n":2}],"sent_at":"2025-01-01T00:00:00.004Z"})");
  EXPECT_EQ(request.timeout, 15s);
  EXPECT_FALSE(request.follow_redirects);
  // The recorded request has its callbacks removed; this flag is what remains to show that one was
  // set.
  EXPECT_TRUE(requests[0].had_body_sink);
  // The write key must not reach the log in any line.
  for (const auto& line : log_.Lines()) EXPECT_EQ(line.find("wk-secret"), std::string::npos) << line;
}

TEST_F(SinkTest, TwentyWaitingEventsWakeTheLoopAtOnce) {
  auto sink = Make(path_.string());
  Start(*sink);
  for (int n = 1; n <= 19; ++n) sink->Enqueue(Event(n));
  // Half a tick passes with 19 events waiting. The sent_at of 00:00:05 below then proves that the
  // twentieth event caused the upload, not an earlier one and not the 10 s tick.
  clock_->Advance(5s);
  sink->Enqueue(Event(20));
  ASSERT_TRUE(client_->WaitForRequests(1));
  auto first = client_->Requests()[0];
  EXPECT_EQ(Batch(first).size(), 20u);
  EXPECT_EQ(json::parse(first.request.body)["sent_at"], "2025-01-01T00:00:05.000Z");
}

// Nineteen events are one short of the early wake-up. Nothing goes out at 9 s, and the single
// request carries the time of the tick at 10 s.
TEST_F(SinkTest, FewerEventsWaitForTheTick) {
  auto sink = Make(path_.string());
  Start(*sink);
  for (int n = 1; n <= 19; ++n) sink->Enqueue(Event(n));
  clock_->Advance(9s);
  WaitForLoop();
  clock_->Advance(1s);
  WaitForLoop();
  auto requests = client_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(Batch(requests[0]).size(), 19u);
  EXPECT_EQ(json::parse(requests[0].request.body)["sent_at"], "2025-01-01T00:00:10.000Z");
}

TEST_F(SinkTest, EachWakeUpSendsOneBatchAndTheFileFollows) {
  auto sink = MakeWith(Events(1, 250));
  Start(*sink);
  // 250 events go as 100, 100 and 50. The 150 left after the first batch are well over 20, yet
  // they wait for the next tick: a backlog does not wake the loop again.
  const std::size_t left[] = {150, 50, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    Tick();
    EXPECT_EQ(client_->Requests().size(), i + 1);
    EXPECT_EQ(sink->QueueLen(), left[i]);
    auto lines = Lines(path_);
    ASSERT_EQ(lines.size(), left[i]);
    if (!lines.empty()) {
      // With 150 left, the oldest line is 250 - 150 + 1 = 101; with 50 left it is 201.
      EXPECT_EQ(lines.front(), Event(250 - static_cast<int>(left[i]) + 1));
    }
  }
  EXPECT_THAT(BatchSizes(client_->Requests()), ElementsAre(100, 100, 50));
  EXPECT_EQ(Batch(client_->Requests()[1]).front(), 101);
  sink->Stop(Context::Background());
}

TEST_F(SinkTest, OnlySuccessStatusesAccept) {
  struct Case {
    Result<int> outcome;
    bool accepted;
  };
  // 299 is the upper edge of success. A redirect is not followed, so 301 arrives as a plain status
  // and counts as a refusal.
  const Case cases[] = {
      {200, true}, {204, true}, {299, true}, {301, false}, {400, false}, {401, false},
      {413, false}, {500, false}, {Fail("connection refused"), false},
  };
  for (const auto& c : cases) {
    // A client and a log for each case keep the counts below from adding up across cases.
    auto client = std::make_shared<ScriptedClient>();
    client->SetFallback(c.outcome);
    testsupport::CapturedLog log;
    auto sink = NewQuarnSink("https://ingest.test", "k", "", NewHttpTransport(client), log.Logger(), clock_);
    sink->Enqueue(Event(1));
    sink->Start();
    sink->Stop(Context::Background());
    std::string label = c.outcome ? std::to_string(*c.outcome) : c.outcome.error().Message();
    EXPECT_EQ(sink->QueueLen(), c.accepted ? 0u : 1u) << label;
    auto failed = log.WithMessage("analytics flush failed, backing off");
    // Exactly one failure record shows that Stop gives up after a refused upload and does not try
    // again.
    ASSERT_EQ(failed.size(), c.accepted ? 0u : 1u) << label;
    if (!c.accepted) {
      json record = json::parse(failed[0]);
      // A transport failure has no HTTP status and is logged as 0, with the reason under "error".
      EXPECT_EQ(record["status"], c.outcome ? *c.outcome : 0) << label;
      EXPECT_EQ(record["attempt"], 1) << label;
      EXPECT_EQ(record["retry_in"], "2s") << label;
      if (!c.outcome) {
        EXPECT_EQ(record["error"], "connection refused");
      }
    }
  }
}

TEST_F(SinkTest, BackOffDoublesUpToFiveMinutesAndSuccessClearsIt) {
  // A 500 does not count towards dropping the batch, so the event outlives ten failures. Ten 400
  // answers would remove it.
  client_->SetFallback(500);
  auto sink = MakeWith(Events(1, 1));
  Start(*sink);
  // The fifth failure, at 60 s, backs off 32 s to 92 s, so the next attempt goes at the 100 s
  // tick. The ninth, at 560 s, would wait 512 s but is held to 300 s; that ends exactly on the 860
  // s tick, which already sends.
  std::vector<long> sent_at;  // seconds after the start
  // The eleventh request comes at tick 116, so the limit of 200 only stops a loop that no longer
  // sends.
  for (int ticks = 0; ticks < 200 && client_->Requests().size() < 11; ++ticks) {
    std::size_t before = client_->Requests().size();
    Tick();
    if (client_->Requests().size() > before) {
      auto at = timetext::ParseRFC3339(
          json::parse(client_->Requests().back().request.body)["sent_at"].get<std::string>());
      sent_at.push_back(std::chrono::duration_cast<std::chrono::seconds>(*at - clock::FakeClock::kDefaultStart).count());
    }
    // Tick has returned, so the tenth answer is already given and the change affects the eleventh
    // request only.
    if (client_->Requests().size() == 10) client_->SetFallback(200);
  }
  // Ticks come every 10 s; an attempt goes at the first tick not before the back-off ends.
  EXPECT_THAT(sent_at, ElementsAre(10, 20, 30, 40, 60, 100, 170, 300, 560, 860, 1160));
  std::vector<std::string> retry_in;
  for (const auto& record : Logged("analytics flush failed, backing off")) retry_in.push_back(record["retry_in"]);
  EXPECT_THAT(retry_in, ElementsAre("2s", "4s", "8s", "16s", "32s", "64s", "128s", "256s", "300s", "300s"));
  EXPECT_EQ(sink->QueueLen(), 0u);

  // After a success the next failure starts again from 2 s, not from the 300 s reached before.
  client_->SetFallback(500);
  sink->Enqueue(Event(2));
  Tick();
  EXPECT_EQ(Logged("analytics flush failed, backing off").back()["retry_in"], "2s");
  sink->Stop(Context::Background());
}

TEST_F(SinkTest, TriggerFlushSendsDuringABackOff) {
  // Only the first answer is scripted; the second request gets the default 200.
  client_->Script({500});
  auto sink = MakeWith(Events(1, 1));
  Start(*sink);
  Tick();
  ASSERT_EQ(client_->Requests().size(), 1u);
  // The clock stands still from here on, so the 2 s back-off cannot run out and only the trigger
  // can cause the second request.
  sink->TriggerFlush();
  ASSERT_TRUE(client_->WaitForRequests(2));
  // WaitForRequests returns when the request is recorded, before its answer is handled. Stop lets
  // the loop finish, so the length can be checked.
  sink->Stop(Context::Background());
  EXPECT_EQ(sink->QueueLen(), 0u);
}

TEST_F(SinkTest, EventsQueuedDuringAnUploadAreKeptAndSentOnce) {
  auto sink = MakeWith(Events(1, 3));
  bool added = false;
  // The hook runs inside the upload, so Enqueue has to work while a batch is in flight; a sink
  // that held its queue lock across the request would hang here.
  client_->SetDuring([&](const Context&) {
    // exchange returns the old value, so only the first upload adds events and the second does not
    // add them again.
    if (std::exchange(added, true)) return;
    for (int n = 4; n <= 8; ++n) sink->Enqueue(Event(n));
  });
  Start(*sink);
  sink->Stop(Context::Background());
  auto requests = client_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_THAT(Batch(requests[0]), ElementsAre(1, 2, 3));
  EXPECT_THAT(Batch(requests[1]), ElementsAre(4, 5, 6, 7, 8));
  EXPECT_EQ(sink->QueueLen(), 0u);
}

TEST_F(SinkTest, StopSendsAtMostFiveBatchesAndKeepsTheRest) {
  struct Case {
    int waiting;
    Result<int> outcome;
    std::vector<std::size_t> batches;
    std::size_t left;
  };
  // 700 events hit the limit: 5 x 100 are sent and 200 stay. With 503 or a transport error the
  // first batch ends the attempt and all 320 stay.
  const Case cases[] = {
      {320, 200, {100, 100, 100, 20}, 0},
      {700, 200, {100, 100, 100, 100, 100}, 200},
      {320, 503, {100}, 320},
      {320, Fail("no route to host"), {100}, 320},
  };
  for (const auto& c : cases) {
    auto client = std::make_shared<ScriptedClient>();
    client->SetFallback(c.outcome);
    // The outcome is part of the name because three cases have 320 events; a transport error
    // becomes 0.
    auto path = dir_.path() / fmt::format("queue-{}-{}.jsonl", c.waiting, c.outcome.value_or(0));
    testsupport::WriteFile(path, Events(1, c.waiting));
    auto sink = NewQuarnSink("https://ingest.test", "k", path.string(), NewHttpTransport(client),
                             logging::Discard(), clock_);
    sink->Start();
    sink->Stop(Context::Background());
    EXPECT_EQ(BatchSizes(client->Requests()), c.batches) << c.waiting;
    EXPECT_EQ(Lines(path).size(), c.left) << c.waiting;
  }
}

TEST_F(SinkTest, StopOfASinkNeverStartedSendsNothing) {
  // 30 events are more than the 20 that wake a running loop, yet without Start there is no loop
  // and Stop leaves file and network alone.
  auto sink = MakeWith(Events(1, 30));
  sink->Stop(Context::Background());
  EXPECT_TRUE(client_->Requests().empty());
  EXPECT_EQ(Lines(path_).size(), 30u);
}

TEST_F(SinkTest, StopEndsWithItsContext) {
  auto sink = MakeWith(Events(1, 30));
  Start(*sink);
  auto [ended, cancel] = WithCancel(Context::Background());
  // Cancelled before Stop sees it. The client records even a request with an ended context, so an
  // empty list proves that no upload was tried.
  cancel();
  sink->Stop(ended);
  EXPECT_TRUE(client_->Requests().empty());
  EXPECT_EQ(sink->QueueLen(), 30u);
}

TEST_F(SinkTest, StopCutsAnUploadTheLoopHasInFlight) {
  // An ingest that never answers: the upload ends only with its context.
  client_->SetDuring([](const Context& ctx) { ctx.Wait(); });
  client_->SetFallback(Fail("context canceled"));
  auto sink = Make(path_.string());
  Start(*sink);
  for (int n = 1; n <= 20; ++n) sink->Enqueue(Event(n));
  // Makes sure that the upload is in flight before Stop; otherwise the test could pass without
  // cutting anything.
  ASSERT_TRUE(client_->WaitForRequests(1));
  auto [ended, cancel] = WithCancel(Context::Background());
  cancel();
  sink->Stop(ended);
  EXPECT_EQ(client_->Requests().size(), 1u);
  // The cut upload counts as failed, so its 20 events stay on disk for the next run.
  EXPECT_EQ(Lines(path_).size(), 20u);
}

TEST_F(SinkTest, EventsSurviveARestart) {
  {
    // Neither started nor stopped: Enqueue alone puts the events on disk.
    auto sink = Make(path_.string());
    for (int n = 1; n <= 3; ++n) sink->Enqueue(Event(n));
  }
  EXPECT_THAT(Lines(path_), ElementsAre(Event(1), Event(2), Event(3)));
  auto again = Make(path_.string());
  EXPECT_EQ(again->QueueLen(), 3u);
  Start(*again);
  again->Stop(Context::Background());
  EXPECT_THAT(Batch(client_->Requests().at(0)), ElementsAre(1, 2, 3));
  EXPECT_TRUE(Lines(path_).empty());
}

TEST_F(SinkTest, QueueFileIsPrivate) {
  ::mode_t old = ::umask(0);
  // The umask is zero here, so the modes are those the code asks for. A usual umask of 022 would
  // turn a folder mode of 0777 into 0755 and hide the mistake.
  auto nested = dir_.path() / "new" / "folder" / "analytics_queue.jsonl";
  auto sink = Make(nested.string());
  sink->Enqueue(Event(1));
  EXPECT_EQ(ModeOf(nested), 0600u);
  EXPECT_EQ(ModeOf(nested.parent_path()), 0755u);

  // A rewrite through a left-over temporary file is private too.
  testsupport::WriteFile(nested.string() + ".tmp", "stale\n");
  ::chmod((nested.string() + ".tmp").c_str(), 0644);
  // This only appends to the queue file. The stale temporary file comes into play with the rewrite
  // after the upload in Stop.
  sink->Enqueue(Event(2));
  Start(*sink);
  sink->Stop(Context::Background());
  ::umask(old);
  EXPECT_TRUE(Lines(nested).empty());
  // The mode passed to open applies only to a new file, so simply reopening the left-over one
  // would carry its 0644 over to the queue through the rename.
  EXPECT_EQ(ModeOf(nested), 0600u);
  EXPECT_FALSE(std::filesystem::exists(nested.string() + ".tmp"));
}

TEST_F(SinkTest, WithoutAPathTheQueueIsInMemoryOnly) {
  auto sink = Make("");
  sink->Enqueue(Event(1));
  Start(*sink);
  sink->Stop(Context::Background());
  EXPECT_EQ(client_->Requests().size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(SinkTest, RefusesTextThatIsNotOneLineOfJSON) {
  auto sink = Make(path_.string());
  sink->Enqueue("");
  sink->Enqueue("not json");
  // Valid JSON, but its newline would split it into two lines of the queue file, neither of them
  // JSON, and the event would be lost on reload.
  sink->Enqueue("{\n\"n\": 1}");
  EXPECT_EQ(sink->QueueLen(), 0u);
  // Three texts are refused but only two warnings appear, so one refusal is silent.
  EXPECT_EQ(log_.WithMessage("analytics: event is not one line of JSON, ignored").size(), 2u);
}

TEST_F(SinkTest, TheCapDropsTheOldestAndTheFileCatchesUp) {
  auto sink = MakeWith(Events(1, 50'000));
  sink->Enqueue(Event(50'001));
  EXPECT_EQ(sink->QueueLen(), QuarnSink::kMaxQueued);
  auto dropped = Logged("analytics queue full, dropped oldest");
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0]["dropped"], 1);
  EXPECT_EQ(dropped[0]["cap"], 50'000);
  // Drops 2 to 999. The memory stays at 50,000 events while the file is only appended to and grows
  // to 50,999 lines.
  for (int n = 50'002; n <= 50'999; ++n) sink->Enqueue(Event(n));
  EXPECT_EQ(Lines(path_).size(), 50'999u);
  sink->Enqueue(Event(51'000));  // the 1000th drop rewrites the file
  auto lines = Lines(path_);
  EXPECT_EQ(lines.size(), 50'000u);
  // 1,000 drops removed events 1 to 1,000, so memory and file both start at 1,001 again.
  EXPECT_EQ(lines.front(), Event(1'001));
  EXPECT_EQ(lines.back(), Event(51'000));
}

TEST_F(SinkTest, AFlushThatThrowsKeepsTheEventsWithoutBackOff) {
  client_->SetDuring([](const Context&) { throw std::runtime_error("boom"); });
  auto sink = MakeWith(Events(1, 1));
  Start(*sink);
  Tick();
  client_->SetDuring(nullptr);
  Tick();
  auto panics = Logged("analytics flush panic recovered");
  ASSERT_EQ(panics.size(), 1u);
  EXPECT_EQ(panics[0]["panic"], "boom");
  // The client records a request before it runs the hook, so the upload that threw is counted too.
  EXPECT_EQ(client_->Requests().size(), 2u);
  EXPECT_EQ(sink->QueueLen(), 0u);
  sink->Stop(Context::Background());
}

TEST_F(SinkTest, ABatchRefusedTenTimesInARowIsDropped) {
  struct Case {
    std::string name;
    std::vector<Result<int>> answers;
    bool dropped;
  };
  auto times = [](int count, Result<int> answer) { return std::vector<Result<int>>(count, answer); };
  auto join = [](std::vector<Result<int>> a, const std::vector<Result<int>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Ten refusals in a row that concern the batch itself (400, 413, 422) drop it. A wrong key or
  // address, 408, 429, server errors and transport errors do not count, and the 500 between two
  // runs of nine starts the count afresh.
  const Case cases[] = {
      {"ten 400", times(10, 400), true},
      {"mixed client errors", join(times(9, 422), {413}), true},
      {"unknown write key", times(10, 401), false},
      {"forbidden", times(10, 403), false},
      {"no such endpoint", times(10, 404), false},
      {"nine 400", times(9, 400), false},
      {"408", times(10, 408), false},
      {"429", times(10, 429), false},
      {"503", times(10, 503), false},
      {"transport", times(10, Fail("timed out")), false},
      {"broken streak", join(join(times(9, 400), {500}), times(9, 400)), false},
  };
  for (const auto& c : cases) {
    auto client = std::make_shared<ScriptedClient>();
    client->Script(c.answers);
    // A request beyond the script would fail rather than be accepted, so it could not shrink the
    // queue unnoticed.
    client->SetFallback(Fail("stop here"));
    testsupport::CapturedLog log;
    auto path = dir_.path() / (c.name + ".jsonl");
    testsupport::WriteFile(path, Events(1, 150));
    auto sink = NewQuarnSink("https://ingest.test", "k", path.string(), NewHttpTransport(client), log.Logger(),
                             clock_);
    Start(*sink);
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      // Clears the wait so that every tick makes an attempt. The count of refusals must survive
      // this, or the tenth would never be reached.
      sink->ResetBackoff();
      Tick();
    }
    EXPECT_EQ(client->Requests().size(), c.answers.size()) << c.name;
    // Dropping takes the whole batch of 100, innocent events included, and leaves 50 of 150.
    EXPECT_EQ(sink->QueueLen(), c.dropped ? 50u : 150u) << c.name;
    EXPECT_EQ(Lines(path).size(), c.dropped ? 50u : 150u) << c.name;
    auto errors = log.WithMessage("analytics batch dropped after repeated rejection");
    ASSERT_EQ(errors.size(), c.dropped ? 1u : 0u) << c.name;
    if (c.dropped) {
      json record = json::parse(errors[0]);
      EXPECT_EQ(record["level"], "ERROR");
      EXPECT_EQ(record["count"], 100);
      EXPECT_EQ(record["attempts"], 10);
    }
    // The next batch goes on as usual.
    client->SetFallback(200);
    // Needed where the last answer was a failure: the trigger sends in spite of the back-off, with
    // no tick.
    sink->TriggerFlush();
    ASSERT_TRUE(client->WaitForRequests(c.answers.size() + 1)) << c.name;
    EXPECT_EQ(Batch(client->Requests().back()).front(), c.dropped ? 101 : 1) << c.name;
    // The cases share one clock. A loop still running would keep its timer armed there, and
    // WaitForLoop could return too early in the next case.
    sink->Stop(Context::Background());
  }
}

}  // namespace
}  // namespace qb::analytics
