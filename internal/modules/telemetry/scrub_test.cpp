#include "internal/modules/telemetry/scrub.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qb::telemetry {
namespace {

TEST(ScrubTest, SecretKeys) {
  for (std::string key :
       {"token", "access_token", "RefreshToken", "client_secret", "password", "passwd", "Authorization", "api_key",
        "apiKey", "x-api-key", "write_key", "analytics.write_key", "dsn", "cookie", "credentials"}) {
    EXPECT_TRUE(IsSecretKey(key)) << key;
  }
  for (std::string key : {"job_id", "error", "order_number", "idempotency_key", "path", "store_id", "url"}) {
    EXPECT_FALSE(IsSecretKey(key)) << key;
  }
}

TEST(ScrubTest, Texts) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"print failed: paper out", "print failed: paper out"},
      {"GET https://api.example.com/v1/orders?token=abc&page=2: 401",
       "GET https://api.example.com/v1/orders?[Filtered]: 401"},
      {"post http://h/x?a=1#frag failed", "post http://h/x?[Filtered]#frag failed"},
      {"dsn https://0123abcd@o1.ingest.example.io/42 rejected",
       "dsn https://[Filtered]@o1.ingest.example.io/42 rejected"},
      {"proxy http://user:hunter2@proxy:3128/ down", "proxy http://[Filtered]@proxy:3128/ down"},
      {"header Authorization: Bearer eyJabc.def-ghi_", "header Authorization: [Filtered] [Filtered]"},
      {"sent Basic dXNlcjpwYXNz", "sent Basic [Filtered]"},
      {"id token eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl here", "id token [Filtered] here"},
      {"refresh_token=r-123, user=7", "refresh_token=[Filtered], user=7"},
      {"password: hunter2 rejected", "password: [Filtered] rejected"},
      {R"(body {"api_key":"k-1","store":"s1"})", R"(body {"api_key":"[Filtered]","store":"s1"})"},
      {"write_key='wk live' bad", "write_key='[Filtered]' bad"},
      {R"(password = "two words")", R"(password = "[Filtered]")"},
      {"SECRET=x", "SECRET=[Filtered]"},
      // Code names that merely contain a word stay readable.
      {"in qb::auth::TokenStore::Load", "in qb::auth::TokenStore::Load"},
      {"token expired", "token expired"},
  };
  for (const auto& c : cases) EXPECT_EQ(ScrubText(c.in), c.out) << c.in;
}

TEST(ScrubTest, EventFieldsButNotFrames) {
  Event event;
  event.message = "login failed for https://idp/x?key=abc";
  event.exceptions.push_back({"std::runtime_error", "token=abc leaked", {{.function = "qb::auth::RefreshToken()"}}});
  event.tags = {{"task", "connect.sync"}, {"auth_token", "t"}};
  event.contexts["log"] = {{"job_id", std::string("j-1")},
                           {"api_key", std::string("k")},
                           {"pin_password", std::int64_t{1234}},
                           {"error", std::string("POST https://h/p?sig=1: 500")}};
  ScrubEvent(event);

  EXPECT_EQ(event.message, "login failed for https://idp/x?[Filtered]");
  EXPECT_EQ(event.exceptions[0].value, "token=[Filtered] leaked");
  EXPECT_EQ(event.exceptions[0].stack[0].function, "qb::auth::RefreshToken()");
  EXPECT_EQ(event.tags["task"], "connect.sync");
  EXPECT_EQ(event.tags["auth_token"], "[Filtered]");
  const Fields expected = {{"job_id", std::string("j-1")},
                           {"api_key", std::string("[Filtered]")},
                           {"pin_password", std::string("[Filtered]")},
                           {"error", std::string("POST https://h/p?[Filtered]: 500")}};
  EXPECT_EQ(event.contexts["log"], expected);
}

}  // namespace
}  // namespace qb::telemetry
