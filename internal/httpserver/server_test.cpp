/*
 * Runs a real server on a loopback port and checks what a client sees: answers, closed
 * connections, streams and the order of a shutdown. Each test starts its server through the
 * fixture, then talks to it with raw sockets where exact bytes or the closing matter, or with the
 * HTTP client where a whole answer is enough. The server's limits run on a fake clock that the
 * test moves by hand, while waits for the server's threads are bounded in real time. Before moving
 * the clock a test must therefore know that the server has taken its bytes or armed its timer, by
 * a timer count, a latch, or a request answered on another connection.
 */
#include "internal/httpserver/server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <latch>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "internal/clock/fake_clock.h"
#include "internal/httpserver/testing/raw_conn.h"
#include "internal/httpx/client.h"
#include "internal/testsupport/testsupport.h"
#include "internal/wsx/conn.h"

namespace qb::httpserver {
namespace {

using namespace std::chrono_literals;
using testing::RawConn;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Holds what one test needs around its server. Members are destroyed in reverse order, so the
// server goes first and the client, the log and the clock it was given follow.
class ServerTest : public ::testing::Test {
 protected:
  // Must run before Url or Get, which read server_. Options left out keep their defaults, so the
  // port is 0 and the system picks a free one. A second call in the same test replaces the earlier
  // server.
  void Listen(Handler handler, ServerOptions options = {}) {
    auto server = Server::Listen(options, std::move(handler), clock_, log_.Logger());
    ASSERT_TRUE(server) << server.error().Message();
    server_ = std::move(*server);
  }

  std::string Url(std::string_view path) const { return "http://" + server_->Addr() + std::string(path); }

  // Blocks the calling thread until the answer is in, so a test that has to act in the meantime
  // runs it in std::async. The client is not given the fake clock: moving that clock by 60 s does
  // not use up these 10 s.
  Result<httpx::Response> Get(std::string_view path) {
    return client_->Do(Context::Background(), {.url = Url(path), .timeout = 10s});
  }

  // Waits until the clock has `count` timers (or sleepers).
  void TimersArmed(std::size_t count) {
    // Call this before Advance, since a timer armed after the move counts from the moved time: a
    // 45 s limit armed after Advance(44s) would end at 89 s. The 10 s bound makes a timer that is
    // not armed fail the test instead of hanging it.
    auto [ctx, cancel] = WithTimeout(Context::Background(), 10s);
    ASSERT_TRUE(clock_.BlockUntil(ctx, count));
  }

  // Declared ahead of server_ so that it is destroyed after it; the server requires its clock to
  // outlive it.
  clock::FakeClock clock_;
  testsupport::CapturedLog log_;
  std::shared_ptr<httpx::Client> client_ = httpx::NewClient();
  std::unique_ptr<Server> server_;
};

TEST_F(ServerTest, ServesOnAnEphemeralLoopbackPortAndKeepsConnectionsAlive) {
  // Atomic because handlers run on the server's worker threads while the test body reads the
  // count.
  std::atomic<int> served = 0;
  Listen([&](Request& request, ResponseWriter& writer) {
    ++served;
    writer.SetHeader("X-Path", request.path);
    writer.Write(200, request.method + " " + request.query + " " + request.body);
  });
  EXPECT_NE(server_->Port(), 0);
  EXPECT_THAT(server_->Addr(), StartsWith("127.0.0.1:"));

  RawConn conn(server_->Port());
  ASSERT_TRUE(conn.Connected());
  ASSERT_TRUE(conn.Send("POST /a?x=1 HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2\r\n\r\nhi"));
  // The connection stays open after the answer, so Receive can end only by the quiet time. 500 ms
  // replaces the default 5 s to keep that wait short.
  EXPECT_THAT(conn.Receive(500ms), AllOf(StartsWith("HTTP/1.1 200 OK"), HasSubstr("X-Path: /a"),
                                          HasSubstr("POST x=1 hi")));
  // Sent on the same socket, so an answer here shows that the first one left the connection open.
  ASSERT_TRUE(conn.Send("GET /b HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  EXPECT_THAT(conn.Receive(500ms), HasSubstr("X-Path: /b"));
  EXPECT_EQ(served, 2);
}

// An answer larger than the socket takes at once goes out whole, in order,
// and the next request is served after it.
TEST_F(ServerTest, AnAnswerLargerThanTheSocketTakesArrivesWholeAndTheNextRequestIsServed) {
  // 16 MiB of 'x' with a letter at every 4096th byte: offset 0 gets 'a', 4096 gets 'b', and after
  // 26 blocks the letters start over. Neighbouring blocks thus differ, and a swapped or repeated
  // one shows in the comparison.
  std::string big(16 << 20, 'x');
  for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + (i / 4096) % 26);
  Listen([&](Request& request, ResponseWriter& writer) { writer.Write(200, request.path == "/big" ? big : "small"); });
  auto first = Get("/big");
  ASSERT_TRUE(first) << first.error().Message();
  EXPECT_EQ(first->body.size(), big.size());
  // Compared as a bool, so a mismatch does not print two 16 MiB strings.
  EXPECT_TRUE(first->body == big);
  auto second = Get("/next");
  ASSERT_TRUE(second) << second.error().Message();
  EXPECT_EQ(second->body, "small");
}

TEST_F(ServerTest, AnExceptionInAHandlerIsLoggedAndAnswered500) {
  Listen([](Request&, ResponseWriter&) { throw std::runtime_error("boom"); });
  auto response = Get("/x");
  ASSERT_TRUE(response) << response.error().Message();
  EXPECT_EQ(response->status, 500);
  // Read as soon as the answer is in, so the server has to log the exception before it sends the
  // 500.
  ASSERT_EQ(log_.WithMessage("http handler panic").size(), 1u);
  EXPECT_THAT(log_.WithMessage("http handler panic")[0], HasSubstr("boom"));
}

TEST_F(ServerTest, AHandlerHeldPastTheLimitIsAnswered504AndOneThatWroteKeepsItsAnswer) {
  // Counts both handlers in before the clock moves. The handler for "/wrote" writes before it
  // counts down, so its answer is given at 0 s, well inside the limit.
  std::latch started(2);
  Listen([&](Request& request, ResponseWriter& writer) {
    if (request.path == "/wrote") writer.Write(200, "in time");
    started.count_down();
    // Holds the worker until the request's context ends, so both handlers return only once the
    // limit has passed. What they wrote before then decides between 504 and their own answer.
    request.ctx.Wait();
  }, {.requestLimit = 60s});
  auto late = std::async(std::launch::async, [&] { return Get("/late"); });
  auto wrote = std::async(std::launch::async, [&] { return Get("/wrote"); });
  started.wait();
  clock_.Advance(59s);
  // At 59 s the limit of 60 s has not come, so no answer may be there yet. A wait of 0 s only
  // looks and does not block.
  EXPECT_EQ(late.wait_for(0s), std::future_status::timeout);
  clock_.Advance(1s);
  // The read limit that came due on the way arms the request limit again
  // from the server's thread, which may do so only after the last move: a
  // timer already due runs at the next one.
  EXPECT_TRUE(testsupport::Eventually([&] {
    clock_.Advance(0s);
    return late.wait_for(10ms) == std::future_status::ready;
  }));
  auto late_answer = late.get();
  ASSERT_TRUE(late_answer) << late_answer.error().Message();
  EXPECT_EQ(late_answer->status, 504);
  auto wrote_answer = wrote.get();
  ASSERT_TRUE(wrote_answer) << wrote_answer.error().Message();
  EXPECT_EQ(wrote_answer->status, 200);
  EXPECT_EQ(wrote_answer->body, "in time");
}

// Follows a deferred writer to its three ends: written later, the client gets that answer (201);
// dropped unwritten while the request's context still runs, 500; dropped after the context has
// ended, 504.
TEST_F(ServerTest, ADeferredAnswerFreesTheWorkerAndComesLaterOrIsAnswered500Or504WhenDropped) {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<ResponseWriter>> deferred;  // guarded by mu
  // Kept so that the test can see a request's context end after its handler has returned.
  std::map<std::string, Context> contexts;                          // guarded by mu
  std::vector<clock::SteadyTime> arrivals;                          // guarded by mu
  const clock::SteadyTime start = clock_.SteadyNow();
  Listen(
      [&](Request& request, ResponseWriter& writer) {
        std::lock_guard lock(mu);
        arrivals.push_back(request.arrived);
        if (request.path == "/now") return writer.Write(200, "now");
        std::shared_ptr<ResponseWriter> answer = writer.Defer();
        EXPECT_FALSE(writer.Defer()) << "a second deferral";
        // The map now holds the only lasting reference to the writer, as held() hands out
        // short-lived copies. Erasing the entry is therefore what drops the answer.
        deferred[request.path] = std::move(answer);
        contexts.insert_or_assign(request.path, request.ctx);
      },
      {.requestLimit = 60s, .workers = 1});
  // Null until the handler has stored the writer, which lets callers poll it. It returns a copy so
  // that the lock is not held while the writer is used.
  auto held = [&](const std::string& path) {
    std::lock_guard lock(mu);
    return deferred.contains(path) ? deferred.at(path) : nullptr;
  };
  auto later = std::async(std::launch::async, [&] { return Get("/later"); });
  auto dropped = std::async(std::launch::async, [&] { return Get("/dropped"); });
  ASSERT_TRUE(testsupport::Eventually([&] { return held("/later") && held("/dropped"); }));
  // With workers = 1 this can be answered only if the two handlers that deferred have given the
  // worker back.
  auto now = Get("/now");
  ASSERT_TRUE(now) << now.error().Message();
  EXPECT_EQ(now->body, "now") << "served by the one worker while two answers wait";

  held("/later")->Write(201, "later");
  auto later_answer = later.get();
  ASSERT_TRUE(later_answer) << later_answer.error().Message();
  EXPECT_EQ(later_answer->status, 201);
  EXPECT_EQ(later_answer->body, "later");
  {
    std::lock_guard lock(mu);
    deferred.erase("/dropped");
  }
  auto dropped_answer = dropped.get();
  ASSERT_TRUE(dropped_answer) << dropped_answer.error().Message();
  EXPECT_EQ(dropped_answer->status, 500);

  auto expired = std::async(std::launch::async, [&] { return Get("/expired"); });
  ASSERT_TRUE(testsupport::Eventually([&] { return held("/expired") != nullptr; }));
  // A copy taken under the lock, so the polling below can ask it without holding mu.
  const Context limited = [&] {
    std::lock_guard lock(mu);
    return contexts.at("/expired");
  }();
  clock_.Advance(60s);
  // The writer must not be dropped before the context has ended, or the answer would be 500
  // instead of 504. Advance(0s) moves no time but runs a timer that was armed already due.
  ASSERT_TRUE(testsupport::Eventually([&] {
    clock_.Advance(0s);
    return limited.Done();
  }));
  {
    std::lock_guard lock(mu);
    deferred.erase("/expired");
  }
  auto expired_answer = expired.get();
  ASSERT_TRUE(expired_answer) << expired_answer.error().Message();
  EXPECT_EQ(expired_answer->status, 504);
  std::lock_guard lock(mu);
  // All four requests came in before the clock first moved, so each arrival must equal the start
  // exactly.
  for (clock::SteadyTime arrived : arrivals) EXPECT_EQ(arrived, start) << "stamped on the server's clock";
}

TEST_F(ServerTest, AHeadOverItsLimitIs431AndABodyOverItsLimitIsNeverRead) {
  // Both values start as the opposite of what is expected, so the checks pass only if the handler
  // has run and set them.
  std::atomic<bool> too_large = false;
  std::atomic<std::size_t> body_size = 1;
  Listen([&](Request& request, ResponseWriter& writer) {
    too_large = request.bodyTooLarge;
    body_size = request.body.size();
    writer.Write(400, "refused");
  }, {.maxHeaderBytes = 1024, .maxBodyBytes = 100});

  RawConn big_head(server_->Port());
  ASSERT_TRUE(big_head.Send("GET / HTTP/1.1\r\nHost: localhost\r\nX-Filler: " + std::string(2000, 'a') + "\r\n\r\n"));
  // The server closes after this answer, so Receive ends at the close instead of waiting out its
  // default 5 s of quiet.
  EXPECT_THAT(big_head.Receive(), StartsWith("HTTP/1.1 431"));
  EXPECT_TRUE(big_head.ClosedWithin(5s));

  RawConn big_body(server_->Port());
  // Announces 101 bytes against a limit of 100 and sends none of them. An answer can therefore
  // rest only on the announced length, and the connection must close because the body was not
  // read.
  ASSERT_TRUE(big_body.Send("POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 101\r\n\r\n"));
  EXPECT_THAT(big_body.Receive(), AllOf(StartsWith("HTTP/1.1 400"), HasSubstr("Connection: close")));
  EXPECT_TRUE(big_body.ClosedWithin(5s));
  EXPECT_TRUE(too_large);
  EXPECT_EQ(body_size, 0u);

  // A chunked body announces no total, so the excess shows only while it is read: chunk size 80 is
  // hexadecimal, 128 bytes against the limit of 100.
  RawConn chunked(server_->Port());
  ASSERT_TRUE(chunked.Send("POST / HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n80\r\n" +
                           std::string(128, 'b') + "\r\n0\r\n\r\n"));
  EXPECT_THAT(chunked.Receive(), StartsWith("HTTP/1.1 400"));
  EXPECT_TRUE(chunked.ClosedWithin(5s));
  EXPECT_TRUE(too_large);
}

TEST_F(ServerTest, AHeadTrickledInIsCutAtTheReadLimitAndAnIdleConnectionClosed) {
  // The read limit of 30 s is below the other two, so it is the one that cuts the slow head. The
  // silent connection is left to the 45 s limits.
  Listen([](Request&, ResponseWriter& writer) { writer.Write(200, ""); }, {.readTimeout = 30s, .headerTimeout = 45s, .idleTimeout = 45s});
  RawConn idle(server_->Port());
  TimersArmed(1);
  clock_.Advance(44s);
  // A wait of 0 ms only checks whether the close has already come: at 44 s of 45 s it must not
  // have.
  EXPECT_FALSE(idle.ClosedWithin(0ms));
  clock_.Advance(1s);
  EXPECT_TRUE(idle.ClosedWithin(5s));

  RawConn slow(server_->Port());
  TimersArmed(1);
  // Its first 33 bytes are the request line and the Host line. The test sends at most 32, so the
  // head is never complete.
  const std::string head = "GET / HTTP/1.1\r\nHost: localhost\r\nX-Slow: " + std::string(40, 's');
  // A byte a second: the limit counts from the first byte, not from the last.
  ASSERT_TRUE(slow.Send(head.substr(0, 1)));
  // A request answered on another connection after it: the server's one
  // I/O thread has taken the first byte too, so the clock may move on.
  ASSERT_TRUE(Get("/"));
  std::size_t sent = 1;
  clock_.Advance(1s);
  // Sends bytes 2 to 28, one a second, which brings the clock to 28 s after the first byte, still
  // inside the 30 s.
  for (; sent < 28; ++sent) {
    ASSERT_TRUE(slow.Send(head.substr(sent, 1)));
    clock_.Advance(1s);
  }
  EXPECT_FALSE(slow.ClosedWithin(0ms));
  // Goes on to 32 s, past the limit. The results of Send are not checked because the server may
  // close the connection while the loop runs.
  for (; sent < 32; ++sent) {
    slow.Send(head.substr(sent, 1));
    clock_.Advance(1s);
  }
  EXPECT_TRUE(slow.ClosedWithin(5s));
}

TEST_F(ServerTest, ConnectionsBeyondTheLimitAre503AndClosedWhileEveryOneIsAnswering) {
  // Waiting for all three handlers makes sure that every connection is being answered. If one were
  // still idle, it would give way to the newcomer and no 503 would come. The default of 4 workers
  // is enough to hold all three at once.
  std::latch started(3);
  std::promise<void> release;
  // Shared, because three handlers on different threads wait for the same release.
  std::shared_future<void> released = release.get_future().share();
  Listen([&](Request& request, ResponseWriter& writer) {
    if (request.path == "/held") {
      started.count_down();
      released.wait();
    }
    writer.Write(200, "ok");
  }, {.maxConnections = 3});
  std::vector<std::unique_ptr<RawConn>> open;
  for (int i = 0; i < 3; ++i) {
    open.push_back(std::make_unique<RawConn>(server_->Port()));
    ASSERT_TRUE(open.back()->Send("GET /held HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  }
  started.wait();
  // Sends no request: the 503 answers the connection itself.
  RawConn extra(server_->Port());
  EXPECT_THAT(extra.Receive(), AllOf(StartsWith("HTTP/1.1 503"), HasSubstr("{\"error\":\"too many connections\"}")));
  EXPECT_TRUE(extra.ClosedWithin(5s));

  release.set_value();
  for (const auto& conn : open) EXPECT_THAT(conn->Receive(500ms), StartsWith("HTTP/1.1 200"));
  open.pop_back();
  EXPECT_TRUE(testsupport::Eventually([&] {
    auto response = Get("/again");
    return response && response->status == 200;
  }));
}

// At the limit a newcomer takes the place of the connection idle the
// longest: one that never sent a request, one still trickling its head, or
// one kept alive after its answer.
TEST_F(ServerTest, AtTheLimitTheLongestIdleConnectionGivesWayToANewcomer) {
  // The header limit of 60 s is far above the 3 s the clock moves here, so a connection that
  // closes has given way and not timed out.
  Listen([](Request&, ResponseWriter& writer) { writer.Write(200, "ok"); },
         {.headerTimeout = 60s, .maxConnections = 3});
  RawConn silent(server_->Port());
  // The connection must be counted in before the clock moves, so that it is the older one by a
  // full second.
  TimersArmed(1);
  clock_.Advance(1s);
  RawConn trickling(server_->Port());
  ASSERT_TRUE(trickling.Send("GET / HTTP/1.1\r\nHo"));
  TimersArmed(2);
  clock_.Advance(1s);
  RawConn kept(server_->Port());
  ASSERT_TRUE(kept.Send("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  EXPECT_THAT(kept.Receive(500ms), StartsWith("HTTP/1.1 200"));
  clock_.Advance(1s);

  std::vector<std::unique_ptr<RawConn>> newcomers;
  // Idle since 0 s, 1 s and 2 s on the fake clock. The newcomers arrive at 3 s, so the second one
  // displaces the trickling connection and not the first newcomer.
  const std::vector<RawConn*> order = {&silent, &trickling, &kept};
  for (RawConn* gives_way : order) {
    newcomers.push_back(std::make_unique<RawConn>(server_->Port()));
    ASSERT_TRUE(newcomers.back()->Send("GET / HTTP/1.1\r\nHost: localhost\r\n\r\n"));
    EXPECT_THAT(newcomers.back()->Receive(500ms), StartsWith("HTTP/1.1 200"));
    EXPECT_TRUE(gives_way->ClosedWithin(5s));
  }
  EXPECT_FALSE(newcomers.front()->ClosedWithin(0ms)) << "the newcomers are served and kept";
}

// The head has its own limit, shorter than the read limit of a whole
// request: counted from a connection's opening for its first request, and
// from the first byte for a kept-alive connection's next one. A connection
// that sent part of a request is told 408 before it closes.
TEST_F(ServerTest, AHeadNotInWithinTheHeaderLimitIs408AndASilentNewConnectionCloses) {
  Listen([](Request& request, ResponseWriter& writer) { writer.Write(200, request.body); },
         {.readTimeout = 30s, .headerTimeout = 5s, .idleTimeout = 45s});
  RawConn silent(server_->Port());
  RawConn trickling(server_->Port());
  ASSERT_TRUE(trickling.Send("GET / HTTP/1.1\r\nHost: loc"));
  // Its head is complete and only half of the body is missing. The header limit of 5 s no longer
  // applies to it, only the 30 s of the whole request, so it outlives the other two and is
  // answered in the end.
  RawConn slow_body(server_->Port());
  ASSERT_TRUE(slow_body.Send("POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 4\r\n\r\nab"));
  // Answered after the server's one I/O thread has taken those bytes.
  ASSERT_TRUE(Get("/"));
  clock_.Advance(4s);
  EXPECT_FALSE(silent.ClosedWithin(0ms));
  clock_.Advance(1s);
  EXPECT_TRUE(silent.ClosedWithin(5s));
  EXPECT_EQ(silent.Receive(0ms), "") << "nothing was asked, nothing is answered";
  EXPECT_THAT(trickling.Receive(), AllOf(StartsWith("HTTP/1.1 408"), HasSubstr("Connection: close")));
  EXPECT_TRUE(trickling.ClosedWithin(5s));
  ASSERT_TRUE(slow_body.Send("cd"));
  EXPECT_THAT(slow_body.Receive(500ms), AllOf(StartsWith("HTTP/1.1 200"), HasSubstr("abcd")));
}

// Requests the server cannot read as HTTP/1.1 are answered 400 and the
// connection closes; it is never left to guess at a body.
TEST_F(ServerTest, AMalformedRequestIs400AndClosed) {
  struct Case {
    std::string name;
    std::string bytes;
  };
  // Each entry is sent on a connection of its own. A length together with chunks, or two lengths,
  // leaves the end of the body open to two readings; "zz" is not a hexadecimal size; the long
  // length is above what 64 bits hold. The binary entry gives its length, 15, because it contains
  // zero bytes: without it the string would stop after four.
  const std::vector<Case> cases = {
      {"length and chunked", "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 4\r\n"
                             "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"two lengths", "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab"},
      {"bad chunk size", "POST / HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n"},
      {"negative length", "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: -1\r\n\r\n"},
      {"length past 64 bits", "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 99999999999999999999999\r\n\r\n"},
      {"bare line feeds", "GET / HTTP/1.1\nHost: localhost\n\n"},
      {"HTTP/0.9", "GET /\r\n"},
      {"HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n"},
      {"binary", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15)},
      {"two hosts", "GET / HTTP/1.1\r\nHost: localhost\r\nHost: evil.test\r\n\r\n"},
  };
  // Must stay 0: these requests are refused before a handler sees them.
  std::atomic<int> served = 0;
  Listen([&](Request&, ResponseWriter& writer) {
    ++served;
    writer.Write(200, "served");
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConn conn(server_->Port());
    ASSERT_TRUE(conn.Send(c.bytes));
    EXPECT_THAT(conn.Receive(), AllOf(StartsWith("HTTP/1.1 400"), HasSubstr("Connection: close"),
                                      HasSubstr("{\"error\":")));
    EXPECT_TRUE(conn.ClosedWithin(5s));
  }
  EXPECT_EQ(served, 0);
}

// A stream fed by the test: each piece sent arrives flushed, in order.
TEST_F(ServerTest, AStreamFlushesEachPieceAndEndsWhenTheClientLeavesOrTheServerStops) {
  // Carries the stream out of the handler, which returns at once. The stream lives on through the
  // shared pointer the test holds.
  std::promise<std::shared_ptr<Stream>> opened;
  Listen([&](Request&, ResponseWriter& writer) {
    writer.SetHeader("Content-Type", "text/event-stream");
    opened.set_value(writer.OpenStream(200));
  });
  auto leaving = std::make_unique<RawConn>(server_->Port());
  ASSERT_TRUE(leaving->Send("GET /events HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  std::shared_ptr<Stream> stream = opened.get_future().get();
  ASSERT_TRUE(stream);
  ASSERT_TRUE(stream->Send("data: one\n\n"));
  // The piece is 11 bytes long ("data: one" is 9, plus two line feeds), hence the chunk size "b"
  // in front of it.
  EXPECT_THAT(leaving->Receive(500ms), AllOf(StartsWith("HTTP/1.1 200"), HasSubstr("Transfer-Encoding: chunked"),
                                             HasSubstr("text/event-stream"), HasSubstr("b\r\ndata: one\n\n\r\n")));
  ASSERT_TRUE(stream->Send("data: two\n\n"));
  // Compared whole: the second piece arrives as one chunk, with no head and nothing else around
  // it.
  EXPECT_EQ(leaving->Receive(500ms), "b\r\ndata: two\n\n\r\n");
  leaving.reset();
  // The server notices the client's leaving on its own thread, so this waits. Once the stream is
  // done, Send must refuse.
  EXPECT_TRUE(stream->Done().WaitFor(5s));
  EXPECT_FALSE(stream->Send("data: late\n\n"));

  // A promise can be set only once, so the next request needs a new one, in place before that
  // request is sent.
  opened = {};
  RawConn staying(server_->Port());
  ASSERT_TRUE(staying.Send("GET /events HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  std::shared_ptr<Stream> second = opened.get_future().get();
  ASSERT_TRUE(second->Send("data: x\n\n"));
  EXPECT_THAT(staying.Receive(500ms), HasSubstr("data: x"));
  EXPECT_TRUE(server_->Shutdown(Context::Background()));
  // Asked without waiting: the stream must have ended by the time Shutdown returns.
  EXPECT_TRUE(second->Done().Done());
  // The zero-size chunk is the regular end of a chunked body, so the client can tell an ended
  // stream from one cut off.
  EXPECT_EQ(staying.Receive(), "0\r\n\r\n");
  EXPECT_TRUE(staying.ClosedWithin(5s));
}

TEST_F(ServerTest, AnUpgradeIsHandedToTheHandlerAsAWebSocketThatStopCloses) {
  std::promise<std::shared_ptr<Stream>> accepted;
  Listen([&](Request& request, ResponseWriter& writer) {
    if (!request.upgrade) return writer.Write(400, "not an upgrade");
    accepted.set_value(writer.AcceptWebSocket());
  });
  auto first = wsx::Conn::Dial(Context::Background(), "ws://" + server_->Addr() + "/stream", {});
  ASSERT_TRUE(first) << first.error().Message();
  // Nothing orders the return of Dial against set_value in the handler, so the stream is taken
  // from the future, which waits for it.
  std::shared_ptr<Stream> to_first = accepted.get_future().get();
  ASSERT_TRUE(to_first);
  ASSERT_TRUE(to_first->Send("reading 1"));
  EXPECT_EQ((*first)->Read(Context::Background()).value_or("<none>"), "reading 1");
  ASSERT_TRUE((*first)->Write(Context::Background(), "ignored"));
  (*first)->Close(wsx::kCloseNormal, "bye");
  EXPECT_TRUE(to_first->Done().WaitFor(5s)) << "the client's close ends the stream";

  accepted = {};
  auto second = wsx::Conn::Dial(Context::Background(), "ws://" + server_->Addr() + "/stream", {});
  ASSERT_TRUE(second) << second.error().Message();
  std::shared_ptr<Stream> to_second = accepted.get_future().get();
  // The client reads, as one that follows a stream does, and so answers the close.
  auto reading = std::async(std::launch::async, [&] { return (*second)->Read(Context::Background()); });
  EXPECT_TRUE(server_->Shutdown(Context::Background()));
  EXPECT_TRUE(to_second->Done().Done());
  auto after_stop = reading.get();
  ASSERT_FALSE(after_stop);
  EXPECT_TRUE(after_stop.error().Is(wsx::ErrConnClosed)) << after_stop.error().Message();
  EXPECT_EQ(Get("/plain").has_value(), false) << "nothing is served after the stop";
}

// Fed from threads of their own, as the scale's readings are, streams go on
// sending and ending while the server stops and goes, and reach nothing after:
// no such thread may hold a connection once the I/O context goes.
TEST_F(ServerTest, StreamsFedFromTheirOwnThreadsReachNothingOnceTheServerHasGone) {
  constexpr std::size_t kStreams = 4;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::mutex mu;
    std::condition_variable opened;
    std::vector<std::shared_ptr<Stream>> streams;
    Listen([&](Request&, ResponseWriter& writer) {
      std::shared_ptr<Stream> stream = writer.OpenStream(200);
      // Four handlers may add their streams at the same time, and the test waits on the same
      // vector.
      std::lock_guard lock(mu);
      streams.push_back(std::move(stream));
      opened.notify_all();
    });
    std::vector<std::unique_ptr<RawConn>> clients;
    for (std::size_t i = 0; i < kStreams; ++i) {
      clients.push_back(std::make_unique<RawConn>(server_->Port()));
      ASSERT_TRUE(clients.back()->Send("GET /events HTTP/1.1\r\nHost: localhost\r\n\r\n"));
    }
    {
      std::unique_lock lock(mu);
      opened.wait(lock, [&] { return streams.size() == kStreams; });
    }
    // Declared before the feeders, which hold a reference to it, and set only once the server is
    // destroyed.
    std::atomic<bool> gone = false;
    std::vector<std::jthread> feeders;
    for (const auto& stream : streams) {
      // Each thread owns a copy of the shared pointer. It sends until the stream refuses, then
      // calls End over and over until the server has gone, so that calls keep coming in throughout
      // the teardown.
      feeders.emplace_back([stream, &gone] {
        while (stream->Send("data: x\n\n")) std::this_thread::yield();
        while (!gone) stream->End();
      });
    }
    // Half the rounds stop in full first; the others go at once, their
    // connections left to the I/O context's end.
    if (round % 2 == 0) EXPECT_TRUE(server_->Shutdown(Context::Background()));
    server_.reset();
    gone = true;
    // Destroying a jthread joins it. The feeders leave their loop only after gone is set, so the
    // order of these two lines matters.
    feeders.clear();
    // The streams outlive their server here: they must report that they are done and refuse to
    // send, without reaching for a connection.
    for (const auto& stream : streams) {
      EXPECT_TRUE(stream->Done().Done());
      EXPECT_FALSE(stream->Send("data: late\n\n"));
    }
  }
}

TEST_F(ServerTest, ShutdownWaitsForRunningHandlersUntilItsContextEnds) {
  std::latch started(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Listen([&](Request&, ResponseWriter& writer) {
    started.count_down();
    released.wait();
    writer.Write(200, "finished");
  });
  RawConn idle(server_->Port());
  auto running = std::async(std::launch::async, [&] { return Get("/slow"); });
  started.wait();

  auto [ctx, cancel] = WithCancel(Context::Background());
  auto stopping = std::async(std::launch::async, [&, ctx = ctx] { return server_->Shutdown(ctx); });
  // Closes while the handler is still held, which shows that Shutdown does not wait for handlers
  // before it closes idle connections.
  EXPECT_TRUE(idle.ClosedWithin(5s));
  EXPECT_EQ(stopping.wait_for(100ms), std::future_status::timeout);
  // The context is ended before the handler is released. The other way round, the handler could
  // finish first and Shutdown would return no error.
  cancel();
  release.set_value();
  Status stopped = stopping.get();
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().Is(ErrCanceled));
  (void)running.get();
  EXPECT_TRUE(server_->Shutdown(Context::Background()));
}

TEST_F(ServerTest, ABindFailureIsReturned) {
  Listen([](Request&, ResponseWriter&) {});
  // Asks for the very port the first server is listening on, so the bind has to fail.
  auto second = Server::Listen({.port = server_->Port()}, [](Request&, ResponseWriter&) {}, clock_, log_.Logger());
  ASSERT_FALSE(second);
  EXPECT_THAT(second.error().Message(), HasSubstr("listen tcp 127.0.0.1:"));
}

}  // namespace
}  // namespace qb::httpserver
