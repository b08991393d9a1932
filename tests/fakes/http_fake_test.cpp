#include "tests/fakes/http_fake.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "internal/testsupport/testsupport.h"
#include "tests/fakes/idempotent_route.h"
#include "tests/fakes/spells.h"
#include "tests/fakes/test_pki.h"

namespace qb::fakes {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// A WebSocket client of the test's own, on the plain or the TLS stream.
template <class Stream>
void Handshake(websocket::stream<Stream>& ws, int port, const std::string& path) {
  // The decorator edits the upgrade request before it is sent, so it must be set before the
  // handshake for the header to reach the server.
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& request) { request.set("Authorization", "FartiZuihsy device-token"); }));
  ws.handshake("127.0.0.1:" + std::to_string(port), path);
}

TEST(IdempotencyLedgerTest, ARepeatedKeyGetsTheFirstAcceptedAnswer) {
  IdempotencyLedger ledger;
  // Two replies serve four calls: the last one, 201, goes on answering once the script has run
  // out, and the test relies on that.
  Responder route = ledger.Route("/orders", InTurn({{.status = 503}, {.status = 201, .body = R"({"id":"ord-{seq}"})"}}));
  auto send = [&](const std::string& key) {
    return route({.method = "POST", .path = "/orders", .body = R"({"idempotency_key":")" + key + R"("})"});
  };
  // Call 1 is refused, so "a" is still unknown at call 2, where the ledger holds no keys and {seq}
  // becomes 0 + 1. Key "b" finds one key and gets 2; the last "a" is a repeat and gets the stored
  // body.
  EXPECT_EQ(send("a").status, 503) << "a refusal is not remembered";
  EXPECT_EQ(send("a").body, R"({"id":"ord-1"})");
  EXPECT_EQ(send("b").body, R"({"id":"ord-2"})");
  EXPECT_EQ(send("a").body, R"({"id":"ord-1"})");
  EXPECT_EQ(ledger.Accepted("/orders"), (std::map<std::string, std::string>{{"a", R"({"id":"ord-1"})"},
                                                                           {"b", R"({"id":"ord-2"})"}}));
  std::vector<bool> repeats;
  for (const KeyedArrival& arrival : ledger.Arrivals()) repeats.push_back(arrival.repeat);
  EXPECT_EQ(repeats, (std::vector<bool>{false, false, false, true}));
}

TEST(IdempotencyLedgerTest, AnAcceptedAnswerTotalsWhatTheBodyPaid) {
  IdempotencyLedger ledger;
  Responder route = ledger.Route("/orders", InTurn({{.status = 201, .body = R"({"total_price":"{paid}"})"}}));
  // The cases cover a single amount, whole and one-digit texts (400 + 250 pennies), small cents (5
  // + 1010 = 1015, "10.15") and an empty list, which still prints two places.
  const struct {
    const char* methods;
    const char* paid;
  } cases[] = {{R"([{"amount": "6.50"}])", "6.50"},
               {R"([{"amount": "4"}, {"amount": "2.5"}])", "6.50"},
               {R"([{"amount": "0.05"}, {"amount": "10.10"}])", "10.15"},
               {"[]", "0.00"}};
  int n = 0;
  for (const auto& c : cases) {
    // Every case needs a key of its own, k1 to k4; under a shared key the ledger would return the
    // first case's total, 6.50, for the rest.
    const std::string body = R"({"idempotency_key":"k)" + std::to_string(++n) + R"(","payment":{"payment_methods":)" +
                             c.methods + "}}";
    EXPECT_EQ(route({.method = "POST", .path = "/orders", .body = body}).body,
              std::string(R"({"total_price":")") + c.paid + R"("})")
        << c.methods;
  }
}

TEST(IdempotencyLedgerTest, AnAdoptedKeyKeepsItsAnswerAndTheNextKeyTheNextNumber) {
  IdempotencyLedger ledger;
  // Just the first of these is stored: "x" is ignored for its status of 503 and "y" for being a
  // repeat. The ledger then holds one key, so "b" below gets number 1 + 1 = 2, while "a" is
  // answered from the adopted body.
  ledger.Adopt({.path = "/orders", .key = "a", .status = 201, .body = R"({"id":"ord-1"})"});
  ledger.Adopt({.path = "/orders", .key = "x", .status = 503, .body = "busy"});
  ledger.Adopt({.path = "/orders", .key = "y", .repeat = true, .status = 201, .body = R"({"id":"ord-1"})"});
  Responder route = ledger.Route("/orders", InTurn({{.status = 201, .body = R"({"id":"ord-{seq}"})"}}));
  auto send = [&](const std::string& key) {
    return route({.method = "POST", .path = "/orders", .body = R"({"idempotency_key":")" + key + R"("})"});
  };
  EXPECT_EQ(send("a").body, R"({"id":"ord-1"})");
  EXPECT_EQ(send("b").body, R"({"id":"ord-2"})");
  EXPECT_EQ(ledger.Accepted("/orders").size(), 2u) << "only accepted first arrivals are adopted";
}

TEST(IdempotencyLedgerTest, ADropKeepsTheKeyOnlyWhenTheRequestWasTaken) {
  IdempotencyLedger ledger;
  // The replies are matched to arrivals by position, whatever the key: "a" takes the first, "b"
  // the second, and the two retries both get the third.
  Responder route = ledger.Route("/orders", InTurn({{.status = 201, .body = "lost", .drop = true, .taken = true},
                                                    {.status = 201, .body = "plain", .drop = true},
                                                    {.status = 201, .body = "fresh"}}));
  auto send = [&](const std::string& key) {
    return route({.method = "POST", .path = "/orders", .body = R"({"idempotency_key":")" + key + R"("})"});
  };
  EXPECT_TRUE(send("a").drop);
  EXPECT_TRUE(send("b").drop);
  // The responder offered "fresh" here, undropped; the ledger swaps in the stored body but leaves
  // the new reply's drop flag alone, so the retry gets through.
  EXPECT_EQ(send("a").body, "lost") << "the answer the peer never read";
  EXPECT_EQ(send("b").body, "fresh") << "a drop before the request was taken";
  std::vector<std::tuple<std::string, bool, int, bool>> seen;
  for (const KeyedArrival& a : ledger.Arrivals()) seen.emplace_back(a.key, a.repeat, a.status, a.dropped);
  EXPECT_EQ(seen, (std::vector<std::tuple<std::string, bool, int, bool>>{
                      {"a", false, 201, true}, {"b", false, 0, true}, {"a", true, 201, false}, {"b", false, 201, false}}));
}

TEST(HttpFakeRoutesTest, ACycleStartsAgainAfterItsLastReply) {
  Responder cycle = InCycle({{.status = 201}, {.status = 503}, {.drop = true}});
  std::vector<std::pair<int, bool>> answers;
  // Seven calls make two full rounds of three and one more, so the wrap is seen twice. The reply
  // that only sets drop shows status 200, the default of Reply.
  for (int i = 0; i < 7; ++i) {
    const Reply reply = cycle({});
    answers.emplace_back(reply.status, reply.drop);
  }
  EXPECT_EQ(answers, (std::vector<std::pair<int, bool>>{
                         {201, false}, {503, false}, {200, true}, {201, false}, {503, false}, {200, true}, {201, false}}));
}

TEST(SpellsTest, DownFromTheFirstSpellForItsLengthInEveryPeriod) {
  using std::chrono::milliseconds;
  // Down from 5000 up to but not including 13000 (5000 + 8000), then again from 25000 up to 33000,
  // one period later.
  const Spells repeating{.first = milliseconds(5000), .every = milliseconds(20000), .length = milliseconds(8000)};
  // With no period given there is a single spell, from 0 up to but not including 1000, so 50000 is
  // up again.
  const Spells once{.length = milliseconds(1000)};
  const struct {
    const Spells& spells;
    int elapsed_ms;
    bool down;
  } cases[] = {{repeating, 0, false},     {repeating, 4999, false}, {repeating, 5000, true},
               {repeating, 12999, true},  {repeating, 13000, false}, {repeating, 24999, false},
               {repeating, 25000, true},  {repeating, 32999, true},  {once, 0, true},
               {once, 999, true},         {once, 1000, false},       {once, 50000, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(InSpell(c.spells, milliseconds(c.elapsed_ms)), c.down) << c.elapsed_ms << " ms, every "
                                                                     << c.spells.every.count() << " ms";
  }
}

TEST(SpellsTest, ASpellAnswersForTheRouteWhichKeepsNoKeyFromIt) {
  IdempotencyLedger ledger;
  const auto start = std::chrono::steady_clock::now();
  auto now = start;
  Responder route = DownInSpells(ledger.Route("/orders", InTurn({{.status = 201, .body = "taken"}})),
                                 {.length = 10s, .reply = {.status = 503, .body = "busy"}}, start, [&] { return now; });
  const RecordedRequest order{.method = "POST", .path = "/orders", .body = R"({"idempotency_key":"a"})"};
  EXPECT_EQ(route(order).status, 503);
  EXPECT_TRUE(ledger.Arrivals().empty()) << "the route never saw it";
  // At exactly 10 s the spell is over, since its end is not part of it.
  now += 10s;
  EXPECT_EQ(route(order).body, "taken");
  ASSERT_EQ(ledger.Arrivals().size(), 1u);
  EXPECT_FALSE(ledger.Arrivals()[0].repeat) << "its first arrival";
}

TEST(HttpFakeSocketTest, AcceptsRecordsPushesAndCloses) {
  auto server = HttpFake::Start();
  server->OnWebSocket("/ws/brenk/");
  asio::io_context ioc;
  websocket::stream<tcp::socket> ws(ioc);
  ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(server->Port())});
  Handshake(ws, server->Port(), "/ws/brenk/?device=1");

  // Stops the test here if no socket arrives, since Handshake(0), Frames(0) and Push(0) below all
  // name the first socket by index.
  ASSERT_TRUE(server->WaitForSockets(1, 5s));
  EXPECT_EQ(server->Handshake(0).path, "/ws/brenk/");
  EXPECT_EQ(server->Handshake(0).query, "device=1");
  EXPECT_EQ(server->Handshake(0).Header("Authorization"), "FartiZuihsy device-token");
  EXPECT_EQ(server->Requests().size(), 1u) << "the handshake is in the request log too";

  ws.write(asio::buffer(std::string(R"({"type":"hello"})")));
  ws.write(asio::buffer(std::string("second")));
  ASSERT_TRUE(server->WaitForFrames(0, 2, 5s));
  EXPECT_EQ(server->Frames(0), (std::vector<std::string>{R"({"type":"hello"})", "second"}));

  server->Push(0, R"({"type":"job.new"})");
  beast::flat_buffer buffer;
  ws.read(buffer);
  EXPECT_EQ(beast::buffers_to_string(buffer.data()), R"({"type":"job.new"})");

  server->Close(0, 4001, "revoked");
  beast::error_code ec;
  // This read meets the close frame: Beast answers it, reports error::closed and fills in
  // reason(). The buffer still holds the pushed text, which does not matter as only the error and
  // the reason are checked.
  ws.read(buffer, ec);
  EXPECT_EQ(ec, websocket::error::closed);
  EXPECT_EQ(ws.reason().code, 4001);
  EXPECT_EQ(std::string(ws.reason().reason.c_str()), "revoked");
  EXPECT_TRUE(server->WaitForClosed(0, 5s));
}

TEST(HttpFakeSocketTest, RefusesUpgradesAsScripted) {
  auto server = HttpFake::Start();
  // A reply returned here refuses the upgrade, and nullopt would let it through. The token matched
  // is the one the requests below carry, so the 401 also shows that the callback sees the headers.
  server->OnWebSocket("/ws/brenk/", [](const RecordedRequest& request) -> std::optional<Reply> {
    if (request.Header("Authorization") == "FartiZuihsy device-token") return Reply{.status = 401, .body = "no"};
    return std::nullopt;
  });
  for (const char* path : {"/ws/brenk/", "/elsewhere"}) {
    asio::io_context ioc;
    tcp::socket socket(ioc);
    socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(server->Port())});
    beast::http::request<beast::http::empty_body> upgrade{beast::http::verb::get, path, 11};
    upgrade.set("Host", "127.0.0.1");
    upgrade.set("Connection", "Upgrade");
    upgrade.set("Upgrade", "websocket");
    upgrade.set("Sec-WebSocket-Version", "13");
    upgrade.set("Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ==");
    upgrade.set("Authorization", "FartiZuihsy device-token");
    beast::http::write(socket, upgrade);
    beast::flat_buffer buffer;
    beast::http::response<beast::http::string_body> response;
    beast::http::read(socket, buffer, response);
    EXPECT_EQ(response.result_int(), std::string(path) == "/elsewhere" ? 404u : 401u) << path;
  }
  EXPECT_EQ(server->Sockets(), 0u);
}

TEST(HttpFakeSocketTest, SecureSocketsShareThePortWithHttps) {
  testsupport::TempDir dir;
  auto pki = MakeTestPki(dir.path().string());
  ASSERT_TRUE(pki) << pki.error().Message();
  auto server = HttpFake::Start(TlsFiles{pki->cert_file, pki->key_file});
  server->OnWebSocket("/ws/");
  EXPECT_EQ(server->BaseUrl().rfind("https://", 0), 0u);

  asio::io_context ioc;
  asio::ssl::context tls(asio::ssl::context::tls_client);
  tls.load_verify_file(pki->ca_file);
  // With verify_peer the TLS handshake fails unless the server's certificate chains to the CA
  // loaded above.
  tls.set_verify_mode(asio::ssl::verify_peer);
  // Three layers, opened from the bottom up: TCP connect, then the TLS handshake, then the
  // WebSocket upgrade, each carried by the one before.
  websocket::stream<beast::ssl_stream<tcp::socket>> ws(ioc, tls);
  beast::get_lowest_layer(ws).connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(server->Port())});
  ws.next_layer().handshake(asio::ssl::stream_base::client);
  Handshake(ws, server->Port(), "/ws/");
  ASSERT_TRUE(server->WaitForSockets(1, 5s));
  server->Push(0, "over tls");
  beast::flat_buffer buffer;
  ws.read(buffer);
  EXPECT_EQ(beast::buffers_to_string(buffer.data()), "over tls");
}

}  // namespace
}  // namespace qb::fakes
