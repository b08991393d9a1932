/*
 * Drives the client's staff requests against a scripted server and checks what goes out and how
 * often the token hooks run. The fixture's hooks hand out numbered tokens and count their calls,
 * so a test scripts replies for a path, sends, and reads the headers back to see which token each
 * attempt carried. Further tests bind requests to a session scope or guard, let a deadline pass,
 * and follow the fallback from device to staff credentials.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/api_error.h"
#include "internal/modules/connect/client/staff_scope.h"
#include "internal/modules/connect/testing/client_fixture.h"

namespace qb::connect::testing {
namespace {

using ::testing::ElementsAre;

constexpr const char* kPath = "/v1/api/duties/";

Reply Refusal(int status, const std::string& code) { return Json(status, R"({"code":")" + code + R"("})"); }

class StaffFormTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    SignIn();
    // The token's number is the refresh count plus one: the first refresh gives id-token-2, the
    // second id-token-3. An hour of lifetime keeps the new token clear of the refresh window, so
    // it does not set off another refresh itself.
    client_->SetRefreshUserTokenFn([this](const Context&) -> Status {
      ++refreshes_;
      client_->SetUserTokenWithExpiry("id-token-" + std::to_string(refreshes_.load() + 1), clock_->Now() + 1h);
      return Ok();
    });
    client_->SetRecreateSessionFn([this](const Context&) -> Status {
      ++remints_;
      client_->SetSessionToken("session-" + std::to_string(remints_.load() + 1));
      return Ok();
    });
    // Clearing the user token leaves the client signed out, so a test that gets this far must call
    // SignIn before its next send.
    client_->SetOnSessionRevokedFn([this](const Context&) {
      ++revoked_;
      client_->ClearUserToken();
    });
  }

  Status Send(const Context& ctx) { return client_->DoUserAuth(ctx, "GET", kPath, std::nullopt); }
  Status Send() { return Send(ctx_); }
  // A request without the header gives an empty string, so the list keeps one entry per request
  // and its length also checks the number of attempts.
  std::vector<std::string> Sent(const char* header) const {
    std::vector<std::string> values;
    for (const auto& request : RequestsTo(kPath)) values.push_back(request.Header(header).value_or(""));
    return values;
  }

  // Atomic because TwoRequestsFailingTogetherReMintOnce runs the hooks on two threads.
  std::atomic<int> refreshes_ = 0, remints_ = 0, revoked_ = 0;
};

TEST_F(StaffFormTest, SignedOutSendsNothing) {
  client_->ClearUserToken();
  auto sent = Send();
  ASSERT_FALSE(sent);
  EXPECT_TRUE(Is(sent.error(), ErrNoUserSession));
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(StaffFormTest, ProactiveRefreshOnlyInsideTheWindow) {
  server_->Script("GET", kPath, {Reply{}});
  client_->SetUserTokenWithExpiry("id-token-1", clock_->Now() + 301s);
  ASSERT_TRUE(Send());
  // The two lifetimes sit one second either side of 5 minutes. With 301 s left the token goes out
  // as it is; with 299 s left it is refreshed first, so the second request already carries
  // id-token-2 without any 401.
  client_->SetUserTokenWithExpiry("id-token-1", clock_->Now() + 299s);
  ASSERT_TRUE(Send());
  EXPECT_EQ(refreshes_, 1);
  EXPECT_THAT(Sent("Authorization"), ElementsAre("id-token-1", "id-token-2"));
}

TEST_F(StaffFormTest, A401WithoutSessionCodeRefreshesTheIdentityAndRetriesOnce) {
  // Both attempts are refused, so a third one would show up as an extra Authorization entry below.
  server_->Script("GET", kPath, {Refusal(401, "TOKEN_EXPIRED"), Refusal(401, "TOKEN_EXPIRED")});
  auto sent = Send();
  ASSERT_FALSE(sent);
  EXPECT_EQ(BareAPIError(sent.error())->StatusCode, 401) << "the second attempt's error comes back";
  EXPECT_EQ(refreshes_, 1);
  EXPECT_THAT(Sent("Authorization"), ElementsAre("id-token", "id-token-2"));
}

TEST_F(StaffFormTest, SessionCodesReMintTheSessionAndRetryWithIt) {
  for (const char* code : {"SESSION_REQUIRED", "SESSION_INVALID"}) {
    SCOPED_TRACE(code);
    server_->Script("GET", kPath, {Refusal(401, code), Reply{}});
    ASSERT_TRUE(Send());
  }
  EXPECT_EQ(remints_, 2);
  EXPECT_EQ(refreshes_, 0);
  // Two requests for each code: session-1 is refused and session-2 retried, then the second round
  // starts from session-2 and ends on session-3.
  EXPECT_THAT(Sent("X-Session-Token"), ElementsAre("session-1", "session-2", "session-2", "session-3"));
}

TEST_F(StaffFormTest, FourthInvalidSessionWithinFiveMinutesSignsOut) {
  auto invalid_then_ok = [&] {
    server_->Script("GET", kPath, {Refusal(401, "SESSION_INVALID"), Reply{}});
    return Send();
  };
  // The invalid sessions fall at minutes 0, 1 and 2, each cured by a re-mint. The clock then
  // stands at minute 3 for the fourth, which is refused without one, so remints_ stays at 3.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(invalid_then_ok());
    clock_->Advance(1min);
  }
  auto fourth = invalid_then_ok();
  ASSERT_FALSE(fourth);
  EXPECT_EQ(BareAPIError(fourth.error())->Code(), "SESSION_INVALID");
  EXPECT_EQ(remints_, 3);
  EXPECT_EQ(revoked_, 1);
  EXPECT_TRUE(log_.Has("dresk session repeatedly invalidated — treating as revocation, signing out"));

  // The refused attempt counts too: 2 min later three of the four still lie
  // within 5 minutes, so the next one is refused as well; once only two do,
  // the session is re-minted again.
  SignIn();
  clock_->Advance(2min);
  ASSERT_FALSE(invalid_then_ok());
  EXPECT_EQ(revoked_, 2);
  SignIn();
  // At minute 7 the attempts of minutes 0, 1 and 2 are 5 minutes old or more and no longer count.
  // That leaves those of minutes 3 and 5, and room for a re-mint.
  clock_->Advance(2min);
  ASSERT_TRUE(invalid_then_ok());
  EXPECT_EQ(remints_, 4);
}

TEST_F(StaffFormTest, PermissionRefusalsAreNotRetried) {
  // A 403 ends the request whatever its code, or with no code at all: one request for each refusal
  // and neither hook called.
  for (const Reply& refusal : {Refusal(403, "permission_denied"), Json(403, "{}"), Refusal(403, "OTHER")}) {
    server_->Script("GET", kPath, {refusal});
    EXPECT_FALSE(Send());
  }
  EXPECT_EQ(RequestsTo(kPath).size(), 3u);
  EXPECT_EQ(refreshes_ + remints_, 0);
}

TEST_F(StaffFormTest, TwoRequestsFailingTogetherReMintOnce) {
  // The re-mint waits until the other request has taken the identity branch,
  // so both are sure to have failed together.
  std::promise<void> other_refreshed;
  auto refreshed = other_refreshed.get_future().share();
  client_->SetRecreateSessionFn([&](const Context&) -> Status {
    ++remints_;
    // The limit keeps the test from hanging if the other request never refreshes; the refresh
    // count below then fails instead.
    refreshed.wait_for(5s);
    client_->SetSessionToken("session-2");
    return Ok();
  });
  client_->SetRefreshUserTokenFn([&](const Context&) -> Status {
    ++refreshes_;
    other_refreshed.set_value();
    return Ok();
  });
  // The delay holds both refusals back so that the two threads can send with the same old session.
  // The third reply serves both retries.
  server_->Script("GET", kPath,
                  {Reply{.status = 401, .body = R"({"code":"SESSION_INVALID"})", .delay = 100ms},
                   Reply{.status = 401, .body = R"({"code":"SESSION_INVALID"})", .delay = 100ms}, Reply{}});
  {
    // Leaving the block joins both threads, so the counters are final when they are read and the
    // locals the hooks capture by reference are still alive.
    std::jthread a([&] { EXPECT_TRUE(Send()); });
    std::jthread b([&] { EXPECT_TRUE(Send()); });
  }
  EXPECT_EQ(remints_, 1);
  EXPECT_EQ(refreshes_, 1);
  EXPECT_EQ(RequestsTo(kPath).size(), 4u);
}

TEST_F(StaffFormTest, ARequestOutsideItsScopeIsNeverSent) {
  server_->Script("GET", kPath, {Reply{}});
  struct Case {
    const char* what;
    Context ctx;
    bool sent;
  };
  // The client is on session-1 here, and a scope must hold that token to let the request out. A
  // scope with an empty token refuses, unlike a context with no scope at all.
  const Case cases[] = {
      {"scope of this session", UserSessionContext(ctx_, "session-1", {"user-1", "store-1"}), true},
      {"scope of another session", UserSessionContext(ctx_, "session-0", {"user-1", "store-1"}), false},
      {"scope without a token", UserSessionContext(ctx_, ""), false},
      {"guard says yes", UserRequestGuardContext(ctx_, [] { return true; }), true},
      {"guard says no", UserRequestGuardContext(ctx_, [] { return false; }), false},
  };
  for (const auto& c : cases) {
    auto sent = Send(c.ctx);
    EXPECT_EQ(sent.has_value(), c.sent) << c.what;
    if (!c.sent) {
      EXPECT_TRUE(Is(sent.error(), ErrStaffSessionChanged)) << c.what;
    }
  }
  EXPECT_EQ(RequestsTo(kPath).size(), 2u);

  // One id (or three) scopes the token alone.
  auto one = UserSessionContext(ctx_, "session-1", {"user-1"});
  // With a single id the scope's user and store stay empty, and empty fields match any value.
  EXPECT_TRUE(UserSessionContextMatches(one, "session-1", "someone-else", "any-store"));
  auto two = UserSessionContext(ctx_, "session-1", {"user-1", "store-1"});
  EXPECT_FALSE(UserSessionContextMatches(two, "session-1", "user-1", "store-2"));
  EXPECT_TRUE(UserSessionContextMatches(ctx_, "whatever", "", ""));

  // Scoped setters land only on the session they were started for.
  EXPECT_FALSE(client_->SetSessionTokenForSession(UserSessionContext(ctx_, "session-0"), "stolen"));
  // The refused setter above has left session-1 in place, so the scope in `two` still matches.
  EXPECT_TRUE(client_->SetUserTokenForSession(two, "id-token-9", clock_->Now() + 1h));
  EXPECT_EQ(client_->UserToken(), "id-token-9");
  EXPECT_TRUE(client_->ClearUserTokenForSession(two));
  EXPECT_EQ(client_->UserToken(), "");
}

TEST_F(StaffFormTest, DeadlineDuringTheAttemptIsASessionChange) {
  server_->Script("GET", kPath, {Reply{.delay = 5s}});
  // The time runs out while the server still holds its reply, so the context is live when the
  // request goes out and has ended when the attempt fails. The caller then gets the session-change
  // message, not a timeout.
  auto [ctx, cancel] = WithTimeout(ctx_, 100ms);
  auto sent = Send(ctx);
  cancel();
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().Message(), "staff session changed; refresh duties");
}

TEST_F(StaffFormTest, DeviceThenStaffFallback) {
  Pair();
  const FallbackTexts texts{"FartiZuihsy auth failed for operating hours, falling back to user session",
                            "operating hours"};
  server_->Script("GET", "/v1/brenk/hours/", {Json(401, R"({"message":"no device"})"), Reply{.body = "{}"}});
  ASSERT_TRUE(client_->DoDeviceThenStaff(ctx_, "GET", "/v1/brenk/hours/", std::nullopt, {}, texts));
  EXPECT_TRUE(log_.Has(texts.debug_record));
  auto sent = RequestsTo("/v1/brenk/hours/");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].Header("X-Session-Token"), "session-1");

  // A 403 on the device attempt also leads to the staff attempt. When that fails too, the message
  // joins both server messages, but the status found in the error is the device's 403, not the
  // 500.
  server_->Script("GET", "/v1/brenk/hours/", {Json(403, R"({"message":"no device"})"), Json(500, R"({"message":"down"})")});
  auto both = client_->DoDeviceThenStaff(ctx_, "GET", "/v1/brenk/hours/", std::nullopt, {}, texts);
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error().Message(), "operating hours (both auth methods failed): brenk=no device, user=down");
  EXPECT_EQ(AsAPIError(both.error())->StatusCode, 403) << "the device error is the one wrapped";

  // A 500 does not refuse the device's credentials, so there is no fallback and the message names
  // a single failure.
  server_->Script("GET", "/v1/brenk/hours/", {Json(500, R"({"message":"down"})")});
  auto other = client_->DoDeviceThenStaff(ctx_, "GET", "/v1/brenk/hours/", std::nullopt, {}, texts);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().Message(), "operating hours: down");
}

}  // namespace
}  // namespace qb::connect::testing
