/*
 * Checks the connection against loopback servers: a fake HTTP server that records handshakes,
 * frames, pings and close statuses, and a port that gives no answer. Tests on the fixture dial
 * through Open, act on one side and compare what the other side saw. The server works alongside
 * the test, so its records are read after waiting for the event in question, and sockets are named
 * by index, 0 being the first. Sleeps put a call in progress, and measured times show that a bound
 * held.
 */
#include "internal/wsx/conn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "internal/testsupport/testsupport.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/mute_port.h"
#include "tests/fakes/test_pki.h"

namespace qb::wsx {
namespace {

using namespace std::chrono_literals;

std::string SocketURL(const fakes::HttpFake& server, std::string_view path) {
  return "ws://127.0.0.1:" + std::to_string(server.Port()) + std::string(path);
}

// Each test gets its own server, started by the member initialiser, so socket 0 is the test's own
// connection.
class ConnTest : public ::testing::Test {
 protected:
  void SetUp() override { server_->OnWebSocket("/ws/"); }

  // Returns null after a failed dial, because ASSERT cannot leave a function that returns a value;
  // callers assert on the result. Waiting for the first socket lets them use index 0 at once.
  std::unique_ptr<Conn> Open(DialOptions options = {}) {
    auto conn = Conn::Dial(ctx_, SocketURL(*server_, "/ws/?a=1"), options);
    EXPECT_TRUE(conn) << conn.error().Message();
    EXPECT_TRUE(server_->WaitForSockets(1, 5s));
    return conn ? std::move(*conn) : nullptr;
  }

  Context ctx_ = Context::Background();
  std::unique_ptr<fakes::HttpFake> server_ = fakes::HttpFake::Start();
};

TEST_F(ConnTest, DialsWithOnlyTheGivenHeadersAndCarriesFramesBothWays) {
  auto conn = Open({.headers = {{"Authorization", "FartiZuihsy t"}, {"X-App-Version", "1.2.3"}}});
  ASSERT_TRUE(conn);
  const auto handshake = server_->Handshake(0);
  EXPECT_EQ(handshake.path, "/ws/");
  EXPECT_EQ(handshake.query, "a=1");
  std::set<std::string> names;
  // The names are compared as a whole set below, so an extra header such as User-Agent or an
  // extensions offer fails the test.
  for (const auto& [name, value] : handshake.headers) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"Host", "Upgrade", "Connection", "Sec-WebSocket-Key",
                                          "Sec-WebSocket-Version", "Authorization", "X-App-Version"}));
  EXPECT_EQ(handshake.Header("Authorization"), "FartiZuihsy t");

  // Writers on several tasks at once: every frame arrives whole.
  constexpr int kWriters = 8, kEach = 25;
  {
    // The threads join at the end of this scope, so all 200 writes (8 writers times 25) have
    // returned before the frames are counted.
    std::vector<std::jthread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        for (int i = 0; i < kEach; ++i) {
          EXPECT_TRUE(conn->Write(ctx_, std::string(1000, static_cast<char>('a' + w)) + std::to_string(i)));
        }
      });
    }
  }
  ASSERT_TRUE(server_->WaitForFrames(0, kWriters * kEach, 5s));
  for (const auto& frame : server_->Frames(0)) {
    // A whole frame is 1000 equal letters followed by a number, so the first other character sits
    // at index 1000. A frame mixed with another writer's letters would differ earlier.
    EXPECT_EQ(frame.find_first_not_of(frame.front()), 1000u) << "frames interleaved";
  }

  server_->Push(0, R"({"type":"job.new"})");
  auto read = conn->Read(ctx_);
  ASSERT_TRUE(read) << read.error().Message();
  EXPECT_EQ(*read, R"({"type":"job.new"})");
}

TEST_F(ConnTest, RefusedUpgradeAndUnreachablePortFailTheDial) {
  server_->OnWebSocket("/ws/", [](const fakes::RecordedRequest&) { return std::optional(fakes::Reply{.status = 401}); });
  auto refused = Conn::Dial(ctx_, SocketURL(*server_, "/ws/"), {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "handshake refused: status 401");

  auto closed_port = Conn::Dial(ctx_, "ws://127.0.0.1:1/ws/", {});
  ASSERT_FALSE(closed_port);
  // Only the stage prefix is compared, as the rest is the system's text.
  EXPECT_EQ(closed_port.error().Message().rfind("connect: ", 0), 0u) << closed_port.error().Message();

  // ParseTarget refuses the scheme before anything is connected.
  EXPECT_FALSE(Conn::Dial(ctx_, "http://127.0.0.1/ws/", {}));
}

// Over ws the first answer awaited is the upgrade, over wss the TLS handshake, so the silent port
// stops each dial at a different stage. The lower time limit shows that the bound ran out rather
// than the peer refusing.
TEST(ConnDialTest, EachStageThatGetsNoAnswerFailsAtItsBound) {
  auto mute = fakes::MutePort::Start();
  const std::string address = "127.0.0.1:" + std::to_string(mute->Port()) + "/ws/";
  const Context ctx = Context::Background();
  for (const auto& [scheme, stage] : {std::pair{"ws://", "handshake"}, std::pair{"wss://", "tls handshake"}}) {
    const auto started = std::chrono::steady_clock::now();
    auto dialed = Conn::Dial(ctx, scheme + address, {.timeouts = {.dial_stage = 200ms}});
    ASSERT_FALSE(dialed) << scheme;
    EXPECT_TRUE(Is(dialed.error(), ErrDialTimeout)) << dialed.error().Message();
    EXPECT_EQ(dialed.error().Message(), std::string(stage) + ": timed out");
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms) << scheme;
  }
}

TEST_F(ConnTest, KeepAlivePingsGoOutAtHalfTheIdleBoundAndHoldAnAnsweredQuietConnection) {
  constexpr auto kIdle = 600ms;
  const auto before_dial = std::chrono::steady_clock::now();
  auto conn = Open({.timeouts = {.idle = kIdle}});
  ASSERT_TRUE(conn);
  // Pongs are taken in by a pending read.
  std::atomic<bool> read_ended = false;
  std::jthread reader([&] {
    (void)conn->Read(ctx_);
    read_ended = true;
  });
  ASSERT_TRUE(server_->WaitForPings(0, 3, 10s));
  const auto pings = server_->Pings(0);
  // Each ping waits half the bound after what came last; the server stamps a
  // ping when it gets to it, which can only be later, so the gaps between
  // stamps jitter but their sum from the dial cannot fall short.
  EXPECT_GE(pings[0] - before_dial, kIdle / 2);
  // Half of 600 ms is 300 ms, so the third ping comes no sooner than 900 ms after the dial began,
  // beyond the idle bound.
  EXPECT_GE(pings[2] - before_dial, 3 * (kIdle / 2));
  EXPECT_FALSE(read_ended) << "three pings span more than the bound, yet the answered connection lives";
  // Ends the pending read, so that the reader thread can be joined when it goes out of scope.
  conn->Close(kCloseNormal, "done");
}

TEST_F(ConnTest, ASilentPeerEndsReadsAtTheIdleBound) {
  auto conn = Open({.timeouts = {.idle = 400ms}});
  ASSERT_TRUE(conn);
  server_->Silence(0);
  auto read = conn->Read(ctx_);
  ASSERT_FALSE(read);
  EXPECT_TRUE(Is(read.error(), ErrIdle)) << read.error().Message();
}

// The limit is inclusive: 32768 bytes are delivered and 32769 fail.
TEST_F(ConnTest, FrameOverTheLimitClosesWith1009) {
  auto conn = Open({.read_limit = 32768});
  ASSERT_TRUE(conn);
  server_->Push(0, std::string(32768, 'x'));
  auto at_limit = conn->Read(ctx_);
  ASSERT_TRUE(at_limit) << at_limit.error().Message();
  EXPECT_EQ(at_limit->size(), 32768u);

  server_->Push(0, std::string(32769, 'x'));
  auto over = conn->Read(ctx_);
  ASSERT_FALSE(over);
  EXPECT_TRUE(Is(over.error(), ErrMessageTooBig)) << over.error().Message();
  ASSERT_TRUE(server_->WaitForClosed(0, 5s));
  ASSERT_TRUE(server_->PeerClose(0));
  EXPECT_EQ(server_->PeerClose(0)->code, kCloseMessageTooBig);
}

TEST_F(ConnTest, CloseSendsStatusAndReasonAndEndsReadsAndWrites) {
  auto conn = Open();
  ASSERT_TRUE(conn);
  std::optional<Result<std::string>> blocked_read;
  std::jthread reader([&] { blocked_read = conn->Read(ctx_); });
  // Gives the reader time to be waiting in Read, so that Close has a pending read to end.
  std::this_thread::sleep_for(50ms);
  conn->Close(kCloseInvalidPayload, "failed to unmarshal JSON");
  // The reader thread writes blocked_read without a lock, so it is looked at only after the join.
  reader.join();
  ASSERT_TRUE(blocked_read && !*blocked_read);
  EXPECT_TRUE(Is(blocked_read->error(), ErrConnClosed)) << blocked_read->error().Message();
  ASSERT_TRUE(server_->WaitForClosed(0, 5s));
  ASSERT_TRUE(server_->PeerClose(0));
  EXPECT_EQ(server_->PeerClose(0)->code, kCloseInvalidPayload);
  EXPECT_EQ(server_->PeerClose(0)->reason, "failed to unmarshal JSON");

  auto late = conn->Write(ctx_, "late");
  ASSERT_FALSE(late);
  EXPECT_TRUE(Is(late.error(), ErrConnClosed));
  conn->Close(kCloseNormal, "again");  // harmless
}

TEST_F(ConnTest, ServerCloseNamesItsStatus) {
  auto conn = Open();
  ASSERT_TRUE(conn);
  server_->Close(0, 4001, "revoked");
  auto read = conn->Read(ctx_);
  ASSERT_FALSE(read);
  EXPECT_TRUE(Is(read.error(), ErrConnClosed));
  EXPECT_EQ(read.error().Message(), "connection closed: status 4001 revoked");
}

TEST_F(ConnTest, EndingContextReturnsABlockedReadAtOnce) {
  auto conn = Open();
  ASSERT_TRUE(conn);
  auto [ctx, cancel] = WithCancel(ctx_);
  std::jthread canceller([cancel = cancel] {
    std::this_thread::sleep_for(50ms);
    cancel();
  });
  const auto started = std::chrono::steady_clock::now();
  auto read = conn->Read(ctx);
  ASSERT_FALSE(read);
  EXPECT_TRUE(Is(read.error(), ErrCanceled)) << read.error().Message();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  // ctx_ is still live, so this failure comes from the connection that the ended child context
  // tore down, not from the context passed here.
  EXPECT_FALSE(conn->Write(ctx_, "after")) << "the connection was torn down";
}

TEST(ConnTlsTest, VerifiesTheServerAgainstTheTrustedAuthorities) {
  testsupport::TempDir dir;
  auto pki = fakes::MakeTestPki(dir.path().string());
  ASSERT_TRUE(pki) << pki.error().Message();
  auto server = fakes::HttpFake::Start(fakes::TlsFiles{pki->cert_file, pki->key_file});
  server->OnWebSocket("/ws/");
  const std::string url = "wss://127.0.0.1:" + std::to_string(server->Port()) + "/ws/";
  const Context ctx = Context::Background();

  // Without ca_file only the system store is consulted, which does not hold the test authority.
  // The second dial differs in that file alone.
  EXPECT_FALSE(Conn::Dial(ctx, url, {})) << "an unknown authority is refused";

  auto conn = Conn::Dial(ctx, url, {.ca_file = pki->ca_file});
  ASSERT_TRUE(conn) << conn.error().Message();
  ASSERT_TRUE(server->WaitForSockets(1, 5s));
  ASSERT_TRUE((*conn)->Write(ctx, "over tls"));
  ASSERT_TRUE(server->WaitForFrames(0, 1, 5s));
  EXPECT_EQ(server->Frames(0).front(), "over tls");
}

}  // namespace
}  // namespace qb::wsx
