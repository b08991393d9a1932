/*
 * Checks the origin patterns, the loopback host test and the two middlewares built on them. The
 * first two tests run tables straight through the predicates. The others wrap a stub handler in
 * one layer and read from a recording writer whether the layer or the stub answered, and with
 * which headers. One set of patterns serves all the tests that judge origins.
 */
#include "internal/httpserver/origin_rules.h"

#include <gtest/gtest.h>

#include "internal/httpserver/testing/recording_writer.h"

namespace qb::httpserver {
namespace {

using testing::RecordingWriter;

const std::vector<std::string> kPatterns = {"http://localhost:*", "https://example.com", "https://*.example.com"};

TEST(OriginAllowedTest, StarStandsForAPortOrSubdomainLabelsOnly) {
  struct Case {
    std::string_view origin;
    bool allowed;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"http://localhost:3000", true},
           {"http://localhost:1", true},
           {"https://example.com", true},
           {"https://shop.example.com", true},
           {"https://a.b-c.example.com", true},
           {"http://localhost", false},
           {"http://localhost:", false},
           {"http://localhost:3000.evil.com", false},
           {"http://localhost:30a0", false},
           {"https://.example.com", false},
           {"https://evil.com/.example.com", false},
           {"https://evil.com?.example.com", false},
           {"https://evilexample.com", false},
           {"http://shop.example.com", false},
           {"https://example.com.evil.com", false},
           {"null", false},
           {"", false},
       }) {
    EXPECT_EQ(OriginAllowed(c.origin, kPatterns), c.allowed) << c.origin;
  }
}

TEST(LoopbackHostTest, OnlyTheLoopbackNamesWithAnyPort) {
  struct Case {
    std::string_view host;
    bool loopback;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"127.0.0.1", true},
           {"127.0.0.1:21321", true},
           {"localhost", true},
           {"LocalHost:80", true},
           {"[::1]", true},
           {"[::1]:21321", true},
           {"attacker.example", false},
           {"attacker.example:21321", false},
           {"127.0.0.1.nip.io", false},
           {"localhost.evil.com", false},
           {"127.0.0.2", false},
           {"127.0.0.1:abc", false},
           {"127.0.0.1:", false},
           {"[::1", false},
           {"[::1]80", false},
           {"", false},
       }) {
    EXPECT_EQ(LoopbackHost(c.host), c.loopback) << c.host;
  }
}

// What the guard and the CORS layer answer a request, with the handler
// behind them answering 200 "reached".
struct Answer {
  int status;
  std::string body;
  std::map<std::string, std::string> headers;
};

// Sends one request through the layer on its own and copies out what the writer recorded, since
// the writer ends with this call. The body "reached" means that the layer let the request pass.
Answer Through(const Middleware& layer, std::string method, Headers headers) {
  Request request{.method = std::move(method), .path = "/x", .headers = std::move(headers)};
  RecordingWriter writer;
  layer([](Request&, ResponseWriter& w) { w.Write(200, "reached"); })(request, writer);
  return {writer.status, writer.body, writer.headers};
}

// The OPTIONS row shows that an allowed origin does not make up for a foreign host. The row with
// two origins has the allowed one first, so a guard reading only the first "Origin" would fail it.
// The last row is a read from a foreign origin, which the guard serves.
TEST(LoopbackGuardTest, RefusesForeignHostsAndWritesFromOtherOrigins) {
  const Middleware guard = LoopbackGuard(kPatterns);
  struct Case {
    std::string method;
    Headers headers;
    int status;
    std::string_view body;
  };
  // Both refusals are 403, so only the body tells which check refused.
  const std::string host_refused = "{\"error\":\"host not allowed\"}\n";
  const std::string origin_refused = "{\"error\":\"origin not allowed\"}\n";
  for (const Case& c : std::vector<Case>{
           {"GET", {{"Host", "127.0.0.1:21321"}}, 200, "reached"},
           {"GET", {}, 200, "reached"},
           {"GET", {{"Host", "rebound.example:21321"}}, 403, host_refused},
           {"OPTIONS", {{"Host", "rebound.example"}, {"Origin", "http://localhost:3000"}}, 403, host_refused},
           {"POST", {{"Host", "localhost:21321"}}, 200, "reached"},
           {"POST", {{"Host", "localhost"}, {"Origin", "http://localhost:5173"}}, 200, "reached"},
           {"POST", {{"Host", "localhost"}, {"Origin", "https://evil.com"}}, 403, origin_refused},
           {"POST", {{"Host", "localhost"}, {"Origin", "null"}}, 403, origin_refused},
           {"POST", {{"Host", "localhost"}, {"Origin", "http://localhost:5173"}, {"Origin", "https://evil.com"}}, 403,
            origin_refused},
           {"GET", {{"Host", "localhost"}, {"Origin", "https://evil.com"}}, 200, "reached"},
       }) {
    const Answer answer = Through(guard, c.method, c.headers);
    EXPECT_EQ(answer.status, c.status) << c.method << " " << c.headers.size();
    EXPECT_EQ(answer.body, c.body);
  }
}

// A plain GET from this origin would be served, so the 403 can come only from the upgrade flag.
// The request has no "Host", which passes the host check; a 101 would mean that the stub was
// reached.
TEST(LoopbackGuardTest, AnUpgradeFromAnotherOriginIsRefused) {
  Request request{.method = "GET", .path = "/ws", .headers = {{"Origin", "https://evil.com"}}, .upgrade = true};
  RecordingWriter writer;
  LoopbackGuard(kPatterns)([](Request&, ResponseWriter& w) { w.Write(101, ""); })(request, writer);
  EXPECT_EQ(writer.status, 403);
}

TEST(CorsTest, GrantsOnlyAllowedOriginsAndAnswersPreflightsItself) {
  const Middleware cors = Cors({.origins = kPatterns,
                                .methods = {"GET", "POST", "OPTIONS"},
                                .headers = {"Content-Type", "Accept"},
                                .maxAgeSeconds = 300});

  Answer read = Through(cors, "GET", {{"Origin", "https://shop.example.com"}});
  EXPECT_EQ(read.status, 200);
  // The origin itself comes back, not the pattern it fitted.
  EXPECT_EQ(read.headers["access-control-allow-origin"], "https://shop.example.com");

  Answer foreign = Through(cors, "GET", {{"Origin", "https://evil.com"}});
  EXPECT_EQ(foreign.body, "reached");
  // Absence is tested with contains(), because [] on a map would insert the name with an empty
  // value.
  EXPECT_FALSE(foreign.headers.contains("access-control-allow-origin"));

  Answer preflight = Through(cors, "OPTIONS",
                             {{"Origin", "http://localhost:3000"},
                              {"Access-Control-Request-Method", "POST"},
                              {"Access-Control-Request-Headers", "Content-Type"}});
  EXPECT_EQ(preflight.status, 204);
  // An empty body shows that the layer answered and the stub did not run.
  EXPECT_EQ(preflight.body, "");
  EXPECT_EQ(preflight.headers["access-control-allow-origin"], "http://localhost:3000");
  EXPECT_EQ(preflight.headers["access-control-allow-methods"], "POST");
  // Asked for as "Content-Type": the requested names are lower-cased before they are compared and
  // sent back.
  EXPECT_EQ(preflight.headers["access-control-allow-headers"], "content-type");
  EXPECT_EQ(preflight.headers["access-control-max-age"], "300");
  EXPECT_FALSE(preflight.headers.contains("access-control-allow-credentials"));

  // One thing is wrong in each request: the origin, then the method, then the header. The status
  // stays 204, so only the missing grant headers show the refusal.
  for (const Headers& refused : std::vector<Headers>{
           {{"Origin", "https://evil.com"}, {"Access-Control-Request-Method", "POST"}},
           {{"Origin", "http://localhost:3000"}, {"Access-Control-Request-Method", "DELETE"}},
           {{"Origin", "http://localhost:3000"},
            {"Access-Control-Request-Method", "POST"},
            {"Access-Control-Request-Headers", "X-Secret"}},
       }) {
    Answer answer = Through(cors, "OPTIONS", refused);
    EXPECT_EQ(answer.status, 204);
    EXPECT_FALSE(answer.headers.contains("access-control-allow-origin"));
    EXPECT_FALSE(answer.headers.contains("access-control-allow-methods"));
  }
}

}  // namespace
}  // namespace qb::httpserver
