/*
 * Runs the libcurl client against a scripted fake server and checks both ends of an exchange: what
 * Do gave back and, where it matters, what the server saw. A test scripts the reply for a method
 * and path, calls Do, then reads the fake's request log. The tests of time-outs, stalls and
 * cancellation pair a long server delay with a shorter bound on elapsed time, so that merely
 * waiting for the reply cannot pass. The TLS test stands outside the fixture because its server
 * needs certificate files first.
 */
#include "internal/httpx/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/fakes/http_fake.h"
#include "tests/fakes/test_pki.h"

namespace qb::httpx {
namespace {

using namespace std::chrono_literals;
using fakes::HttpFake;
using fakes::Reply;
using ::testing::HasSubstr;

// Each test of the fixture gets its own server and client, so the request log and the connection
// cache start empty; tests that count requests or compare connections depend on that.
class ClientTest : public ::testing::Test {
 protected:
  std::unique_ptr<HttpFake> server_ = HttpFake::Start();
  std::shared_ptr<Client> client_ = NewClient();

  std::string Url(std::string_view path) const { return server_->BaseUrl() + std::string(path); }
};

TEST_F(ClientTest, SendsHeadersAndReturnsStatusHeadersAndBody) {
  server_->Script("GET", "/items", {Reply{.status = 200, .headers = {{"X-Reply", "yes"}}, .body = "hello"}});
  Request request{.url = Url("/items?page=2"), .headers = {{"X-Till", "7"}, {"Accept", "text/plain"}}};
  auto response = client_->Do(Context::Background(), request);
  ASSERT_TRUE(response) << response.error().Message();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, "hello");
  EXPECT_EQ(response->Header("x-reply"), "yes");
  EXPECT_EQ(response->Header("X-REPLY"), "yes");
  EXPECT_EQ(response->Header("X-Missing"), std::nullopt);

  auto seen = server_->Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].path, "/items");
  EXPECT_EQ(seen[0].query, "page=2");
  EXPECT_EQ(seen[0].Header("X-Till"), "7");
  // The request names no User-Agent, so this is the ClientOptions default that Configure hands to
  // libcurl.
  EXPECT_EQ(seen[0].Header("User-Agent"), "quarn-brenk");
}

TEST_F(ClientTest, MethodsWithBodies) {
  // Configure sends all four through libcurl's POST fields and overrides the method name for those
  // other than POST; without the override the fake would see a POST.
  for (std::string method : {"POST", "PUT", "PATCH", "DELETE"}) {
    SCOPED_TRACE(method);
    server_->Script(method, "/orders", {Reply{.status = 201, .body = "made"}});
    Request request{.method = method,
                    .url = Url("/orders"),
                    .headers = {{"Content-Type", "application/json"}},
                    .body = R"({"id":1})"};
    auto response = client_->Do(Context::Background(), request);
    ASSERT_TRUE(response) << response.error().Message();
    EXPECT_EQ(response->status, 201);
    auto seen = server_->Requests().back();
    EXPECT_EQ(seen.method, method);
    EXPECT_EQ(seen.body, R"({"id":1})");
    EXPECT_EQ(seen.Header("Content-Type"), "application/json");
  }

  server_->Script("POST", "/raw", {Reply{}});
  ASSERT_TRUE(client_->Do(Context::Background(), {.method = "POST", .url = Url("/raw"), .body = "a=1"}));
  EXPECT_EQ(server_->Requests().back().body, "a=1");
  // The bare "Content-Type:" line from BuildHeaders takes away the form type libcurl adds to a
  // POST body, so the fake must see no such header at all.
  EXPECT_EQ(server_->Requests().back().Header("Content-Type"), std::nullopt);
}

TEST_F(ClientTest, ErrorStatusesAreResponses) {
  for (int status : {404, 500, 503}) {
    server_->Script("GET", "/x", {Reply{.status = status, .body = "nope"}});
    auto response = client_->Do(Context::Background(), {.url = Url("/x")});
    // libcurl counts a completed exchange as a success whatever its status unless told otherwise,
    // and Configure does not tell it, so Do takes its normal path.
    ASSERT_TRUE(response) << response.error().Message();
    EXPECT_EQ(response->status, status);
    EXPECT_EQ(response->body, "nope");
  }
}

TEST_F(ClientTest, FollowsRedirectsAndKeepsTheFinalHeaders) {
  server_->Script("GET", "/old", {Reply{.status = 302, .headers = {{"Location", "/new"}, {"X-Hop", "old"}}}});
  server_->Script("GET", "/new", {Reply{.status = 200, .headers = {{"X-Final", "1"}}, .body = "moved here"}});

  auto followed = client_->Do(Context::Background(), {.url = Url("/old"), .follow_redirects = true});
  ASSERT_TRUE(followed) << followed.error().Message();
  EXPECT_EQ(followed->status, 200);
  EXPECT_EQ(followed->body, "moved here");
  EXPECT_EQ(followed->Header("X-Final"), "1");
  // The 302's headers were collected first; OnHeader dropped them when the status line of /new
  // arrived.
  EXPECT_EQ(followed->Header("X-Hop"), std::nullopt);

  auto not_followed = client_->Do(Context::Background(), {.url = Url("/old")});
  ASSERT_TRUE(not_followed);
  EXPECT_EQ(not_followed->status, 302);
  EXPECT_EQ(not_followed->Header("Location"), "/new");
}

TEST_F(ClientTest, RedirectLoopStopsAfterTenHops) {
  server_->Script("GET", "/loop", {Reply{.status = 302, .headers = {{"Location", "/loop"}}}});
  auto response = client_->Do(Context::Background(), {.url = Url("/loop"), .follow_redirects = true});
  ASSERT_FALSE(response);
  // The first request and the ten redirects allowed by CURLOPT_MAXREDIRS make 11; the eleventh
  // reply asks for one hop more, which fails the transfer.
  EXPECT_EQ(server_->Requests().size(), 11u);
}

TEST_F(ClientTest, TimeOutIsADeadlineError) {
  server_->Script("GET", "/slow", {Reply{.body = "late", .delay = 10s}});
  auto started = std::chrono::steady_clock::now();
  auto response = client_->Do(Context::Background(), {.url = Url("/slow"), .timeout = 200ms});
  ASSERT_FALSE(response);
  // Do gives ErrDeadlineExceeded a new text with libcurl's reason, and Is must still recognise it.
  EXPECT_TRUE(Is(response.error(), ErrDeadlineExceeded)) << response.error().Message();
  EXPECT_THAT(response.error().Message(), HasSubstr("GET " + Url("/slow")));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// A stall limit ends a silent exchange long before its whole time-out, and
// leaves one that keeps receiving alone however long it takes.
TEST_F(ClientTest, AStallLimitEndsOnlyASilentExchange) {
  server_->Script("GET", "/silent", {Reply{.body = "late", .delay = 10s}});
  auto started = std::chrono::steady_clock::now();
  // A limit of 1000 ms becomes (1000 + 999) / 1000 = 1 second in Configure. The 60 s time-out and
  // the 10 s reply both lie beyond the 8 s bound below, so only the stall check can end the
  // exchange in time.
  auto silent =
      client_->Do(Context::Background(), {.url = Url("/silent"), .timeout = 60s, .stall_timeout = 1s});
  ASSERT_FALSE(silent);
  EXPECT_TRUE(Is(silent.error(), ErrDeadlineExceeded)) << silent.error().Message();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);

  // The reader takes its time over every chunk: the exchange lasts well over
  // the stall limit, but bytes keep coming.
  const std::string body(160'000, 'b');
  server_->Script("GET", "/flowing", {Reply{.body = body}});
  std::string streamed;
  started = std::chrono::steady_clock::now();
  auto flowing = client_->Do(Context::Background(), {.url = Url("/flowing"),
                                                     .timeout = 60s,
                                                     .stall_timeout = 1s,
                                                     .on_body = [&](std::string_view chunk) -> Status {
                                                       streamed.append(chunk);
                                                       // libcurl hands over at most 16 KiB a call by
                                                       // default, so 160,000 bytes take at least ten calls;
                                                       // ten sleeps of 250 ms make 2.5 s, above both the 1
                                                       // s stall limit and the 1.5 s checked below.
                                                       std::this_thread::sleep_for(250ms);
                                                       return Ok();
                                                     }});
  ASSERT_TRUE(flowing) << flowing.error().Message();
  EXPECT_EQ(streamed, body);
  EXPECT_GT(std::chrono::steady_clock::now() - started, 1500ms) << "the exchange outlasted the stall limit";
}

TEST_F(ClientTest, CancellationEndsTheRequestAtOnce) {
  server_->Script("GET", "/slow", {Reply{.delay = 10s}});
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::jthread canceller([&, cancel = cancel] {
    // Cancelling waits until the server has seen the request, so the context ends while Run is
    // waiting for the reply and not before the transfer starts; EndedContextSendsNothing covers
    // that other case.
    if (server_->WaitForRequests(1, 5s)) cancel();
  });
  auto started = std::chrono::steady_clock::now();
  auto response = client_->Do(ctx, {.url = Url("/slow?token=secret")});
  ASSERT_FALSE(response);
  EXPECT_TRUE(Is(response.error(), ErrCanceled)) << response.error().Message();
  // Query strings can carry credentials; errors leave them out.
  EXPECT_THAT(response.error().Message(), ::testing::Not(HasSubstr("secret")));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST_F(ClientTest, EndedContextSendsNothing) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  // Do looks at the context before it creates a handle, so the request never reaches the fake and
  // /x needs no script.
  auto response = client_->Do(ctx, {.url = Url("/x")});
  ASSERT_FALSE(response);
  EXPECT_TRUE(Is(response.error(), ErrCanceled));
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(ClientTest, BodyLimit) {
  server_->Script("GET", "/big", {Reply{.body = std::string(1000, 'x')}});
  // OnBody stops the transfer only when the running total would pass the limit: 1000 > 1000 is
  // false and the body is kept, while 1000 > 999 below is true and fails.
  auto exact = client_->Do(Context::Background(), {.url = Url("/big"), .max_body_bytes = 1000});
  ASSERT_TRUE(exact) << exact.error().Message();
  EXPECT_EQ(exact->body.size(), 1000u);

  auto over = client_->Do(Context::Background(), {.url = Url("/big"), .max_body_bytes = 999});
  ASSERT_FALSE(over);
  EXPECT_THAT(over.error().Message(), HasSubstr("response body exceeds 999 bytes"));
  EXPECT_TRUE(Is(over.error(), ErrBodyTooLarge));
}

TEST_F(ClientTest, ReusesOneConnectionAcrossRequestsAndThreads) {
  server_->Script("GET", "/a", {Reply{.body = "a"}});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client_->Do(Context::Background(), {.url = Url("/a")}));
  // Do makes a new easy and multi handle for each request, so only the client's SharedCache can
  // carry the connection over, here to another thread too. The join keeps the requests one after
  // another; overlapping ones could need a second connection.
  std::jthread([&] { ASSERT_TRUE(client_->Do(Context::Background(), {.url = Url("/a")})); }).join();
  auto seen = server_->Requests();
  ASSERT_EQ(seen.size(), 4u);
  for (const auto& request : seen) EXPECT_EQ(request.connection, seen[0].connection);

  // A connection the server closed is replaced, not reported.
  server_->Script("GET", "/closing", {Reply{.headers = {{"Connection", "close"}}}});
  ASSERT_TRUE(client_->Do(Context::Background(), {.url = Url("/closing")}));
  ASSERT_TRUE(client_->Do(Context::Background(), {.url = Url("/a")}));
  // The snapshot in seen was taken before /closing, so its first entry still names the old
  // connection.
  EXPECT_NE(server_->Requests().back().connection, seen[0].connection);
}

TEST_F(ClientTest, ConnectionClosedWithoutReplyIsAnError) {
  server_->Script("GET", "/gone", {Reply{.drop = true}});
  auto response = client_->Do(Context::Background(), {.url = Url("/gone")});
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error().Message(), HasSubstr("GET " + Url("/gone") + ": "));
}

TEST_F(ClientTest, StreamsTheBodyWithProgress) {
  const std::string body(300'000, 'b');
  server_->Script("GET", "/file", {Reply{.body = body}});
  std::string streamed;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  Request request{
      .url = Url("/file"),
      .on_body = [&](std::string_view chunk) -> Status {
        streamed.append(chunk);
        return Ok();
      },
      .on_progress = [&](std::uint64_t received, std::uint64_t total) { progress.emplace_back(received, total); }};
  auto response = client_->Do(Context::Background(), request);
  ASSERT_TRUE(response) << response.error().Message();
  EXPECT_TRUE(response->body.empty());
  EXPECT_EQ(streamed, body);
  ASSERT_FALSE(progress.empty());
  // OnBody reports progress after counting the chunk, and takes the total from Content-Length, so
  // the last pair is (300000, 300000).
  EXPECT_EQ(progress.back(), std::make_pair(std::uint64_t{body.size()}, std::uint64_t{body.size()}));
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(ClientTest, StreamsOnlyTheStatusesAskedForAndCollectsTheRest) {
  server_->Script("GET", "/list", {Reply{.body = "[1,2]"}});
  server_->Script("GET", "/refused", {Reply{.status = 401, .body = R"({"detail":"no"})"}});
  for (const auto& [path, want_streamed, want_body] :
       std::vector<std::tuple<std::string, std::string, std::string>>{{"/list", "[1,2]", ""},
                                                                       {"/refused", "", R"({"detail":"no"})"}}) {
    std::string streamed;
    // The status is known by the time body bytes arrive, so OnBody can ask streams: the 401 gives
    // 401 / 100 = 4, not 2, and its body lands in Response::body.
    Request request{.url = Url(path),
                    .on_body = [&](std::string_view chunk) -> Status {
                      streamed.append(chunk);
                      return Ok();
                    },
                    .streams = [](int status) { return status / 100 == 2; }};
    auto response = client_->Do(Context::Background(), request);
    ASSERT_TRUE(response) << response.error().Message();
    EXPECT_EQ(streamed, want_streamed) << path;
    EXPECT_EQ(response->body, want_body) << path;
  }
}

TEST_F(ClientTest, OnBodyErrorAbortsAndIsReturned) {
  const Error disk_full = Error::Sentinel("disk full");
  server_->Script("GET", "/file", {Reply{.body = std::string(1'000'000, 'b')}});
  std::size_t calls = 0;
  Request request{.url = Url("/file"), .on_body = [&](std::string_view) -> Status {
                    ++calls;
                    return Fail(disk_full);
                  }};
  auto response = client_->Do(Context::Background(), request);
  ASSERT_FALSE(response);
  // Plain equality holds because Do returns an on_body error without wrapping it in the method and
  // URL.
  EXPECT_EQ(response.error(), disk_full);
  // A body of 1,000,000 bytes needs many chunks, so a single call shows that the error stopped the
  // transfer.
  EXPECT_EQ(calls, 1u);
}

TEST_F(ClientTest, UnreachableServerIsAnError) {
  // Url reads server_, so the address must be taken before the reset.
  const std::string url = Url("/x");
  server_.reset();
  auto response = client_->Do(Context::Background(), {.url = url});
  ASSERT_FALSE(response);
  EXPECT_THAT(response.error().Message(), HasSubstr("GET " + url + ": "));
}

// Holds the key and certificate files and removes them when the test ends, also after a failed
// ASSERT, which returns from the test body and so runs the destructor.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the unique name over the trailing XXXXXX in place, so it needs a writable
    // string.
    std::string pattern = (std::filesystem::temp_directory_path() / "httpx-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(ClientTlsTest, VerifiesAgainstTheGivenAuthority) {
  // Declared before the server and so destroyed after it: the certificate files outlast the server
  // that was given them.
  TempDir dir;
  auto pki = fakes::MakeTestPki(dir.path());
  ASSERT_TRUE(pki) << pki.error().Message();
  auto server = HttpFake::Start(fakes::TlsFiles{pki->cert_file, pki->key_file});
  server->Script("GET", "/secure", {Reply{.body = "over tls"}});
  const std::string url = server->BaseUrl() + "/secure";

  auto trusted = NewClient({.ca_file = pki->ca_file})->Do(Context::Background(), {.url = url});
  ASSERT_TRUE(trusted) << trusted.error().Message();
  EXPECT_EQ(trusted->body, "over tls");

  // A followed redirect never leaves https.
  auto plain = HttpFake::Start();
  plain->Script("GET", "/plain", {Reply{.body = "in the clear"}});
  server->Script("GET", "/down", {Reply{.status = 307, .headers = {{"Location", plain->BaseUrl() + "/plain"}}}});
  auto downgraded = NewClient({.ca_file = pki->ca_file})
                        ->Do(Context::Background(), {.url = server->BaseUrl() + "/down", .follow_redirects = true});
  // The first URL is https, so Configure limits redirects to https and libcurl refuses the http
  // Location; the empty log of the plain server shows that nothing was sent there.
  EXPECT_FALSE(downgraded);
  EXPECT_TRUE(plain->Requests().empty());

  // The system store alone does not know the test authority.
  auto untrusted = NewClient()->Do(Context::Background(), {.url = url});
  // A new client starts with an empty connection cache, so it cannot reuse a connection the
  // trusted client opened and has to verify the certificate itself.
  EXPECT_FALSE(untrusted);
}

}  // namespace
}  // namespace qb::httpx
