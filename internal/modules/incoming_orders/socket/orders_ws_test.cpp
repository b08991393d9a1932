/*
 * Runs the orders WebSocket client against a fake server, a recording bus and a clock the tests
 * move by hand. The fixture runs the client on its own thread, and the tests follow it through
 * server frames, bus events, log lines and State(). Because that thread runs freely, a test waits
 * for an effect before it checks or advances anything. Covered are event mapping, close codes,
 * back-off, heartbeat, refused dials, path escaping and the idle timeout.
 */
#include "internal/modules/incoming_orders/socket/orders_ws.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/incoming_orders/model/topics.h"
#include "internal/modules/incoming_orders/testing/bus_recorder.h"
#include "internal/wsx/conn.h"

namespace qb::incoming_orders {
namespace {

using namespace std::chrono_literals;
using connect::testing::HeaderNames;
using testing::Recorded;
using testsupport::Eventually;

// Ends in 42, the store id the tests that call Pair() connect with.
constexpr const char* kSocketPath = "/ws/incoming-orders/42/";

std::vector<std::string> States(const std::vector<WSStatePayload>& events) {
  std::vector<std::string> states;
  for (const auto& event : events) states.push_back(event.State);
  return states;
}

// Each test gets its own bus, client and run context. The socket path accepts connections from the
// start; a test that wants refusals registers the path again with a handler.
class OrdersWSTest : public connect::testing::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    server_->OnWebSocket(kSocketPath);
  }
  void TearDown() override { Stop(); }

  // Takes client_ and auth_ as they are now, so a test that replaces client_ must do so before
  // this call.
  void Start(wsx::Timeouts timeouts = wsx::kPushChannelTimeouts) {
    ws_ = std::make_unique<ordersWSClient>(client_, auth_, bus_, log_.Logger(), "1.2.3", clock_, timeouts);
    run_ = std::jthread([this] { ws_->Run(run_ctx_); });
  }
  void Stop() {
    // Cancelling must come before the join: Run watches only its context, not the thread's stop
    // token, so joining first would wait forever. A test may call this itself, and the joinable
    // check lets TearDown call it again.
    cancel_();
    if (run_.joinable()) run_.join();
  }
  // Saves over the credentials already in auth_, with a token that expires an hour ahead on the
  // test clock.
  void SaveStore(std::string store) {
    ASSERT_TRUE(auth_->Save(ctx_, connect::AuthCredentials{.DeviceID = "dev-1",
                                                            .StoreID = std::move(store),
                                                            .AccessToken = "device-access",
                                                            .RefreshToken = "device-refresh",
                                                            .ExpiresAt = clock_->Now() + 1h,
                                                            .PairedAt = clock_->Now()}));
  }
  // `sockets` counts all connections so far, not the open ones, so the second connection of a test
  // is awaited with 2. The state is polled as well because the server sees the socket before the
  // client reports it.
  void WaitConnected(std::size_t sockets) {
    ASSERT_TRUE(server_->WaitForSockets(sockets, 5s));
    ASSERT_TRUE(Eventually([&] { return ws_->State() == kWSConnected; }));
  }
  std::vector<std::string> Disconnects() const { return log_.WithMessage("incoming orders websocket disconnected"); }
  // Waits for the back-off after attempt `attempt`, checks the wait the log
  // names and lets it pass on the clock; `before_wait_ends` runs just before.
  void ExpectBackoff(std::size_t attempt, const std::string& wait, clock::Duration duration,
                     const std::function<void()>& before_wait_ends = {}) {
    // Attempts count from 1 across the whole test, one log line each, so attempt 12 is the twelfth
    // disconnect.
    ASSERT_TRUE(Eventually([&] { return Disconnects().size() >= attempt; })) << "attempt " << attempt;
    // The quotes are part of the search: without the opening one, "2s" would also match "32s".
    EXPECT_NE(Disconnects()[attempt - 1].find(R"("reconnect_in":")" + wait + "\""), std::string::npos)
        << Disconnects()[attempt - 1];
    // The client must already be waiting on the clock. Advancing earlier would pass before its
    // wait began, and the redial would never come.
    ASSERT_TRUE(clock_->BlockUntil(ctx_, 1));
    if (before_wait_ends) before_wait_ends();
    clock_->Advance(duration);
  }

  std::shared_ptr<events::InMemoryBus> bus_ = testing::StartedBus();
  Recorded<WSStatePayload> states_{*bus_, kWSStateChanged};
  std::unique_ptr<ordersWSClient> ws_;
  // Members are initialised in the order declared, so the pair has to stand before the context and
  // the cancel function taken from it.
  std::pair<Context, CancelFunc> run_pair_ = WithCancel(Context::Background());
  Context run_ctx_ = run_pair_.first;
  CancelFunc cancel_ = run_pair_.second;
  std::jthread run_;
};

// One connection receives every kind of message, good and bad, and stays open throughout; only the
// cancel at the end closes it.
TEST_F(OrdersWSTest, PublishesEachPushOnItsTopicAndSaysGoodbyeWhenCancelled) {
  Recorded<OrderReceivedPayload> received(*bus_, kOrderReceived);
  Recorded<OrderExpiredPayload> expired(*bus_, kOrderExpired);
  Recorded<OrderActedOnPayload> acted(*bus_, kOrderActedOn);
  Recorded<OrderProgressPayload> progress(*bus_, kOrderProgress);
  Pair();
  Start();
  WaitConnected(1);
  const auto handshake = server_->Handshake(0);
  EXPECT_EQ(handshake.Header("Authorization"), "FartiZuihsy device-access");
  EXPECT_EQ(handshake.Header("X-App-Version"), "1.2.3");
  EXPECT_EQ(HeaderNames(handshake), (std::set<std::string>{"Authorization", "Connection", "Sec-WebSocket-Key",
                                                           "Sec-WebSocket-Version", "Upgrade", "X-App-Version"}));

  // Of these eight, three are "new_order": one readable, one without an entry and one whose entry
  // is a string. The "order_expired" has no entry_id, and "Order_Progress" differs from a known
  // type only in case.
  for (const char* push : {
           R"({"type":"pong"})",
           R"({"type":"new_order","entry":{"id":"e1","reference":"R-1","channel":"chowdeck","status":"pending_acceptance"}})",
           R"({"type":"new_order"})",
           R"({"type":"new_order","entry":"e2"})",
           R"({"type":"order_expired"})",
           R"({"type":"order_acted_on","entry_id":"e1","new_status":"accepted","acted_on_by":"Ama"})",
           R"({"type":"Order_Progress","entry_id":"e1"})",
           R"({"type":"order_progress","entry_id":"e1","order_status":"ready","acted_on_by":"Kofi"})",
       }) {
    server_->Push(0, push);
  }
  // The progress message is the last one pushed and a single loop handles them in order, so its
  // arrival means the others have been handled too.
  ASSERT_EQ(progress.WaitFor(1).size(), 1u);
  const auto orders = received.WaitFor(3);
  ASSERT_EQ(orders.size(), 3u);
  ASSERT_TRUE(orders[0].Entry);
  EXPECT_EQ(orders[0].Entry->ID, "e1");
  EXPECT_EQ(orders[0].Entry->Reference, "R-1");
  EXPECT_EQ(orders[0].Entry->Channel, "chowdeck");
  EXPECT_FALSE(orders[1].Entry) << "no entry: the module refreshes instead";
  EXPECT_FALSE(orders[2].Entry) << "an entry that does not read";
  EXPECT_EQ(log_.WithMessage("failed to parse new_order entry; falling back to a refresh").size(), 2u);
  // A large entry that does not read is logged as its start and its length.
  server_->Push(0, R"({"type":"new_order","entry":")" + std::string(100000, 'x') + R"("})");
  ASSERT_EQ(received.WaitFor(4).size(), 4u);
  const auto unread = log_.WithMessage("failed to parse new_order entry; falling back to a refresh");
  ASSERT_EQ(unread.size(), 3u);
  // The raw entry is the 100000 letters plus two quotes, hence 100002 bytes. The 64 bytes kept are
  // the opening quote and 63 letters.
  EXPECT_NE(unread[2].find(R"("raw":"\")" + std::string(63, 'x') + R"(","raw_bytes":100002)"), std::string::npos)
      << unread[2].substr(0, 300);
  EXPECT_LT(unread[2].size(), 1000u);
  ASSERT_EQ(expired.All().size(), 1u);
  // A missing entry_id does not stop the event; it arrives empty.
  EXPECT_EQ(expired.All()[0].EntryID, "");
  ASSERT_EQ(acted.All().size(), 1u);
  EXPECT_EQ(acted.All()[0].EntryID, "e1");
  EXPECT_EQ(acted.All()[0].NewStatus, "accepted");
  EXPECT_EQ(acted.All()[0].ActedOnBy, "Ama");
  EXPECT_EQ(progress.All()[0].EntryID, "e1");
  EXPECT_EQ(progress.All()[0].OrderStatus, "ready");
  EXPECT_EQ(progress.All()[0].ActedOnBy, "Kofi");
  const auto unknown = log_.WithMessage("unknown incoming orders ws message type");
  ASSERT_EQ(unknown.size(), 1u) << "types are matched exactly";
  EXPECT_NE(unknown[0].find("Order_Progress"), std::string::npos);
  // Eight pushes from the list and the large one make nine. The pong counts because readLoop logs
  // a message before handing it on.
  EXPECT_EQ(log_.WithMessage("incoming orders ws message").size(), 9u) << "pong is read and nothing more";

  Stop();
  ASSERT_TRUE(server_->WaitForClosed(0, 5s));
  ASSERT_TRUE(server_->PeerClose(0));
  EXPECT_EQ(server_->PeerClose(0)->code, wsx::kCloseNormal);
  EXPECT_EQ(server_->PeerClose(0)->reason, "shutdown");
  EXPECT_EQ(ws_->State(), kWSDisconnected);
  // Shows that the final "disconnected" is readable through State() but never published.
  EXPECT_EQ(States(states_.All()), (std::vector<std::string>{"connecting", "connected"}))
      << "no event once the run has ended";
  EXPECT_TRUE(Disconnects().empty());
}

// Two breaches in a row: text that is not JSON, then a message over the size limit. Each has its
// own close code, and the client comes back after both.
TEST_F(OrdersWSTest, ABreachOfTheProtocolClosesWithItsCodeAndRedials) {
  Pair();
  Start();
  WaitConnected(1);
  server_->Push(0, "not json");
  ASSERT_TRUE(server_->WaitForClosed(0, 5s));
  ASSERT_TRUE(server_->PeerClose(0));
  EXPECT_EQ(server_->PeerClose(0)->code, wsx::kCloseInvalidPayload);
  EXPECT_EQ(server_->PeerClose(0)->reason, "failed to unmarshal JSON");
  ASSERT_NO_FATAL_FAILURE(ExpectBackoff(1, "1s", 1s));
  EXPECT_NE(Disconnects()[0].find("read: parse error"), std::string::npos) << Disconnects()[0];

  WaitConnected(2);
  // One byte over the limit of 1048576. Spaces alone would not parse either, so the close code
  // shows that the size check came first.
  server_->Push(1, std::string(kMaxOrdersMessage + 1, ' '));
  ASSERT_TRUE(server_->WaitForClosed(1, 5s));
  ASSERT_TRUE(server_->PeerClose(1));
  EXPECT_EQ(server_->PeerClose(1)->code, wsx::kCloseMessageTooBig);
  // The second connection lasted no time on the test clock, so the wait doubles instead of
  // starting over.
  ASSERT_NO_FATAL_FAILURE(ExpectBackoff(2, "2s", 2s));
  WaitConnected(3);
  // Two full rounds of three states and a third connection make eight events.
  EXPECT_EQ(States(states_.WaitFor(8)),
            (std::vector<std::string>{"connecting", "connected", "disconnected", "connecting", "connected",
                                      "disconnected", "connecting", "connected"}));
}

// Follows the waits through eleven refused handshakes, then lets one connection succeed to check
// the ping interval and the return to a short wait.
TEST_F(OrdersWSTest, BacksOffDoublingToFiveMinutesAndPingsWhileConnected) {
  Pair();
  auto refuse = [](const fakes::RecordedRequest&) { return std::optional(fakes::Reply{.status = 401}); };
  server_->OnWebSocket(kSocketPath, refuse);
  Start();
  // Doubling 256s would give 512s, so the wait is capped at 300s. The cap appears twice to show
  // that it holds.
  const std::vector<std::pair<std::string, clock::Duration>> waits = {
      {"1s", 1s},     {"2s", 2s},     {"4s", 4s},     {"8s", 8s},     {"16s", 16s}, {"32s", 32s},
      {"64s", 64s},   {"128s", 128s}, {"256s", 256s}, {"300s", 300s}, {"300s", 300s}};
  // Stops one short of the end: the eleventh wait is checked separately below.
  for (std::size_t i = 0; i + 1 < waits.size(); ++i) {
    ASSERT_NO_FATAL_FAILURE(ExpectBackoff(i + 1, waits[i].first, waits[i].second));
  }
  // The server starts accepting while the client is still held in its wait, so the redial that
  // follows is sure to succeed.
  ASSERT_NO_FATAL_FAILURE(ExpectBackoff(waits.size(), waits.back().first, waits.back().second,
                                        [&] { server_->OnWebSocket(kSocketPath); }));
  EXPECT_NE(Disconnects()[0].find("dial: handshake refused: status 401"), std::string::npos) << Disconnects()[0];
  WaitConnected(1);
  // The ticker must exist before the clock moves, or the 29 and 30 second marks would be counted
  // from the wrong moment.
  ASSERT_TRUE(clock_->BlockUntil(ctx_, 1)) << "the heartbeat's ticker";
  clock_->Advance(29s);
  EXPECT_TRUE(server_->Frames(0).empty());
  clock_->Advance(1s);
  ASSERT_TRUE(server_->WaitForFrames(0, 1, 5s));
  EXPECT_EQ(server_->Frames(0), std::vector<std::string>{R"({"type":"ping"})"});
  // With the 30 seconds above, the connection has now lasted 61 seconds on the test clock, and the
  // next wait is back at 1s.
  clock_->Advance(31s);
  // Refusing again before the close makes the redial fail, which gives the second wait of 2s to
  // check.
  server_->OnWebSocket(kSocketPath, refuse);
  server_->Close(0, 1001, "going away");
  ASSERT_NO_FATAL_FAILURE(ExpectBackoff(12, "1s", 1s));
  ASSERT_NO_FATAL_FAILURE(ExpectBackoff(13, "2s", 2s));
}

// Calls connectAndRun directly, without a thread or back-off, to compare the exact error of each
// check made before dialling. The last part repeats one case through Run to see the same reason in
// the log.
TEST_F(OrdersWSTest, AttemptsThatCannotDialFailWithTheirReason) {
  struct Case {
    std::string name;
    std::optional<std::string> store;  // none: never paired
    std::string base;                  // the fake's when empty
    std::string error;
  };
  // The order matters: what SaveStore writes stays in auth_, so the case that was never paired has
  // to come first.
  const std::vector<Case> cases = {
      {"never paired", std::nullopt, "", "load credentials: device is not paired"},
      {"no store", "", "", "device not paired (no store_id)"},
      {"plain http elsewhere", "42", "http://192.0.2.10:8000", "dial: refusing an unencrypted connection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.store) SaveStore(*c.store);
    ordersWSClient ws(c.base.empty() ? client_ : NewClient(c.base), auth_, bus_, log_.Logger(), "1.2.3", clock_);
    const Error ended = ws.connectAndRun(ctx_);
    EXPECT_EQ(ended.Message(), c.error);
  }
  EXPECT_EQ(server_->Sockets(), 0u);

  // Credentials for store 42 remain from the last case, so the attempt gets as far as the
  // encryption check.
  client_ = NewClient("http://192.0.2.10:8000");
  Start();
  ASSERT_NO_FATAL_FAILURE(ExpectBackoff(1, "1s", 1s));
  EXPECT_NE(Disconnects()[0].find("dial: refusing an unencrypted connection"), std::string::npos);
}

// The slash and the space are the risky characters here: unescaped, the slash would split the
// store id into two segments.
TEST_F(OrdersWSTest, TheStoreGoesIntoThePathAsOneSegment) {
  SaveStore("4/2 x");
  server_->OnWebSocket("/ws/incoming-orders/4%2F2%20x/");
  Start();
  WaitConnected(1);
  EXPECT_EQ(server_->Handshake(0).path, "/ws/incoming-orders/4%2F2%20x/");
}

TEST_F(OrdersWSTest, ASilentConnectionEndsAtTheIdleTimeoutWhileAQuietLiveOneStays) {
  Pair();
  // A ping goes out after half of it in silence, and its answer must come
  // within the other half: room for a loaded machine.
  Start({.idle = 1s});
  ASSERT_NO_FATAL_FAILURE(WaitConnected(1));
  // Quiet for longer than the idle timeout, but the backend answers the keep-alive pings.
  ASSERT_TRUE(server_->WaitForPings(0, 3, 10s));
  EXPECT_EQ(ws_->State(), kWSConnected);
  EXPECT_TRUE(Disconnects().empty());

  // From here the pings go unanswered, so the connection ends as idle and the client redials after
  // the first back-off.
  server_->Silence(0);
  ASSERT_NO_FATAL_FAILURE(ExpectBackoff(1, "1s", 1s));
  EXPECT_NE(Disconnects()[0].find("read: connection idle"), std::string::npos) << Disconnects()[0];
  WaitConnected(2);
}

}  // namespace
}  // namespace qb::incoming_orders
