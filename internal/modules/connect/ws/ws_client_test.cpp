/*
 * Runs the real client against a fake backend and checks what each side saw: handshakes, frames,
 * close codes, state events and log records. The client runs on its own thread, so tests wait for
 * a socket, a frame or a log record before they judge, and they move the hand-driven clock only
 * when something is waiting on it. A second fixture puts a small bus behind the client, to show
 * that a full queue holds back the socket and loses no job.
 */
#include "internal/modules/connect/ws/ws_client.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "internal/events/in_memory_bus.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/connect/ws/ws_dispatch.h"
#include "internal/modules/print/cloud/cloud_job.h"
#include "internal/wsx/conn.h"
#include "tests/fakes/mute_port.h"

namespace qb::connect {
namespace {

using namespace std::chrono_literals;
using testing::ClientTest;
using testing::HeaderNames;
using testsupport::Eventually;

constexpr const char* kSocketPath = "/ws/brenk/dev-1/";

// Neither pairs nor starts the client, so each test decides what is in place before the first
// dial. The client's read loop fills received_ while the test reads it, hence the mutex.
class WSClientTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    server_->OnWebSocket(kSocketPath);
    MakeClient(server_->BaseUrl());
  }
  // Replaces the client; before StartRun.
  void MakeClient(const std::string& base_url, wsx::Timeouts timeouts = wsx::kPushChannelTimeouts) {
    ws_ = std::make_unique<WSClient>(base_url, auth_, bus_, log_.Logger(), "1.2.3", clock_, timeouts);
    ws_->SetMessageHandler([this](const Context&, const WSMessage& message) {
      // Thrown before anything is recorded, so "explode" itself never appears in received_.
      if (message.Type == "explode") throw std::runtime_error("bad push");
      std::lock_guard lock(mu_);
      received_.push_back(message.Type);
    });
  }
  void TearDown() override { Stop(); }

  void StartRun() {
    run_ = std::jthread([this] { ws_->Run(run_ctx_); });
  }
  // May run twice, once in a test and again in TearDown: after the first join the thread is no
  // longer joinable.
  void Stop() {
    cancel_();
    if (run_.joinable()) run_.join();
  }
  std::vector<std::string> Received() {
    std::lock_guard lock(mu_);
    return received_;
  }
  // Log records of failed attempts.
  std::size_t Disconnects() const { return log_.WithMessage("websocket disconnected").size(); }
  // Waits for the back-off sleep, checks its length in the log and ends it.
  // `before_wait_ends` runs just before.
  void ExpectBackoff(std::size_t attempt, const std::string& wait, clock::Duration duration,
                     const std::function<void()>& before_wait_ends = {}) {
    // Attempts count from one and records from zero, so attempt 1 is checked against record 0.
    ASSERT_TRUE(Eventually([&] { return Disconnects() >= attempt; })) << "attempt " << attempt;
    EXPECT_NE(log_.WithMessage("websocket disconnected")[attempt - 1].find(R"("reconnect_in":")" + wait + "\""),
              std::string::npos)
        << log_.WithMessage("websocket disconnected")[attempt - 1];
    // The record is logged before the sleep begins. Moving the clock on the record alone could
    // come too early and leave the sleep its full length, so the sleeper is awaited first.
    ASSERT_TRUE(clock_->BlockUntil(ctx_, 1));
    if (before_wait_ends) before_wait_ends();
    clock_->Advance(duration);
  }

  std::shared_ptr<events::testing::RecordingBus> bus_ = std::make_shared<events::testing::RecordingBus>();
  std::unique_ptr<WSClient> ws_;
  std::pair<Context, CancelFunc> run_pair_ = WithCancel(Context::Background());
  Context run_ctx_ = run_pair_.first;
  CancelFunc cancel_ = run_pair_.second;
  std::jthread run_;
  // This and received_ are destroyed before run_, so TearDown has to join the thread; leaving that
  // to the jthread's destructor would be too late.
  std::mutex mu_;
  std::vector<std::string> received_;
};

TEST_F(WSClientTest, ConnectsWithItsHeadersCarriesFramesAndEndsDisconnected) {
  Pair();
  ws_->SetDiagnosticsFunc([](const Context&) { return Diagnostics{.UptimeSeconds = 7}; });
  EXPECT_FALSE(ws_->SendJobStatus(ctx_, "j", "printed", "", 1)) << "nothing to send on yet";
  StartRun();
  EXPECT_EQ(bus_->WaitFor<std::string>("connect.connection.changed", 2),
            (std::vector<std::string>{"connecting", "connected"}));
  EXPECT_EQ(ws_->State(), kStateConnected);
  // The server may count the socket only after the client is through.
  ASSERT_TRUE(server_->WaitForSockets(1, 5s));
  const auto handshake = server_->Handshake(0);
  EXPECT_EQ(handshake.path, kSocketPath);
  EXPECT_EQ(handshake.Header("Authorization"), "FartiZuihsy device-access");
  EXPECT_EQ(handshake.Header("X-App-Version"), "1.2.3");
  // The whole set is compared, so a header added to the handshake fails here until it is listed.
  EXPECT_EQ(HeaderNames(handshake), (std::set<std::string>{"Authorization", "Connection", "Sec-WebSocket-Key",
                                                           "Sec-WebSocket-Version", "Upgrade", "X-App-Version"}));

  server_->Push(0, R"({"type":"job.new","job":{"id":"1"}})");
  server_->Push(0, R"({"type":"voids.changed"})");
  ASSERT_TRUE(Eventually([&] { return Received().size() == 2; }));
  EXPECT_EQ(Received(), (std::vector<std::string>{"job.new", "voids.changed"}));

  ASSERT_TRUE(ws_->SendJobAck(ctx_, "1"));
  ASSERT_TRUE(ws_->SendJobStatus(ctx_, "1", "failed", "", 3));
  ASSERT_TRUE(ws_->SendFailoverResult(ctx_, "2", "dismissed", "no paper"));
  ASSERT_TRUE(clock_->BlockUntil(ctx_, 1)) << "the heartbeat's ticker";
  // The three reports were written before the clock moves, so the heartbeat is the fourth frame.
  // The 30 seconds bring exactly one.
  clock_->Advance(30s);
  ASSERT_TRUE(server_->WaitForFrames(0, 4, 5s));
  EXPECT_EQ(server_->Frames(0), (std::vector<std::string>{
                                    R"({"type":"job.ack","job_id":"1"})",
                                    R"({"type":"job.status","job_id":"1","status":"failed","error":"","attempts":3})",
                                    R"({"type":"job.failover_result","job_id":"2","action":"dismissed","error":"no paper"})",
                                    R"({"type":"heartbeat","diagnostics":{"uptime_seconds":7,"peripherals":[]}})"}));

  Stop();
  EXPECT_EQ(ws_->State(), kStateDisconnected);
  EXPECT_EQ(bus_->Of<std::string>("connect.connection.changed").back(), "disconnected");
  // Ending the run clears the connection, so a send fails just as it did before the first dial.
  auto after = ws_->SendJobStatus(ctx_, "1", "printed", "", 1);
  ASSERT_FALSE(after);
  EXPECT_TRUE(Is(after.error(), ErrNotConnected));
  ASSERT_TRUE(server_->WaitForClosed(0, 5s));
  ASSERT_TRUE(server_->PeerClose(0));
  // The backend gets a proper close frame even though the run was cancelled, because the read loop
  // does not give up on the cancelled context.
  EXPECT_EQ(server_->PeerClose(0)->code, wsx::kCloseNormal);
  EXPECT_EQ(server_->PeerClose(0)->reason, "shutdown");
}

TEST_F(WSClientTest, BacksOffDoublingAndStartsOverAfterALongConnection) {
  Pair();
  // Answering the upgrade with a reply refuses it, so each dial fails with 401 until the path is
  // registered anew.
  server_->OnWebSocket(kSocketPath, [](const fakes::RecordedRequest&) { return std::optional(fakes::Reply{.status = 401}); });
  StartRun();
  ExpectBackoff(1, "1s", 1s);
  EXPECT_NE(log_.WithMessage("websocket disconnected")[0].find("dial: handshake refused: status 401"), std::string::npos);
  ExpectBackoff(2, "2s", 2s);
  ExpectBackoff(3, "4s", 4s);
  ExpectBackoff(4, "8s", 8s);
  // The path is opened while the client still sleeps, so the sixth dial is the first to succeed.
  ExpectBackoff(5, "16s", 16s, [&] { server_->OnWebSocket(kSocketPath); });
  ASSERT_TRUE(server_->WaitForSockets(1, 5s));
  ASSERT_TRUE(Eventually([&] { return ws_->State() == kStateConnected; }));
  ASSERT_TRUE(clock_->BlockUntil(ctx_, 1)) << "the heartbeat's ticker";
  clock_->Advance(10min);  // the connection lives on
  // Its heartbeat lands first: the fake backend's close may not cross an
  // incoming frame.
  ASSERT_TRUE(server_->WaitForFrames(0, 1, 5s));
  server_->Close(0, 1001, "going away");
  // The ten minutes counted as a long connection, so the wait starts over at one second and does
  // not grow past the 16 before it.
  ExpectBackoff(6, "1s", 1s);
  EXPECT_TRUE(server_->WaitForSockets(2, 5s));
  EXPECT_EQ(bus_->Of<std::string>("connect.connection.changed")[0], "connecting");
}

TEST_F(WSClientTest, ProtocolBreachesEndTheConnectionButAThrowingHandlerDoesNot) {
  Pair();
  StartRun();
  ASSERT_TRUE(server_->WaitForSockets(1, 5s));
  ASSERT_TRUE(Eventually([&] { return ws_->State() == kStateConnected; }));
  // 32769 bytes, one over the limit. The close code below shows that the size ended the link; a
  // decoding failure would give the invalid payload code.
  server_->Push(0, std::string(kMaxIncomingFrame + 1, ' '));
  ASSERT_TRUE(server_->WaitForClosed(0, 5s));
  ASSERT_TRUE(server_->PeerClose(0));
  EXPECT_EQ(server_->PeerClose(0)->code, wsx::kCloseMessageTooBig);
  ExpectBackoff(1, "1s", 1s);

  // Socket 0 is used up, so the loop begins at 1. The second text is valid JSON, but its revision
  // is a string, and it is refused in the same way as no JSON at all.
  for (std::size_t socket = 1; const char* bad : {"not json", R"({"type":"pay_session.updated","revision":"1"})"}) {
    ASSERT_TRUE(server_->WaitForSockets(socket + 1, 5s)) << bad;
    server_->Push(socket, bad);
    ASSERT_TRUE(server_->WaitForClosed(socket, 5s)) << bad;
    ASSERT_TRUE(server_->PeerClose(socket));
    EXPECT_EQ(server_->PeerClose(socket)->code, wsx::kCloseInvalidPayload) << bad;
    EXPECT_EQ(server_->PeerClose(socket)->reason, "failed to unmarshal JSON") << bad;
    // Raised before the back-off check because disconnects run one ahead of socket indexes: socket
    // 1 ends as attempt 2 with a wait of 2s, socket 2 as attempt 3 with 4s. Such short connections
    // do not reset the doubling.
    ++socket;
    ExpectBackoff(socket, socket == 2 ? "2s" : "4s", socket == 2 ? 2s : 4s);
  }

  ASSERT_TRUE(server_->WaitForSockets(4, 5s));
  server_->Push(3, R"({"type":"explode"})");
  // Sent on the same socket as the throwing message. Its arrival shows that the read loop went on
  // and the handler is still called.
  server_->Push(3, R"({"type":"after"})");
  ASSERT_TRUE(Eventually([&] { return !Received().empty(); }));
  EXPECT_EQ(Received(), (std::vector<std::string>{"after"}));
  EXPECT_TRUE(log_.Has("panic in ws message handler"));
  EXPECT_EQ(Disconnects(), 3u) << "the link stays up";
}

TEST_F(WSClientTest, AnUnansweredDialFailsAtItsBoundAndIsRetriedWithBackoff) {
  Pair();
  auto mute = fakes::MutePort::Start();
  // The 200 ms run in real time: the clock is not moved before the first failure has been logged.
  MakeClient("http://127.0.0.1:" + std::to_string(mute->Port()), {.dial_stage = 200ms});
  StartRun();
  // A failed ASSERT inside the helper only leaves the helper; this macro makes it end the test.
  ASSERT_NO_FATAL_FAILURE(ExpectBackoff(1, "1s", 1s));
  EXPECT_NE(log_.WithMessage("websocket disconnected")[0].find("dial: handshake: timed out"), std::string::npos)
      << log_.WithMessage("websocket disconnected")[0];
  // Read while the back-off sleeps: once it ends the next dial may begin.
  ASSERT_NO_FATAL_FAILURE(ExpectBackoff(2, "2s", 2s, [&] { EXPECT_EQ(ws_->State(), kStateDisconnected); }));
}

TEST_F(WSClientTest, ASilentConnectionEndsAtTheIdleBoundAndIsRedialledWhileAQuietLiveOneStays) {
  Pair();
  MakeClient(server_->BaseUrl(), {.idle = 400ms});
  StartRun();
  ASSERT_TRUE(server_->WaitForSockets(1, 5s));
  // A second is more than twice the idle bound of 400 ms, so the link would be gone by now if
  // nothing had arrived.
  std::this_thread::sleep_for(1s);  // quiet, but the backend answers the keep-alive pings
  EXPECT_EQ(ws_->State(), kStateConnected);
  EXPECT_EQ(Disconnects(), 0u);

  // From here on nothing arrives any more, so the same bound now ends the connection.
  server_->Silence(0);
  ASSERT_NO_FATAL_FAILURE(ExpectBackoff(1, "1s", 1s));
  EXPECT_NE(log_.WithMessage("websocket disconnected")[0].find("read: connection idle"), std::string::npos)
      << log_.WithMessage("websocket disconnected")[0];
  EXPECT_TRUE(server_->WaitForSockets(2, 5s));
}

TEST_F(WSClientTest, UnpairedAttemptsFailWithoutDialling) {
  int refreshes = 0;
  // The device is not paired, so the renewal fails first and is only logged; loading the
  // credentials then ends the attempt before any dial.
  ws_->SetRefreshToken([&](const Context&) {
    ++refreshes;
    return Status(Fail("device is not paired"));
  });
  StartRun();
  // The count stays at one because the clock is not moved and the back-off sleep does not end.
  // That also holds refreshes at one.
  ASSERT_TRUE(Eventually([&] { return Disconnects() == 1; }));
  EXPECT_NE(log_.WithMessage("websocket disconnected")[0].find("load credentials: device is not paired"),
            std::string::npos);
  EXPECT_EQ(refreshes, 1) << "no credentials in memory count as expiring";
  EXPECT_TRUE(log_.Has("ws: token refresh failed before dial, proceeding with current token"));
  EXPECT_TRUE(server_->Requests().empty());
}

// Pushed jobs go through the real dispatch onto a bus with one worker and room
// for 100 events, whose job handler the test holds: the backend outpaces the
// till by far. The handler acknowledges what it kept, as the till's does.
class PushedJobsTest : public WSClientTest {
 protected:
  static constexpr std::size_t kRoom = 100;

  // The job handler subscribes before the bus starts, and the dispatch replaces the base fixture's
  // message handler before the run, since a connection copies its handler when it opens.
  void SetUp() override {
    WSClientTest::SetUp();
    jobBus_->Subscribe(std::string(kJobReceived.Name), [this](const Context&, const events::Event& event) {
      std::unique_lock lock(jobs_mu_);
      // Blocks the only worker until Release, so the queue behind it fills up. The wait gives up
      // the mutex meanwhile, and Kept stays callable.
      released_.wait(lock, [&] { return !holding_; });
      // Kept first and acknowledged second, as the acknowledgement lets the backend forget the
      // job. Its result is ignored, because a job may be kept after the link has stopped.
      kept_.push_back(event.As<print::CloudJob>()->ID);
      (void)ws_->SendJobAck(Context::Background(), kept_.back());
      return Ok();
    });
    ASSERT_TRUE(jobBus_->Start());
    ws_->SetMessageHandler([this](const Context& conn_ctx, const WSMessage& message) {
      dispatch_.Handle(conn_ctx, message);
    });
    Pair();
    StartRun();
    ASSERT_TRUE(server_->WaitForSockets(1, 5s));
    ASSERT_TRUE(Eventually([&] { return ws_->State() == kStateConnected; }));
  }
  // Released first, so that the worker is not left waiting in the held handler while the bus is
  // stopped. The run ends before the bus, so nothing publishes to a stopped one.
  void TearDown() override {
    Release();
    WSClientTest::TearDown();
    jobBus_->Stop();
  }

  // The flag changes under the mutex the waiting handler checks it with, so the wake-up cannot
  // slip between its check and its sleep.
  void Release() {
    {
      std::lock_guard lock(jobs_mu_);
      holding_ = false;
    }
    released_.notify_all();
  }
  std::vector<std::string> Kept() {
    std::lock_guard lock(jobs_mu_);
    return kept_;
  }
  // Jobs the bus has taken from the dispatch.
  std::size_t Taken() const { return log_.WithMessage("cloud print job received").size(); }
  static std::string Ack(std::string_view id) { return R"({"type":"job.ack","job_id":")" + std::string(id) + R"("})"; }
  static std::string Job(std::string_view id) { return R"({"id":")" + std::string(id) + R"(","kind":"customer_receipt"})"; }

  // Separate from bus_, which the client still uses for its state changes and which records
  // without limit on room.
  std::shared_ptr<events::InMemoryBus> jobBus_ = events::NewInMemoryBus(1, kRoom, logging::Discard());
  MessageDispatch dispatch_{jobBus_, log_.Logger(), {}};
  std::mutex jobs_mu_;
  std::condition_variable released_;
  bool holding_ = true;
  std::vector<std::string> kept_;
};

TEST_F(PushedJobsTest, EveryPushedJobIsKeptAndAcknowledgedOnceItIsTaken) {
  std::vector<std::string> ids, acks;
  for (int i = 0; i < 300; ++i) {
    ids.push_back("n" + std::to_string(i));
    server_->Push(0, R"({"type":"job.new","job":)" + Job(ids.back()) + "}");
  }
  for (int frame = 0; frame < 2; ++frame) {
    std::string jobs;
    for (int i = 0; i < 75; ++i) {
      // The two frames hold p0 to p74 and p75 to p149, which with the 300 single jobs makes 450.
      ids.push_back("p" + std::to_string(frame * 75 + i));
      jobs += (i ? "," : "") + Job(ids.back());
    }
    server_->Push(0, R"({"type":"jobs.pending","jobs":[)" + jobs + "]}");
  }
  for (const std::string& id : ids) acks.push_back(Ack(id));

  // One job in the held handler and a full queue are taken; the rest wait.
  ASSERT_TRUE(Eventually([&] { return Taken() == kRoom + 1; }));
  Release();
  ASSERT_TRUE(server_->WaitForFrames(0, ids.size(), 20s));
  ASSERT_TRUE(Eventually([&] { return Kept().size() >= ids.size(); }, 20s));
  // Lists, not sets: one read loop and one worker keep the order of sending across both kinds of
  // message.
  EXPECT_EQ(Kept(), ids);
  EXPECT_EQ(server_->Frames(0), acks) << "each once, in order";
  EXPECT_FALSE(log_.Has("publish failed"));
}

TEST_F(PushedJobsTest, AJobStillWaitingWhenTheLinkStopsIsNotAcknowledged) {
  // Sends 102 jobs, n0 to n101. The held handler has n0, the queue takes n1 to n100, and n101
  // finds no room.
  for (int i = 0; i <= static_cast<int>(kRoom) + 1; ++i) {
    server_->Push(0, R"({"type":"job.new","job":)" + Job("n" + std::to_string(i)) + "}");
  }
  ASSERT_TRUE(Eventually([&] { return Taken() == kRoom + 1; }));
  // Must come before Release. The other way round the queue would drain, and n101 would be taken
  // and acknowledged like the rest.
  Stop();  // ends the connection while the last job waits for room
  Release();
  // The worker still empties the queue after the link is gone, so 101 jobs are kept although none
  // can be acknowledged.
  ASSERT_TRUE(Eventually([&] { return Kept().size() >= kRoom + 1; }));
  EXPECT_EQ(Kept().size(), kRoom + 1);
  EXPECT_TRUE(server_->Frames(0).empty()) << "kept after the link stopped: the backend sends them again";
  EXPECT_EQ(Kept().back(), "n100");
  ASSERT_TRUE(log_.Has("cloud print job not taken"));
  // The refused job is named in the log, which is the till's only trace of it in this test.
  EXPECT_NE(log_.WithMessage("cloud print job not taken").front().find(R"("job_id":"n101")"), std::string::npos);
}

}  // namespace
}  // namespace qb::connect
