/*
 * Drives the HTTP client against a scripted local server and checks what it sends, how it reads
 * replies, when it renews tokens and what it logs. A test first puts credentials in place and
 * scripts replies per method and path, then calls the client and compares the requests the server
 * recorded, the log lines and the returned error. Scripted replies are used in order and the last
 * one keeps answering, so a single entry can serve many requests. Time that matters to token
 * expiry and back-off comes from the shared test clock, which tests advance by hand instead of
 * waiting.
 */
#include "internal/modules/connect/client/api_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "internal/config/file_provider.h"
#include "internal/jsonx/value.h"
#include "internal/modules/connect/client/api_error.h"
#include "internal/modules/connect/testing/client_fixture.h"

namespace qb::connect::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The headers a request carries even without credentials; the public form must send exactly these,
// and the other forms are described as this set plus their own.
const std::set<std::string> kContentHeaders = {"Content-Type", "Accept", "User-Agent", "X-App-Version"};

// Takes the set by value, so the shared constant stays unchanged and each case gets its own
// extended copy.
std::set<std::string> With(std::set<std::string> names, std::initializer_list<std::string> more) {
  names.insert(more);
  return names;
}

// The path decides which identity goes out: the three brenk prefixes get the device token, even
// the one below /v1/api/, while /v1/api/orders/ gets the staff and session tokens. Device proof
// uses that same staff path and adds the device token in a header of its own.
TEST_F(ClientTest, EachFormCarriesExactlyItsHeaders) {
  Pair();
  SignIn();
  // Scripts every path for all three methods, 15 routes, so a case may pick any pairing without
  // setup of its own.
  for (const char* path : {"/v1/public/brenk/ping/", "/v1/brenk/x/", "/v1/api/brenk/x/", "/v1/api/orders/", "/open/"}) {
    for (const char* method : {"GET", "POST", "DELETE"}) server_->Script(method, path, {Reply{}});
  }

  // The request is kept as a function so that it is sent inside the loop, under its own trace. An
  // empty authorization means that no such header is expected.
  struct Case {
    const char* what;
    std::function<Status()> send;
    std::string path;
    std::set<std::string> headers;
    std::string authorization;
  };
  const Case cases[] = {
      {"routed device path", [&] { return client_->Get(ctx_, "/v1/public/brenk/ping/"); }, "/v1/public/brenk/ping/",
       With(kContentHeaders, {"Authorization"}), "FartiZuihsy device-access"},
      {"routed brenk path", [&] { return client_->Post(ctx_, "/v1/brenk/x/", std::string("{}")); }, "/v1/brenk/x/",
       With(kContentHeaders, {"Authorization"}), "FartiZuihsy device-access"},
      {"routed api brenk path", [&] { return client_->Delete(ctx_, "/v1/api/brenk/x/"); }, "/v1/api/brenk/x/",
       With(kContentHeaders, {"Authorization"}), "FartiZuihsy device-access"},
      {"routed staff path", [&] { return client_->Get(ctx_, "/v1/api/orders/"); }, "/v1/api/orders/",
       With(kContentHeaders, {"Authorization", "X-Session-Token"}), "id-token"},
      {"public", [&] { return client_->GetPublic(ctx_, "/open/"); }, "/open/", kContentHeaders, ""},
      {"device proof", [&] { return client_->PostWithDeviceProof(ctx_, "/v1/api/orders/", std::string("{}")); },
       "/v1/api/orders/", With(kContentHeaders, {"Authorization", "X-Session-Token", "X-Brenk-Device-Token"}),
       "id-token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.send());
    // The newest recorded request is the one just sent, which holds because the cases run one
    // after another.
    auto sent = server_->Requests().back();
    EXPECT_EQ(sent.path, c.path);
    // Comparing whole sets makes an unexpected extra header fail just like a missing one. A
    // credential leaking into the public form would show up here.
    EXPECT_EQ(HeaderNames(sent), c.headers);
    EXPECT_EQ(sent.Header("Authorization").value_or(""), c.authorization);
    EXPECT_EQ(sent.Header("Content-Type"), "application/json");
    EXPECT_EQ(sent.Header("Accept"), "application/json");
    EXPECT_EQ(sent.Header("User-Agent"), "QuarnBrenk/1.2.3");
    EXPECT_EQ(sent.Header("X-App-Version"), "1.2.3");
    // The fallback equals the expected value, so these two checks pass when the header is absent
    // and only judge its content when present. Whether it should be there is settled by the set
    // comparison above.
    EXPECT_EQ(sent.Header("X-Session-Token").value_or("session-1"), "session-1");
    EXPECT_EQ(sent.Header("X-Brenk-Device-Token").value_or("device-access"), "device-access");
  }
}

// A trailing slash is dropped from the base URL, because paths begin with one. An empty setting
// falls back to the default, and the WebSocket base keeps host and port while http becomes ws and
// https becomes wss.
TEST_F(ClientTest, BaseURLSettingAndWebSocketBase) {
  auto configured = config::NewProvider({{"connect.base_url", "https://api.example.com/"}}, "");
  EXPECT_EQ(APISettings::FromConfig(*configured->Sub("connect")).base_url, "https://api.example.com");
  auto unset = config::NewProvider({{"connect.base_url", ""}}, "");
  EXPECT_EQ(APISettings::FromConfig(*unset->Sub("connect")).base_url, kDefaultBaseURL);

  EXPECT_EQ(NewClient("http://127.0.0.1:9/")->BaseURL(), "http://127.0.0.1:9");
  EXPECT_EQ(NewClient("http://127.0.0.1:9")->WebSocketBase(), "ws://127.0.0.1:9");
  EXPECT_EQ(NewClient("https://api.example.com")->WebSocketBase(), "wss://api.example.com");
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test: the built-in default must use https.
  EXPECT_EQ(std::string(kDefaultBaseURL).rfind("https://", 0), 0u);
}

TEST_F(ClientTest, RepliesBelow400DecodeAndErrorsAreAPIErrors) {
  // Five replies for the five requests below, taken in this order; moving a request changes which
  // reply it gets.
  server_->Script("GET", "/v1/api/brenk/item/", {Json(200, R"({"name":"tea","extra":1})"), Reply{.status = 200},
                                                 Reply{.status = 204}, Json(200, "not json"),
                                                 Json(404, R"({"message":"no such item"})")});
  Pair();
  std::string name = "untouched";
  // Writes to name only when the client hands over a parsed reply, so name doubles as a record of
  // whether the reader ran.
  auto read = [&](const jsonx::Value& reply) -> Status {
    name = std::string(reply.Find("name")->AsText().value());
    return Ok();
  };
  ASSERT_TRUE(client_->Get(ctx_, "/v1/api/brenk/item/", read));
  EXPECT_EQ(name, "tea");
  // Reset after the first read; otherwise the check below could not tell an uncalled reader from a
  // leftover value.
  name = "untouched";
  ASSERT_TRUE(client_->Get(ctx_, "/v1/api/brenk/item/", read)) << "an empty 200";
  ASSERT_TRUE(client_->Get(ctx_, "/v1/api/brenk/item/", read)) << "a 204";
  EXPECT_EQ(name, "untouched");

  auto garbled = client_->Get(ctx_, "/v1/api/brenk/item/", read);
  ASSERT_FALSE(garbled);
  EXPECT_THAT(garbled.error().Message(), ::testing::StartsWith("unmarshal response: "));

  // The server matches on the path alone, so the query still reaches the scripted 404. The error
  // must nevertheless report the URL with its query exactly as written, escapes included.
  auto missing = client_->Get(ctx_, "/v1/api/brenk/item/?q=a%20b", read);
  ASSERT_FALSE(missing);
  const APIError* reply = BareAPIError(missing.error());
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->StatusCode, 404);
  EXPECT_EQ(reply->Method, "GET");
  EXPECT_EQ(reply->URL, server_->BaseUrl() + "/v1/api/brenk/item/?q=a%20b");
  // The text shown to the caller is the message member of the error body, not the status.
  EXPECT_EQ(missing.error().Message(), "no such item");
}

// Each stage of a payment request is logged once, with the route cut at the question mark. The
// token in the query must therefore appear in no line at all, which the last loop checks over the
// whole log.
TEST_F(ClientTest, AppPaymentRequestsAreTraced) {
  SignIn();
  server_->Script("POST", "/v1/api/pos-pay/sessions/", {Json(409, R"({"code":"ALREADY_PAID","message":"paid"})")});
  EXPECT_FALSE(client_->Post(ctx_, "/v1/api/pos-pay/sessions/?token=secret", std::string("{}")));
  for (const char* message : {"scan request started", "scan HTTP sending", "scan HTTP response"}) {
    // Fatal on purpose: the next line indexes element 0, which must exist.
    ASSERT_EQ(log_.WithMessage(message).size(), 1u) << message;
    EXPECT_THAT(log_.WithMessage(message)[0], HasSubstr(R"("route":"/v1/api/pos-pay/sessions/")"));
  }
  auto failed = log_.WithMessage("scan request failed");
  ASSERT_EQ(failed.size(), 1u);
  // The error code comes from the reply body and the status from the HTTP response. For the
  // duration only the key is checked, since its value varies from run to run.
  for (const char* attr : {R"("http_status":409)", R"("error_code":"ALREADY_PAID")", R"("error_kind":"http_error")",
                           R"("error_type":"APIError")", R"("duration_ms":)"}) {
    EXPECT_THAT(failed[0], HasSubstr(attr));
  }
  for (const auto& line : log_.Lines()) EXPECT_THAT(line, ::testing::Not(HasSubstr("secret")));
}

TEST_F(ClientTest, TransportFailuresAndOverlongBodies) {
  auto reachability = NewReachability(nullptr, std::nullopt, clock_);
  client_->SetReachability(reachability);
  // The first body is 64 MiB plus one byte, far above the 4 MiB this path may return; the second
  // reply drops the connection.
  server_->Script("GET", "/open/", {Reply{.body = std::string((64u << 20) + 1, 'x')}, Reply{.drop = true}});

  auto big = client_->GetPublic(ctx_, "/open/");
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().Message(), "read response: body too large (this reply may have 4194304 bytes)");
  // Refusing a body for its size is an error for the caller, but the backend did answer, so it
  // must not count as offline.
  EXPECT_FALSE(reachability->DefinitelyOffline()) << "the reply came";

  auto dropped = client_->GetPublic(ctx_, "/open/?token=secret");
  ASSERT_FALSE(dropped);
  // The transport error names method and URL without the query, so a token passed there does not
  // end up in error texts.
  EXPECT_THAT(dropped.error().Message(), ::testing::StartsWith("http request: GET " + server_->BaseUrl() + "/open/: "));
  EXPECT_THAT(dropped.error().Message(), ::testing::Not(HasSubstr("secret")));
  EXPECT_TRUE(reachability->DefinitelyOffline());
}

// The size limit follows the path: 256 KiB for the ping, 8 MiB for catalog products, 4 MiB for
// orders. The tests go one byte over each, for instance 262144 + 1. A separate limit caps the
// number of JSON values.
TEST_F(ClientTest, AReplyIsBoundedByWhatItsEndpointSends) {
  // A JSON text of about `bytes` bytes: one string, or small numbers.
  const auto text = [](std::size_t bytes) { return "\"" + std::string(bytes - 2, 'x') + "\""; };
  // Builds an array of count zeros in 2 * count + 1 bytes. For 262144 zeros that is 524289 bytes,
  // well below 4 MiB, so it is the value limit and not the size limit that refuses it.
  const auto zeros = [](std::size_t count) {
    std::string json = "[0";
    for (std::size_t i = 1; i < count; ++i) json += ",0";
    return json + "]";
  };
  struct Case {
    std::string path, body, error;  // no error: read
  };
  // With 262143 zeros the array itself makes 262144 values, which is just allowed; one more zero
  // makes 262145 and fails.
  const std::vector<Case> cases = {
      {"/v1/public/brenk/ping/", text(200u << 10), ""},
      {"/v1/public/brenk/ping/", text((256u << 10) + 1),
       "read response: body too large (this reply may have 262144 bytes)"},
      {"/v1/api/brenk/catalog/products/?page=1", text(6u << 20), ""},
      {"/v1/api/brenk/catalog/products/?page=1", text((8u << 20) + 1),
       "read response: body too large (this reply may have 8388608 bytes)"},
      {"/v1/api/orders/", text(3u << 20), ""},
      {"/v1/api/orders/", text((4u << 20) + 1), "read response: body too large (this reply may have 4194304 bytes)"},
      // The array counts too.
      {"/v1/api/orders/", zeros(262143), ""},
      {"/v1/api/orders/", zeros(262144), "unmarshal response: more than 262144 values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " with " + std::to_string(c.body.size()) + " bytes");
    // The script is keyed by path, so the query is cut off. Without a question mark find returns
    // npos and substr keeps the whole string.
    server_->Script("GET", c.path.substr(0, c.path.find('?')), {Json(200, c.body)});
    auto read = client_->GetPublic(ctx_, c.path, [](const jsonx::Value&) { return Ok(); });
    EXPECT_EQ(read ? "" : read.error().Message(), c.error);
  }
}

// Items are handed on while the list is being read, so a read that fails later may already have
// delivered some. The body of a refused reply, however, must never reach the reader as items.
TEST_F(ClientTest, AListReadItemByItemHandsOnOnlyWhatAnAcceptedReplyCarries) {
  SignIn();
  // Stands in for a sign-in renewal: on a 401 the client calls it and then repeats the request,
  // which takes the second scripted reply.
  client_->SetRefreshUserTokenFn([this](const Context&) {
    client_->SetUserToken("renewed");
    return Ok();
  });
  struct Case {
    std::string what;
    std::vector<Reply> replies;
    std::vector<std::string> items;
    std::string error;  // none: read
  };
  // In the cut list only 1 arrives: the text ends right after 2, with neither a comma nor a
  // bracket to show that the number is complete. In the last case the reader's own error stops the
  // read after two items and comes back with the unmarshal prefix.
  const std::vector<Case> cases = {
      {"a list", {Json(200, R"([{"id":1}, 2 ,"x"])")}, {R"({"id":1})", "2", R"("x")"}, ""},
      {"an object's members", {Json(200, R"({"a":[1],"b":{}})")}, {"a=[1]", "b={}"}, ""},
      {"a refusal, then the renewed identity's list",
       {Json(401, R"(["not","items"])"), Json(200, "[7]")}, {"7"}, ""},
      {"a refusal", {Json(404, R"({"detail":"gone"})")}, {}, "404"},
      {"a cut list", {Json(200, "[1,2")}, {"1"}, "unmarshal response: the list ended before it was closed"},
      {"a reader's refusal", {Json(200, "[1,2,3]")}, {"1", "2"}, "unmarshal response: no room"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restores the first identity for each case, because the renewal case leaves the client with
    // the renewed token.
    client_->SetUserToken("id-token");
    server_->Script("GET", "/v1/api/orders/list/", c.replies);
    std::vector<std::string> items;
    // Array elements come with an empty key and object members with their name, hence entries such
    // as a=[1]. The raw text excludes surrounding blanks, so " 2 " is kept as "2".
    auto keep = [&](std::string_view key, const jsonx::Value& item) -> Status {
      if (item.Raw() == "3") return Fail("no room");
      items.push_back(key.empty() ? std::string(item.Raw()) : std::string(key) + "=" + std::string(item.Raw()));
      return Ok();
    };
    Status read = client_->GetItems(ctx_, "/v1/api/orders/list/", keep);
    EXPECT_EQ(items, c.items);
    if (c.error.empty()) {
      EXPECT_TRUE(read) << read.error().Message();
    } else if (c.error == "404") {
      ASSERT_FALSE(read);
      const APIError* refusal = AsAPIError(read.error());
      ASSERT_NE(refusal, nullptr) << read.error().Message();
      EXPECT_EQ(refusal->StatusCode, 404);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().Message(), c.error);
    }
  }
}

// Nothing is paired here. The failed refresh is only logged and the request goes on to load its
// credentials; that step fails and ends it before anything is sent.
TEST_F(ClientTest, UnpairedDeviceRequestFailsAfterTheRefreshIsTried) {
  auto sent = client_->Get(ctx_, "/v1/brenk/config/");
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().Message(), "load credentials: device is not paired");
  EXPECT_TRUE(Is(sent.error(), ErrDeviceNotPaired));
  EXPECT_TRUE(log_.Has("token refresh failed, proceeding with current token"));
  EXPECT_TRUE(server_->Requests().empty());
}

// A token with two minutes left is already due for renewal. Ten requests notice this at about the
// same time and must share one refresh; a second one would present a refresh token that the first
// has already replaced.
TEST_F(ClientTest, ConcurrentRequestsWithAnExpiringTokenRefreshOnce) {
  Pair(2min);
  // The 200 ms delay keeps the refresh in flight long enough for the other threads to run into it.
  server_->Script("POST", "/v1/public/brenk/token/refresh/",
                  {Reply{.status = 200,
                         .body = R"({"access_token":"fresh","refresh_token":"fresh-refresh","expires_in":3600})",
                         .delay = 200ms}});
  server_->Script("GET", "/v1/brenk/x/", {Reply{}});
  {
    // The threads join when this block closes, so all ten requests are done before the checks
    // below.
    std::vector<std::jthread> requests;
    for (int i = 0; i < 10; ++i) requests.emplace_back([&] { EXPECT_TRUE(client_->Get(ctx_, "/v1/brenk/x/")); });
  }
  auto refreshes = RequestsTo("/v1/public/brenk/token/refresh/");
  ASSERT_EQ(refreshes.size(), 1u);
  EXPECT_EQ(refreshes[0].body, R"({"device_id":"dev-1","refresh_token":"device-refresh"})");
  // The refresh identifies itself through the device id and refresh token in its body and carries
  // no access token.
  EXPECT_EQ(refreshes[0].Header("Authorization"), std::nullopt);
  for (const auto& request : RequestsTo("/v1/brenk/x/")) EXPECT_EQ(request.Header("Authorization"), "FartiZuihsy fresh");
  auto stored = auth_->Load(ctx_).value();
  // The new refresh token must be stored along with the access token, or the next renewal would
  // use the old one.
  EXPECT_EQ(stored.RefreshToken, "fresh-refresh");
  EXPECT_EQ(stored.ExpiresAt, clock_->Now() + 3600s);
}

// A lifetime that is zero, negative or absent is replaced by one hour; taken literally, it would
// leave a token that has expired on arrival.
TEST_F(ClientTest, RefreshWithoutALifetimeLastsAnHour) {
  for (const char* reply : {R"({"access_token":"a","refresh_token":"r","expires_in":0})",
                            R"({"access_token":"a","refresh_token":"r","expires_in":-5})",
                            R"({"access_token":"a","refresh_token":"r"})"}) {
    SCOPED_TRACE(reply);
    Pair(1min);
    server_->Script("POST", "/v1/public/brenk/token/refresh/", {Json(200, reply)});
    ASSERT_TRUE(client_->RefreshAccessToken(ctx_));
    EXPECT_EQ(auth_->Load(ctx_)->ExpiresAt, clock_->Now() + 1h);
  }
}

// The wait doubles from 2 s with each failure and is capped at 300 s, so 256 s is followed by 300
// s and not 512 s.
TEST_F(ClientTest, AFailingTokenRefreshBacksOffUntilOneSucceeds) {
  const std::string refresh = "/v1/public/brenk/token/refresh/";
  const auto refreshes = [&] { return RequestsTo(refresh).size(); };
  // Each step makes one refresh that reaches the server and fails, then tries again one second
  // before the wait ends and must be held back without a request. The last second then ends the
  // wait, so the next call may ask again. Held attempts do not lengthen the wait.
  const auto fail_for = [&](std::initializer_list<clock::Duration> waits) {
    for (const clock::Duration wait : waits) {
      const std::size_t asked = refreshes();
      EXPECT_FALSE(client_->RefreshAccessToken(ctx_));
      ASSERT_EQ(refreshes(), asked + 1);
      clock_->Advance(wait - 1s);
      auto held = client_->RefreshAccessToken(ctx_);
      ASSERT_FALSE(held);
      EXPECT_THAT(held.error().Message(), HasSubstr("token refresh backing off"));
      ASSERT_EQ(refreshes(), asked + 1) << "nothing is asked during the back-off of " << wait.count();
      clock_->Advance(1s);
    }
  };
  Pair(1min);
  server_->Script("POST", refresh, {Json(500, R"({"code":"server_error"})")});
  fail_for({2s, 4s, 8s, 16s, 32s, 64s, 128s, 256s, 300s, 300s});

  // The loop above left the clock at the end of the last wait, which is why this refresh goes out
  // at once.
  server_->Script("POST", refresh, {Json(200, R"({"access_token":"a","refresh_token":"r","expires_in":3600})")});
  ASSERT_TRUE(client_->RefreshAccessToken(ctx_));
  // A success starts the next run of failures from the shortest wait.
  clock_->Advance(1h);
  server_->Script("POST", refresh, {Json(500, R"({"code":"server_error"})")});
  fail_for({2s, 4s});
}

// Only a 403 with the code permission_denied counts as a revocation. The same code with a 401, or
// a 403 with another code, is an ordinary refresh failure.
TEST_F(ClientTest, RevokedPairingIsReportedOncePerPairing) {
  // Atomic because the callback may run on another thread, as the polling below allows for.
  std::atomic<int> reported = 0;
  client_->SetOnPairingRevokedFn([&] { ++reported; });
  const std::string revoked = R"({"code":"permission_denied","message":"revoked"})";
  // Storing test credentials again does not count as a new pairing, so two refusals in a row still
  // belong to one; only SavePairing starts a new one.
  auto refuse = [&](Reply reply) {
    clock_->Advance(300s);  // past the back-off of the refusal before
    Pair(1min);
    server_->Script("POST", "/v1/public/brenk/token/refresh/", {reply});
    EXPECT_FALSE(client_->RefreshAccessToken(ctx_));
  };
  auto revocations = [&] { return log_.WithMessage("device pairing has been revoked — this terminal must be re-paired"); };

  refuse(Json(403, R"({"code":"other"})"));
  refuse(Json(401, revoked));
  EXPECT_TRUE(revocations().empty()) << "ordinary refresh failures";

  refuse(Json(403, revoked));
  refuse(Json(403, revoked));
  ASSERT_EQ(revocations().size(), 1u);
  EXPECT_THAT(revocations()[0], HasSubstr(R"("action":"pair again with a fresh code from Quarn Ostrel")"));
  // Waits up to one second (100 times 10 ms) for the callback, which need not have run when the
  // refresh returns.
  for (int i = 0; i < 100 && reported < 1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(reported, 1);

  // A new pairing can be revoked again in the same run.
  ASSERT_TRUE(client_->SavePairing(ctx_, PairResponse{.Device = {.ID = "dev-2", .Store = 7, .Name = "Till"}, .AccessToken = "a", .RefreshToken = "r"}));
  refuse(Json(403, revoked));
  EXPECT_EQ(revocations().size(), 2u);
  for (int i = 0; i < 100 && reported < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(reported, 2);
}

// A 307 asks for the same method and body at the new address, so following it would hand the order
// and its credentials to another server. The second server must see no request.
TEST_F(ClientTest, ARedirectIsAnErrorAndCarriesNothingOn) {
  auto elsewhere = fakes::HttpFake::Start();
  server_->Script("POST", "/v1/api/orders/",
                  {Reply{.status = 307, .headers = {{"Location", elsewhere->BaseUrl() + "/v1/api/orders/"}}}});
  Pair();
  client_->SetUserToken("id-token");
  client_->SetSessionToken("session-1");
  auto sent = client_->Post(ctx_, "/v1/api/orders/", std::string(R"({"total":"1.00"})"));
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().Message(), "backend redirected the request (HTTP 307); not followed");
  EXPECT_TRUE(elsewhere->Requests().empty());
}

// Any https host qualifies, while plain http is accepted only for loopback names and addresses.
TEST_F(ClientTest, CredentialsGoOnlyOverTLSOrToThisMachine) {
  for (const char* url : {"https://api.example.com", "http://127.0.0.1:9", "http://localhost:9", "http://[::1]:9"}) {
    EXPECT_TRUE(NewClient(url)->CredentialsAllowed()) << url;
  }
  auto insecure = NewClient("http://backend.example");
  EXPECT_FALSE(insecure->CredentialsAllowed());
  Pair();
  insecure->SetUserToken("id-token");
  insecure->SetSessionToken("session-1");
  auto refresh = insecure->RefreshToken(ctx_, "dev-1", "device-refresh");
  ASSERT_FALSE(refresh);
  // Covers a device path, a staff path, device proof and a direct refresh, which would send its
  // token in the body. All four are refused with the same error, yet the log names the problem
  // only once.
  const Error refused[] = {insecure->Get(ctx_, "/v1/brenk/x/").error(), insecure->Get(ctx_, "/v1/api/orders/").error(),
                           insecure->PostWithDeviceProof(ctx_, "/v1/api/voids/", std::nullopt).error(),
                           refresh.error()};
  for (const Error& error : refused) EXPECT_TRUE(Is(error, ErrInsecureBaseURL)) << error.Message();
  EXPECT_EQ(log_.WithMessage("insecure base URL: credentials need https").size(), 1u);
}

// Even a 503 proves that the backend answered. Running into a deadline counts against it, while a
// cancellation by the caller leaves the state as it was.
TEST_F(ClientTest, EveryReplyCountsAsReachableButACancelledRequestCountsNot) {
  testsupport::CapturedLog reach_log;
  auto reachability = NewReachability(nullptr, reach_log.Logger(), clock_);
  client_->SetReachability(reachability);
  auto changes = [&] { return reach_log.WithMessage("backend reachability changed").size(); };
  server_->Script("GET", "/open/", {Reply{.status = 503}});
  server_->Script("GET", "/slow/", {Reply{.delay = 5s}});

  EXPECT_FALSE(client_->GetPublic(ctx_, "/open/"));
  // The first reply moves the state to online, which is the one change; the count then has to stay
  // at 1 through the cancellation.
  EXPECT_EQ(changes(), 1u);
  EXPECT_TRUE(reachability->Online());

  auto [cancelled, cancel] = WithCancel(ctx_);
  // Cancels only after the server has seen the second request, so the cancellation hits one that
  // is in flight and not one still to be sent. The thread holds its own copy of cancel.
  std::jthread canceller([&, cancel = cancel] {
    if (server_->WaitForRequests(2, 5s)) cancel();
  });
  EXPECT_FALSE(client_->GetPublic(cancelled, "/slow/"));
  EXPECT_EQ(changes(), 1u) << "a cancellation says nothing about the backend";

  auto [deadline, stop] = WithTimeout(ctx_, 100ms);
  EXPECT_FALSE(client_->GetPublic(deadline, "/slow/"));
  EXPECT_TRUE(reachability->DefinitelyOffline()) << "a deadline counts as a failure";
  // Called after the request has returned, so it was the 100 ms deadline that ended the request
  // and not this call.
  stop();
}

// The probe only asks whether anything answers, so a 500 counts as online. It goes out without
// credentials although the client is both paired and signed in.
TEST_F(ClientTest, HealthProbe) {
  auto reachability = NewReachability(nullptr, std::nullopt, clock_);
  client_->ProbeReachability(ctx_);
  EXPECT_TRUE(server_->Requests().empty()) << "without a judge the probe does nothing";

  client_->SetReachability(reachability);
  Pair();
  SignIn();
  server_->Script("GET", "/health", {Reply{.status = 500, .body = "down"}});
  client_->ProbeReachability(ctx_);
  auto probe = RequestsTo("/health");
  ASSERT_EQ(probe.size(), 1u);
  EXPECT_EQ(probe[0].Header("User-Agent"), "QuarnBrenk/1.2.3");
  EXPECT_EQ(probe[0].Header("X-App-Version"), "1.2.3");
  for (const char* absent : {"Authorization", "X-Session-Token", "Content-Type"}) {
    EXPECT_EQ(probe[0].Header(absent), std::nullopt) << absent;
  }
  EXPECT_TRUE(reachability->Online());

  // The address has to be read before the server is destroyed on the next lines; after that
  // nothing answers there and the probe must report offline.
  auto gone = NewClient(server_->BaseUrl());
  gone->SetReachability(reachability);
  server_.reset();
  gone->ProbeReachability(ctx_);
  EXPECT_TRUE(reachability->DefinitelyOffline());
}

}  // namespace
}  // namespace qb::connect::testing
