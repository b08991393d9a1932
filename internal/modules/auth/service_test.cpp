/*
 * Drives the sign-in service from code request to sign-out against two fake HTTP servers, one for
 * the backend and one for the identity provider, then checks what was sent, what was stored, what
 * was published and what was logged. The fixture shares one state, one client, one bus and one
 * clock between test and service, so a test can prepare a sign-in directly and read the effects
 * without going through the service. Server replies are scripted per path before the call under
 * test, and the recorded requests and events pile up over a test. The last tests need no fixture:
 * they check the ID token reader, the lifetime parser and the user-facing error texts as plain
 * functions.
 */
#include "internal/modules/auth/service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>

#include "internal/events/testing/recording_bus.h"
#include "internal/modules/auth/friendly_error.h"
#include "internal/modules/auth/identity/id_token.h"
#include "internal/modules/auth/preferences/recent_emails_repo.h"
#include "internal/modules/connect/client/api_error.h"
#include "internal/modules/connect/client/staff_scope.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/kiosk/topics.h"
#include "tests/fakes/identity_provider.h"

namespace qb::auth {
namespace {

using connect::testing::HeaderNames;
using connect::testing::Json;
using fakes::Reply;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

constexpr std::string_view kVerifyPath = "/v1/public/auth/magic-link/verify/";
constexpr std::string_view kSessionsPath = "/v1/api/auth/sessions/";
// Has characters that must be escaped in a query.
constexpr std::string_view kAPIKey = "web key+1/2";
// Form-style escaping of the key above: the space becomes a plus sign, the plus becomes %2B and
// the slash becomes %2F. An unescaped plus would be read back as a space and the key would no
// longer match.
constexpr std::string_view kEscapedKey = "key=web+key%2B1%2F2";

// Keeps the order of publication, so comparing the result with ElementsAre checks the order of
// events and also that nothing else was published.
std::vector<std::string> Topics(const events::testing::RecordingBus& bus) {
  std::vector<std::string> topics;
  for (const auto& event : bus.All()) topics.push_back(event.Type);
  return topics;
}

// The state, client, bus and clock outlive any one service here. A test may replace service_ or
// build a second one with another key and still see the same sign-in.
class ServiceTest : public connect::testing::ClientTest {
 protected:
  // The base setup must run first, since the database, clock and backend server used below come
  // from it. The scripted replies form a sign-in that succeeds at every step; scripting a path
  // again replaces its reply, which is how a test makes one step fail.
  void SetUp() override {
    ClientTest::SetUp();
    // The subject is what the service should read back as the user id from the ID token, so a
    // successful sign-in ends with uid-42 in the state.
    identity_ = fakes::FakeIdentityProvider::Serve(*idp_server_, {.subject = "uid-42", .api_key = std::string(kAPIKey)});
    recent_ = std::make_shared<RecentEmailsRepo>(*db_, *clock_);
    service_ = NewService(std::string(kAPIKey));
    server_->Script("POST", "/v1/public/auth/magic-link/request/", {Json(200, "{}")});
    server_->Script("POST", "/v1/public/auth/magic-link/request-sms/", {Json(200, "{}")});
    server_->Script("POST", std::string(kVerifyPath), {Json(200, R"({"custom_token":"custom-1"})")});
    server_->Script("POST", "/v1/public/auth/magic-link/verify-sms/", {Json(200, R"({"custom_token":"custom-1"})")});
    server_->Script("POST", std::string(kSessionsPath), {Json(201, R"({"session_token":"session-1","id":"9"})")});
    server_->Script("DELETE", "/v1/api/auth/sessions/current/", {Json(204, "")});
  }

  // IdentityHttp is left out, so the service makes its own client for the provider and does not
  // share the backend client, with its application headers. An empty key gives a service that must
  // fail before it contacts the provider.
  std::unique_ptr<Service> NewService(std::string key) {
    return std::make_unique<Service>(ServiceDeps{
        .Client = client_,
        .State = state_,
        .RecentEmails = recent_,
        .Bus = bus_,
        .Logger = log_.Logger(),
        .WebAPIKey = std::move(key),
        .Endpoints = {.sign_in_base = idp_server_->BaseUrl(), .token_url = idp_server_->BaseUrl() + "/v1/token"},
        .Clock = clock_,
    });
  }

  // A verified identity whose token expires `valid_for` from now, signed in at store 7.
  void SignInWithExpiry(clock::Duration valid_for, std::string refresh_token = "refresh-0") {
    // Writes the credentials straight into the state and the client, so no request or event is
    // recorded before the test begins. Both must hold the same tokens, because the service keeps
    // them in step. A negative valid_for gives a token that has already expired, and an empty
    // refresh_token a sign-in that cannot be refreshed.
    state_->SetFirebaseSession("id-0", std::move(refresh_token), clock_->Now() + valid_for);
    state_->SetSession("session-0", UserInfo{.ID = "5", .Email = "a@b.co"}, StoreInfo{.ID = "7"});
    client_->SetUserTokenWithExpiry("id-0", clock_->Now() + valid_for);
    client_->SetSessionToken("session-0");
  }

  // Declared before service_ and so destroyed after it: the server is still there for as long as
  // the service may talk to it.
  std::unique_ptr<fakes::HttpFake> idp_server_ = fakes::HttpFake::Start();
  std::shared_ptr<fakes::FakeIdentityProvider> identity_;
  std::shared_ptr<AuthState> state_ = NewAuthState();
  std::shared_ptr<events::testing::RecordingBus> bus_ = std::make_shared<events::testing::RecordingBus>();
  std::shared_ptr<RecentEmailsRepo> recent_;
  std::unique_ptr<Service> service_;
};

TEST_F(ServiceTest, EmailSignInSendsEachRequestAsTheBackendAndProviderExpect) {
  const LoginIdentifier email{std::string(kLoginEmail), "ann@shop.co"};
  ASSERT_TRUE(service_->RequestCode(ctx_, email));
  ASSERT_TRUE(service_->VerifyCode(ctx_, email, "123456"));
  // The user passed in has no e-mail address and the session is already open. The address found in
  // the state further down must therefore come from the identifier used to sign in, and this call
  // must not open a second session.
  ASSERT_TRUE(service_->CreateSession(ctx_, "7", "Main", "NGN", UserInfo{.ID = "5", .FirstName = "Ann"}, {"org-1"}));

  const auto asked = RequestsTo("/v1/public/auth/magic-link/request/");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].body, R"({"email":"ann@shop.co","platform":"brenk"})");
  const auto verified = RequestsTo(std::string(kVerifyPath));
  ASSERT_EQ(verified.size(), 1u);
  EXPECT_EQ(verified[0].body, R"({"email":"ann@shop.co","code":"123456"})");

  const auto exchanged = identity_->SignInRequests();
  ASSERT_EQ(exchanged.size(), 1u);
  EXPECT_EQ(exchanged[0].query, kEscapedKey);
  // Compared as parsed JSON, so the order of the fields does not matter here, while the backend
  // bodies above are compared as exact text.
  EXPECT_EQ(nlohmann::json::parse(exchanged[0].body),
            nlohmann::json({{"token", "custom-1"}, {"returnSecureToken", true}}));
  EXPECT_EQ(exchanged[0].Header("Content-Type"), "application/json");
  for (const auto& name : HeaderNames(exchanged[0])) {
    EXPECT_THAT(name, Not(::testing::StartsWith("X-"))) << "application header sent to the identity provider";
  }
  EXPECT_FALSE(exchanged[0].Header("Authorization"));

  // One session, opened right after verification with the new ID token.
  const auto sessions = RequestsTo(std::string(kSessionsPath));
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].body, R"({"app":"kiosk","device_name":"Quarn Brenk","device_type":"desktop"})");
  // The header holds the ID token exactly as stored, with no scheme word in front of it.
  EXPECT_EQ(sessions[0].Header("Authorization"), state_->FirebaseToken());

  EXPECT_EQ(state_->FirebaseUID(), "uid-42");
  EXPECT_EQ(state_->FirebaseRefreshToken(), identity_->LastRefreshToken());
  // The fixture's clock moves by hand, so the expiry can be compared exactly instead of within a
  // tolerance.
  EXPECT_EQ(state_->FirebaseTokenExpiresAt(), clock_->Now() + 1h);
  EXPECT_TRUE(state_->IsAuthenticated());
  // The three parts are user, store and session token. The id 9 in the session reply is not used
  // for any of them.
  EXPECT_EQ(state_->SessionIdentity(), (SessionIdentity{"5", "7", "session-1"}));
  EXPECT_EQ(state_->User()->Email, "ann@shop.co");
  EXPECT_EQ(state_->Store(), (StoreInfo{"7", "Main", "NGN", "org-1"}));
  EXPECT_EQ(client_->UserToken(), state_->FirebaseToken());

  const auto logged_in = bus_->Of<std::shared_ptr<const kiosk::UserLoggedInPayload>>("kiosk.user.logged_in");
  ASSERT_EQ(logged_in.size(), 1u);
  EXPECT_EQ(logged_in[0]->Email, "ann@shop.co");
  EXPECT_EQ(logged_in[0]->StoreID, "7");
  // The event leaves the user id and role blank even though the state knows user 5, so a
  // subscriber that needs the id has to get it elsewhere.
  EXPECT_EQ(logged_in[0]->UserID, "");
  EXPECT_EQ(logged_in[0]->Role, "");
  EXPECT_THAT(*recent_->All(ctx_), ElementsAre("ann@shop.co"));
  for (const auto& line : log_.Lines()) EXPECT_THAT(line, Not(HasSubstr("web key"))) << line;
}

// The phone path mirrors the e-mail path with its own endpoints and body fields. The code 0042
// also shows that codes are handled as text: read as a number, it would lose its leading zeros.
TEST_F(ServiceTest, TextMessageSignInFillsThePhoneFromTheRequestedNumber) {
  const LoginIdentifier phone{std::string(kLoginPhone), "+2348030000000"};
  // A failed request still becomes the last identifier.
  server_->Script("POST", "/v1/public/auth/magic-link/request-sms/", {Json(503, R"({"code":"sms_send_failed"})")});
  EXPECT_FALSE(service_->RequestCode(ctx_, phone));
  ASSERT_TRUE(service_->VerifyCode(ctx_, phone, "0042"));
  ASSERT_TRUE(service_->CreateSession(ctx_, "7", "Main", "NGN", UserInfo{.ID = "5"}));

  EXPECT_EQ(RequestsTo("/v1/public/auth/magic-link/request-sms/").at(0).body, R"({"phone_number":"+2348030000000"})");
  EXPECT_EQ(RequestsTo("/v1/public/auth/magic-link/verify-sms/").at(0).body,
            R"({"phone_number":"+2348030000000","code":"0042"})");
  EXPECT_EQ(state_->User()->PhoneNumber, "+2348030000000");
  // No organization ids were passed, so the store gets an empty one, and a phone number must not
  // end up among the recent e-mail addresses.
  EXPECT_EQ(state_->Store()->OrganizationID, "");
  EXPECT_TRUE(recent_->All(ctx_)->empty());
}

TEST_F(ServiceTest, AFailedSessionAfterVerifyIsOpenedByCreateSession) {
  // The first reply answers the attempt made inside VerifyCode, the second the one made by
  // CreateSession.
  server_->Script("POST", std::string(kSessionsPath),
                  {Json(503, "{}"), Json(201, R"({"session_token":"session-2"})")});
  const LoginIdentifier email{std::string(kLoginEmail), "ann@shop.co"};
  // Verification still succeeds although the session request got a 503: the identity token is kept
  // and only the staff session is absent. CreateSession finds no session token and asks again,
  // which makes two requests in all.
  ASSERT_TRUE(service_->VerifyCode(ctx_, email, "1"));
  EXPECT_TRUE(log_.Has("failed to create session after verify; relying on reactive re-mint"));
  EXPECT_EQ(state_->SessionToken(), "");
  EXPECT_FALSE(state_->FirebaseToken().empty());
  EXPECT_EQ(state_->SessionIdentity(), SessionIdentity{});

  ASSERT_TRUE(service_->CreateSession(ctx_, "7", "Main", "NGN", UserInfo{.ID = "5"}));
  EXPECT_EQ(state_->SessionToken(), "session-2");
  EXPECT_EQ(RequestsTo(std::string(kSessionsPath)).size(), 2u);
}

// With no identity token there is nothing to open a session with, so the call has to fail before
// the login event goes out. EnsureSession refuses for the same reason.
TEST_F(ServiceTest, CreateSessionBeforeVerificationPublishesNothing) {
  auto created = service_->CreateSession(ctx_, "7", "Main", "NGN", UserInfo{});
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().Message(), "no firebase token — verify code first");
  EXPECT_TRUE(bus_->All().empty());
  EXPECT_FALSE(service_->EnsureSession(ctx_));
}

TEST_F(ServiceTest, VerifyFailuresStoreNothing) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string error;
  };
  // Each error text is matched as a prefix, so the wording of a wrapped backend error may follow
  // it. The cases stop the sign-in at different points: before the exchange, at the provider's
  // status, while reading the user id, at an empty token, and at the backend's own check of the
  // code.
  const std::vector<Case> cases = {
      {"no key", [&] { service_ = NewService(""); }, "exchange firebase token: firebase API key not configured"},
      {"refused",
       [&] { identity_->ScriptSignIn({Json(400, R"({"error":"INVALID_CUSTOM_TOKEN"})")}); },
       R"(exchange firebase token: firebase auth error (status 400): {"error":"INVALID_CUSTOM_TOKEN"})"},
      {"two-part token",
       [&] { identity_->ScriptSignIn({Json(200, R"({"idToken":"a.b","refreshToken":"r","expiresIn":"60"})")}); },
       "exchange firebase token: extract uid from token: invalid JWT: expected 3 parts, got 2"},
      {"empty token",
       [&] { identity_->ScriptSignIn({Json(200, R"({"idToken":"","refreshToken":"r"})")}); },
       "exchange firebase token: firebase returned empty ID token"},
      {"code refused", [&] { server_->Script("POST", std::string(kVerifyPath), {Json(400, R"({"code":"invalid_code"})")}); },
       "verify code: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    // Requests from earlier cases stay recorded, so the check below compares with the count before
    // this call and not with zero.
    const std::size_t sent = identity_->SignInRequests().size();
    auto verified = service_->VerifyCode(ctx_, {std::string(kLoginEmail), "ann@shop.co"}, "1");
    ASSERT_FALSE(verified);
    EXPECT_THAT(verified.error().Message(), ::testing::StartsWith(c.error));
    // A missing key stops the exchange before it is sent, and a refused code never yields a custom
    // token to exchange. In both cases the provider must not be contacted.
    if (c.name == "no key" || c.name == "code refused") {
      EXPECT_EQ(identity_->SignInRequests().size(), sent);
    }
    // The two-part token matters most here: the provider answered 200, yet the user id cannot be
    // read, so the token must not be stored without one.
    EXPECT_EQ(state_->FirebaseToken(), "");
    EXPECT_EQ(state_->FirebaseUID(), "");
    // Puts key and replies back, so that the next case differs from a working sign-in in one
    // respect only.
    service_ = NewService(std::string(kAPIKey));
    identity_->ScriptSignIn({});
    server_->Script("POST", std::string(kVerifyPath), {Json(200, R"({"custom_token":"custom-1"})")});
  }
}

// The key travels in the query string, so a transport error that quoted the request URL would
// carry it into messages and logs. The error must keep its cause but leave out the host and the
// query.
TEST_F(ServiceTest, ATransportFailureNamesNeitherTheProviderAddressNorItsKey) {
  identity_->ScriptSignIn({Reply{.drop = true}});
  auto verified = service_->VerifyCode(ctx_, {std::string(kLoginEmail), "ann@shop.co"}, "1");
  ASSERT_FALSE(verified);
  EXPECT_THAT(verified.error().Message(), ::testing::StartsWith("exchange firebase token: http request: "));
  EXPECT_THAT(verified.error().Message(), Not(HasSubstr("127.0.0.1")));
  EXPECT_THAT(verified.error().Message(), Not(HasSubstr("key")));
}

TEST_F(ServiceTest, RefreshActsOnlyInsideTheLastThirtySeconds) {
  SignInWithExpiry(4min);
  ASSERT_TRUE(service_->RefreshFirebaseToken(ctx_));
  EXPECT_TRUE(identity_->RefreshRequests().empty());

  // Moves 3 min 40 s ahead, which leaves 20 s of the token's four minutes and so falls inside the
  // 30 s window. The call before it, with the full four minutes left, had to return success
  // without sending anything.
  clock_->Advance(4min - 20s);
  ASSERT_TRUE(service_->RefreshFirebaseToken(ctx_));
  const auto refreshes = identity_->RefreshRequests();
  ASSERT_EQ(refreshes.size(), 1u);
  EXPECT_EQ(refreshes[0].body, "grant_type=refresh_token&refresh_token=refresh-0");
  EXPECT_EQ(refreshes[0].query, kEscapedKey);
  EXPECT_EQ(refreshes[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(state_->FirebaseRefreshToken(), identity_->LastRefreshToken());
  EXPECT_EQ(state_->FirebaseTokenExpiresAt(), clock_->Now() + 1h);
  EXPECT_EQ(client_->UserToken(), state_->FirebaseToken());
  EXPECT_TRUE(state_->IsAuthenticated());

  // No expiry known: never refreshed, even after a 401.
  state_->SetFirebaseSession("id", "refresh", std::nullopt);
  ASSERT_TRUE(service_->RefreshFirebaseToken(ctx_));
  // The count is still the one from the refresh above, so the call without an expiry sent nothing.
  EXPECT_EQ(identity_->RefreshRequests().size(), 1u);
}

// With 10 s left both callers want a refresh, and the 300 ms delay keeps the first one busy while
// the second arrives. The second waits its turn, then must look at the expiry again: it is now an
// hour away, so it returns success without a request. A check made only before waiting would send
// two.
TEST_F(ServiceTest, ConcurrentCallersShareOneRefresh) {
  SignInWithExpiry(10s);
  identity_->ScriptRefresh({Reply{.delay = 300ms}});
  auto first = std::async(std::launch::async, [&] { return service_->RefreshFirebaseToken(ctx_); });
  auto second = std::async(std::launch::async, [&] { return service_->RefreshFirebaseToken(ctx_); });
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  EXPECT_EQ(identity_->RefreshRequests().size(), 1u);
}

// A 401 means the refresh token itself is no longer accepted, so trying again cannot help and the
// whole sign-in is dropped from state and client. The revoked event comes before the logged-out
// one, so subscribers learn the reason first.
TEST_F(ServiceTest, ARejectedRefreshSignsOutAsRevoked) {
  SignInWithExpiry(-10s);
  identity_->ScriptRefresh({Json(401, std::string(300, 'x'))});
  auto refreshed = service_->RefreshFirebaseToken(ctx_);
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(refreshed.error().Message(), "firebase refresh rejected (status 401)");
  EXPECT_THAT(Topics(*bus_), ElementsAre("kiosk.session.revoked", "kiosk.user.logged_out"));
  EXPECT_FALSE(state_->IsAuthenticated());
  EXPECT_EQ(state_->FirebaseRefreshToken(), "");
  EXPECT_EQ(client_->UserToken(), "");
  const auto warned = log_.WithMessage("firebase refresh rejected — session revoked");
  ASSERT_EQ(warned.size(), 1u);
  // The reply has 300 characters; the log keeps the first 200 and marks the cut with an ellipsis.
  // The error returned to the caller gives the status alone.
  EXPECT_THAT(warned[0], HasSubstr(std::string(200, 'x') + "…\""));
  EXPECT_THAT(warned[0], Not(HasSubstr(std::string(201, 'x'))));
}

// A server error or a lost connection says nothing about whether the sign-in is still valid. The
// call fails, but tokens, session and bus stay as they were, and a later call can try again.
TEST_F(ServiceTest, OtherRefreshFailuresKeepTheSignIn) {
  SignInWithExpiry(5s);
  // A dropped reply on a kept connection is sent again once by the client.
  identity_->ScriptRefresh({Json(503, std::string(250, 'y')), Reply{.drop = true}, Reply{.drop = true}});
  auto unavailable = service_->RefreshFirebaseToken(ctx_);
  ASSERT_FALSE(unavailable);
  // Unlike the 401 case, the reply text goes into the error itself, here cut from 250 to 200
  // characters.
  EXPECT_EQ(unavailable.error().Message(), "firebase refresh unexpected status 503: " + std::string(200, 'y') + "…");
  auto dropped = service_->RefreshFirebaseToken(ctx_);
  ASSERT_FALSE(dropped);
  EXPECT_THAT(dropped.error().Message(), ::testing::StartsWith("firebase refresh http: "));
  EXPECT_THAT(dropped.error().Message(), Not(HasSubstr("key")));
  // Without a key nothing is sent.
  const auto sent = identity_->RefreshRequests().size();
  // This service shares the state whose token still has 5 s left, so it does want to refresh and
  // gets as far as the missing key.
  auto keyless = NewService("")->RefreshFirebaseToken(ctx_);
  ASSERT_FALSE(keyless);
  EXPECT_EQ(keyless.error().Message(), "firebase API key not configured");
  EXPECT_EQ(identity_->RefreshRequests().size(), sent);

  EXPECT_TRUE(state_->IsAuthenticated());
  EXPECT_EQ(state_->FirebaseToken(), "id-0");
  EXPECT_TRUE(bus_->All().empty());
}

TEST_F(ServiceTest, AnOverlongProviderReplyIsReadNoFurther) {
  SignInWithExpiry(5s);
  // 300u << 10 is 307200 bytes, above the limit of 262144 (256 << 10). The reply is well-formed
  // JSON with status 200, so size is the only ground for refusing it.
  identity_->ScriptRefresh({Json(200, R"({"id_token":")" + std::string(300u << 10, 'x') + R"("})")});
  auto refreshed = service_->RefreshFirebaseToken(ctx_);
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(refreshed.error().Message(), "firebase refresh http: response body exceeds 262144 bytes");
  EXPECT_EQ(state_->FirebaseToken(), "id-0");
}

TEST_F(ServiceTest, ARefreshWithoutANewRefreshTokenKeepsTheOldOne) {
  SignInWithExpiry(5s);
  // Two gaps in one reply: no refresh_token, so refresh-0 must survive, because overwriting it
  // with an empty value would make the next refresh end the sign-in; and a lifetime that is not a
  // number, which counts as one hour.
  identity_->ScriptRefresh({Json(200, R"({"id_token":"id-1","expires_in":"abc"})")});
  ASSERT_TRUE(service_->RefreshFirebaseToken(ctx_));
  EXPECT_EQ(state_->FirebaseRefreshToken(), "refresh-0");
  EXPECT_EQ(state_->FirebaseToken(), "id-1");
  EXPECT_EQ(state_->FirebaseTokenExpiresAt(), clock_->Now() + 1h);
  const auto refreshed = log_.WithMessage("firebase token refreshed");
  ASSERT_EQ(refreshed.size(), 1u);
  EXPECT_THAT(refreshed[0], HasSubstr(R"("rotated_refresh_token":false)"));
}

// The reply ends inside the refresh token's string. JSON parser messages tend to quote the text
// last read, which here would be part of a credential, so the error may give the position but not
// the input. The stored refresh token stays, although the reply's id_token was complete.
TEST_F(ServiceTest, AReplyCutInsideATokenNeverQuotesIt) {
  SignInWithExpiry(5s);
  identity_->ScriptRefresh({Json(200, R"({"id_token":"id-1","refresh_token":"AMf-rotated-secr)")});
  auto refreshed = service_->RefreshFirebaseToken(ctx_);
  ASSERT_FALSE(refreshed);
  EXPECT_THAT(refreshed.error().Message(), ::testing::StartsWith("unmarshal refresh response: parse error at line 1"));
  EXPECT_THAT(refreshed.error().Message(), Not(HasSubstr("secr")));
  EXPECT_EQ(state_->FirebaseRefreshToken(), "refresh-0");
}

// An ID token about to expire with nothing to renew it cannot be saved, so this ends like a
// rejected refresh, with the same two events, but without asking the provider.
TEST_F(ServiceTest, NoRefreshTokenRevokesLocally) {
  SignInWithExpiry(5s, "");
  auto refreshed = service_->RefreshFirebaseToken(ctx_);
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(refreshed.error().Message(), "no firebase refresh token available");
  EXPECT_TRUE(identity_->RefreshRequests().empty());
  EXPECT_THAT(Topics(*bus_), ElementsAre("kiosk.session.revoked", "kiosk.user.logged_out"));
}

TEST_F(ServiceTest, ScopedRecoveryNeverChangesANewerSignIn) {
  SignInWithExpiry(5s);
  // The scope records which staff session a recovery was started for. The state holds session-0,
  // so work begun for session-old must be refused before any request goes out.
  const Context stale = connect::UserSessionContext(ctx_, "session-old");
  auto refreshed = service_->RefreshFirebaseToken(stale);
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(refreshed.error().Message(), "staff session changed before authentication recovery");
  EXPECT_TRUE(identity_->RefreshRequests().empty());

  EXPECT_FALSE(service_->RecreateSession(stale));
  EXPECT_TRUE(RequestsTo(std::string(kSessionsPath)).empty());

  // The sign-in changes while the re-mint is under way.
  state_->SetSessionToken("session-9");
  auto reminted = service_->RecreateSession(connect::UserSessionContext(ctx_, "session-0"));
  ASSERT_FALSE(reminted);
  EXPECT_EQ(reminted.error().Message(), "staff session changed during authentication recovery");
  // The token of the newer sign-in must still be there; replacing it with a session minted for
  // session-0 would mix two sign-ins.
  EXPECT_EQ(state_->SessionToken(), "session-9");
  state_->SetSessionToken("session-0");

  // A matching scope commits.
  const Context current = connect::UserSessionContext(ctx_, "session-0", {"5", "7"});
  // The token still has its original 5 s, because the refused calls changed nothing, so this one
  // does refresh. The scope goes by the staff session and not the ID token, so the same context is
  // still valid for the re-mint that follows.
  ASSERT_TRUE(service_->RefreshFirebaseToken(current));
  EXPECT_NE(state_->FirebaseToken(), "id-0");
  EXPECT_EQ(client_->UserToken(), state_->FirebaseToken());
  ASSERT_TRUE(service_->RecreateSession(current));
  EXPECT_EQ(state_->SessionToken(), "session-1");
  EXPECT_TRUE(state_->IsAuthenticated());
}

// Only the session token changes, from session-0 to session-1, while user and store stay. The
// context carries no scope, which is accepted.
TEST_F(ServiceTest, ARemintKeepsTheStaffMemberSignedIn) {
  SignInWithExpiry(1h);
  ASSERT_TRUE(service_->RecreateSession(ctx_));
  EXPECT_EQ(state_->SessionIdentity(), (SessionIdentity{"5", "7", "session-1"}));
  EXPECT_TRUE(log_.Has("dresk session re-minted"));

  // Without an identity token there is nothing to prove who the new session is for, so the re-mint
  // fails.
  state_->Clear();
  auto without_identity = service_->RecreateSession(ctx_);
  ASSERT_FALSE(without_identity);
  EXPECT_EQ(without_identity.error().Message(), "no firebase token — cannot recreate session");
}

// Signing out tells the backend to close the session; a revocation starts from a session that is
// already gone, so it clears things locally and sends no DELETE.
TEST_F(ServiceTest, SignOutClosesTheSessionAndRevocationDoesNot) {
  service_->SignOut(ctx_);  // nobody signed in
  EXPECT_TRUE(server_->Requests().empty());
  EXPECT_TRUE(bus_->All().empty());

  SignInWithExpiry(1h);
  service_->SignOut(ctx_);
  const auto closed = RequestsTo("/v1/api/auth/sessions/current/");
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].method, "DELETE");
  // The request must carry the token of the session being closed, so it has to be taken before the
  // local state is cleared.
  EXPECT_EQ(closed[0].Header("X-Session-Token"), "session-0");
  EXPECT_THAT(Topics(*bus_), ElementsAre("kiosk.user.logged_out"));
  EXPECT_FALSE(state_->IsAuthenticated());
  EXPECT_EQ(client_->UserToken(), "");

  SignInWithExpiry(1h);
  service_->HandleSessionRevoked(ctx_);
  EXPECT_EQ(RequestsTo("/v1/api/auth/sessions/current/").size(), 1u);
  // The bus still holds the event of the first sign-out, so the revocation accounts for the last
  // two entries.
  EXPECT_THAT(Topics(*bus_), ElementsAre("kiosk.user.logged_out", "kiosk.session.revoked", "kiosk.user.logged_out"));
  EXPECT_EQ(state_->FirebaseToken(), "");
}

TEST(IDTokenTest, ReadsTheSubjectAndRefusesMalformedTokens) {
  EXPECT_EQ(*UIDFromIDToken(fakes::MintIdToken("uid-7", std::chrono::system_clock::now())), "uid-7");
  // The cases fail at successive stages: counting the parts, decoding the middle one, parsing it
  // as JSON, and finding the subject. An empty subject is treated like an absent one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.b", "invalid JWT: expected 3 parts, got 2"},
      {"a.b.c.d", "invalid JWT: expected 3 parts, got 4"},
      {"h.!!!.s", "decode payload: "},
      {"h.bm90IGpzb24.s", "unmarshal claims: "},                    // "not json"
      {"h.eyJzdWIiOiIifQ.s", "JWT missing 'sub' claim"},           // {"sub":""}
      {"h.eyJpc3MiOiJ4In0.s", "JWT missing 'sub' claim"},          // {"iss":"x"}
  };
  for (const auto& [token, error] : cases) {
    auto uid = UIDFromIDToken(token);
    ASSERT_FALSE(uid) << token;
    EXPECT_THAT(uid.error().Message(), ::testing::StartsWith(error)) << token;
  }
}

TEST(IDTokenTest, AnUnusableLifetimeCountsAsOneHour) {
  const clock::SystemTime now = clock::FakeClock::kDefaultStart;
  // The whole text must be a positive whole number. "60s" and "1.5" are not read up to the first
  // odd character, so they give an hour and not 60 s or 1 s.
  for (std::string_view text : {"abc", "0", "", "-5", "1.5", "60s"}) EXPECT_EQ(ExpiryFrom(now, text), now + 1h) << text;
  EXPECT_EQ(ExpiryFrom(now, "120"), now + 120s);
}

TEST(FriendlyMagicCodeErrorTest, GivesTheTextForEachCodeStatusAndStage) {
  auto reply = [](int status, std::string body) -> Status {
    // Wrapped in the way the service wraps a failed verification, so the lookup has to find the
    // API error beneath the added text.
    return Fail(Wrap(connect::NewAPIError(status, std::move(body), "http://127.0.0.1/x", "POST"), "verify code"));
  };
  struct Case {
    Status error;
    std::string stage;
    std::string text;
  };
  // A known code in the body decides before the status: a 502 with sms_send_failed reads
  // differently from a bare 502. Letter case does not matter, as INVALID_CODE shows. Without a
  // code the status decides, and a bare 400 also depends on the stage. A bare 404 gets the same
  // kind of text as a failed connection, and an unknown stage gets the general one.
  const std::vector<Case> cases = {
      {Ok(), "verify", ""},
      {reply(400, R"({"code":"INVALID_CODE"})"), "verify",
       "That code is incorrect or has expired. Request a new code and try again."},
      {reply(502, R"({"code":"sms_send_failed"})"), "request", "We couldn't send the code. Please try again in a moment."},
      {reply(502, R"({"code":"email_send_failed"})"), "request", "We couldn't send the code. Please try again in a moment."},
      {reply(429, R"({"code":"rate_limit_exceeded"})"), "request", "Too many attempts. Wait a minute, then try again."},
      {reply(400, R"({"code":"max_attempts_exceeded"})"), "verify",
       "Too many incorrect attempts. Request a new code to continue."},
      {reply(400, R"({"code":"sms_country_unsupported"})"), "request",
       "We can't send SMS codes to this country yet. Use email instead."},
      {reply(400, "{}"), "verify", "That code couldn't be verified. Request a new code and try again."},
      {reply(400, "{}"), "request", "We couldn't send a code with those details. Check them and try again."},
      {reply(401, "{}"), "session", "Your sign-in could not be completed. Request a new code and try again."},
      {reply(403, "{}"), "verify", "Your sign-in could not be completed. Request a new code and try again."},
      {reply(429, "{}"), "verify", "Too many attempts. Wait a minute, then try again."},
      {reply(502, "{}"), "store_load", "Quarn is temporarily unavailable. Please try again in a moment."},
      {reply(404, "{}"), "request", "Couldn't send the code. Check this device's internet connection and try again."},
      {Fail("dial"), "verify", "Couldn't verify the code. Check this device's internet connection and try again."},
      {Fail("dial"), "session",
       "Couldn't finish signing you in. Check this device's internet connection and try again."},
      {Fail("dial"), "store_load", "Couldn't load your stores. Check this device's internet connection and try again."},
      {Fail("dial"), "other", "Something went wrong. Please try again."},
  };
  for (const auto& c : cases) {
    // A successful Status has no error to read, so its message is left out of the failure text.
    EXPECT_EQ(FriendlyMagicCodeError(c.error, c.stage), c.text) << c.stage << " " << (c.error ? "" : c.error.error().Message());
  }
}

}  // namespace
}  // namespace qb::auth
