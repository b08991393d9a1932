/*
 * Exercises the permission checker against a scripted HTTP server: a test queues replies for the
 * permissions path, refreshes, and then asks the checker what it grants. The fixture signs in
 * first, so that requests carry a session token, and it captures the checker's own log, so that
 * the outcome of a load can also be read from its messages. The cases run from a full grant
 * through the fallback defaults and refusals to path escaping. The last one drives the checker
 * through an event bus instead of calling it directly.
 */
#include "internal/modules/auth/permissions/permission_checker.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/events/in_memory_bus.h"
#include "internal/modules/auth/permissions/permission_sync.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/kiosk/topics.h"

namespace qb::auth {
namespace {

using namespace std::chrono_literals;
using connect::testing::Json;
using fakes::Reply;

// The last segment is the store ID that Refresh() below passes, so the two must change together.
constexpr std::string_view kPath = "/v1/api/users/permissions/42/";

class PermissionCheckerTest : public connect::testing::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    SignIn();
    // Built last because the checker takes a reference to *client_, which has to exist by then.
    checker_ = std::make_unique<PermissionChecker>(*client_, checker_log_.Logger());
  }

  void Answer(std::vector<Reply> replies) { server_->Script("GET", std::string(kPath), std::move(replies)); }

  // Refreshes for store 42, which never fails.
  void Refresh() { ASSERT_TRUE(checker_->Refresh(ctx_, "42")); }

  // Declared before checker_ and so destroyed after it, which keeps the log alive for as long as
  // the checker holds its logger.
  testsupport::CapturedLog checker_log_;
  std::unique_ptr<PermissionChecker> checker_;
};

TEST_F(PermissionCheckerTest, ModesFollowTheCoreDomain) {
  struct Case {
    std::string_view permissions;
    bool checkout;
    bool tools;
  };
  // Only a core domain with exactly one of the two mode codes shuts anything: kiosk_user alone
  // leaves checkout open and tools shut. Both codes, neither code, or no core domain at all leave
  // both modes open.
  for (const Case& c : {
           Case{R"({"core": [{"name": "Kiosk", "description": "till", "code": "kiosk_user"}]})", true, false},
           Case{R"({"core": [{"code": "ostrel_user"}]})", false, true},
           Case{R"({"core": [{"code": "ostrel_user"}, {"code": "kiosk_user"}]})", true, true},
           Case{R"({"core": [{"code": "view"}]})", true, true},
           Case{R"({"finance": []})", true, true},
       }) {
    // Doubled braces are fmt's escape for a single one, so the last case sends {"permissions":
    // {"finance": []}}.
    Answer({Json(200, fmt::format(R"({{"permissions": {}}})", c.permissions))});
    Refresh();
    EXPECT_EQ(checker_->CanAccessCheckoutMode(), c.checkout) << c.permissions;
    EXPECT_EQ(checker_->CanAccessToolsMode(), c.tools) << c.permissions;
  }
  // The last grant: a domain present with no codes.
  EXPECT_TRUE(checker_->HasDomain("finance"));
  EXPECT_FALSE(checker_->Can("finance", "view"));
  EXPECT_FALSE(checker_->HasDomain("core"));
}

TEST_F(PermissionCheckerTest, AFullReplyReplacesTheGrantWhole) {
  Answer({Json(200, R"({"permissions": {
            "core": [{"code": "kiosk_user"}],
            "change_requests": [{"name": "Approve", "code": "approve_standard_change"}]}})")});
  Refresh();
  EXPECT_EQ(checker_->StoreID(), "42");
  EXPECT_TRUE(checker_->Can("change_requests", "approve_standard_change"));
  EXPECT_TRUE(checker_->Can("core", "kiosk_user"));
  EXPECT_FALSE(checker_->Can("core", "ostrel_user"));
  // The kiosk defaults contain "order" and this reply does not, so its absence shows that a good
  // reply is not merged with the defaults.
  EXPECT_FALSE(checker_->HasDomain("order"));
  EXPECT_FALSE(checker_->HasDomain("finance"));
  ASSERT_TRUE(checker_log_.Has("permissions refreshed"));
  const std::string line = checker_log_.WithMessage("permissions refreshed")[0];
  // The two domains are core and change_requests; the log line also states each mode code as a
  // boolean.
  EXPECT_NE(line.find(R"("domains":2)"), std::string::npos) << line;
  EXPECT_NE(line.find(R"("core.kiosk_user":true)"), std::string::npos) << line;
  EXPECT_NE(line.find(R"("core.ostrel_user":false)"), std::string::npos) << line;

  auto requests = RequestsTo(std::string(kPath));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("X-Session-Token"), "session-1");

  checker_->Clear();
  EXPECT_FALSE(checker_->Can("change_requests", "approve_standard_change"));
  EXPECT_FALSE(checker_->HasDomain("core"));
  // An emptied checker has no core domain, so neither mode is shut, just as in the finance-only
  // case above.
  EXPECT_TRUE(checker_->CanAccessCheckoutMode());
  EXPECT_TRUE(checker_->CanAccessToolsMode());
  EXPECT_EQ(checker_->StoreID(), "");
}

TEST_F(PermissionCheckerTest, DefaultsWhenTheBackendCannotBeAsked) {
  // Four ways to fail: a server error, a dropped connection, a 200 whose "core" is a string where
  // an array is expected, and a 404, which is not among the refusals.
  for (std::vector<Reply> replies : {
           std::vector<Reply>{Json(500, R"({"message": "boom"})")},
           std::vector<Reply>{Reply{.drop = true}},
           std::vector<Reply>{Json(200, R"({"permissions": {"core": "kiosk_user"}})")},
           std::vector<Reply>{Json(404, R"({"message": "no such store"})")},
       }) {
    // Emptied first so that the grant checked below comes from this round's Refresh and not from
    // the identical defaults of the round before.
    checker_->Clear();
    Answer(std::move(replies));
    Refresh();
    EXPECT_FALSE(checker_->Can("change_requests", "approve_standard_change"));
    EXPECT_TRUE(checker_->Can("cash_management", "perform_spot_check"));
    EXPECT_TRUE(checker_->Can("order", "create"));
    EXPECT_FALSE(checker_->HasDomain("finance"));
    EXPECT_TRUE(checker_->CanAccessCheckoutMode());
    EXPECT_TRUE(checker_->CanAccessToolsMode());
    EXPECT_EQ(checker_->StoreID(), "42");
  }
  // One message for each of the four rounds.
  EXPECT_EQ(checker_log_.WithMessage("permissions endpoint failed, falling back to kiosk defaults").size(), 4u);
}

TEST_F(PermissionCheckerTest, ARefusedStaffMemberIsGrantedNothing) {
  for (int status : {401, 403}) {
    // A real grant is loaded first, so the refusal has something to take away.
    Answer({Json(200, R"({"permissions": {"order": [{"code": "create"}]}})")});
    Refresh();
    ASSERT_TRUE(checker_->Can("order", "create"));

    Answer({Json(status, R"({"message": "not a member of this store"})")});
    Refresh();
    EXPECT_FALSE(checker_->Can("order", "create")) << status;
    // The kiosk defaults include this code, so a false here rules out that the refusal fell back
    // to them.
    EXPECT_FALSE(checker_->Can("cash_management", "list")) << status;
    EXPECT_FALSE(checker_->HasDomain("core")) << status;
    EXPECT_EQ(checker_->StoreID(), "42");
  }
  EXPECT_EQ(checker_log_.WithMessage("permissions refused, granting nothing").size(), 2u);
  EXPECT_FALSE(checker_log_.Has("permissions endpoint failed, falling back to kiosk defaults"));
}

TEST_F(PermissionCheckerTest, TheStoreIsOneEscapedPathSegment) {
  // Each slash becomes %2F, so the ".." stays inside a single segment and cannot climb to another
  // path. StoreID() still returns the ID as it was passed in.
  server_->Script("GET", "/v1/api/users/permissions/a%2F..%2Fb/", {Json(200, R"({"permissions": {}})")});
  ASSERT_TRUE(checker_->Refresh(ctx_, "a/../b"));
  EXPECT_EQ(RequestsTo("/v1/api/users/permissions/a%2F..%2Fb/").size(), 1u);
  EXPECT_EQ(checker_->StoreID(), "a/../b");
}

TEST_F(PermissionCheckerTest, EverySignInLoadsAndAnnouncesTheGrant) {
  events::InMemoryBus bus(2, 16, logging::Discard());
  auto subscriptions = FollowSignIn(bus, *checker_);
  // Guards both counters, which the bus handlers change while the test waits on them.
  std::mutex mu;
  std::condition_variable cv;
  int loaded = 0;
  int logged_out = 0;
  // The announcement is published after Refresh has returned, so once this counter moves the new
  // grant can be read.
  events::Subscribe(bus, kiosk::kPermissionsLoaded, [&](const Context&, const events::NoPayload&) {
    std::lock_guard lock(mu);
    ++loaded;
    cv.notify_all();
    return Ok();
  });
  events::Subscribe(bus, kiosk::kUserLoggedOut, [&](const Context&, const events::NoPayload&) {
    std::lock_guard lock(mu);
    ++logged_out;
    cv.notify_all();
    return Ok();
  });
  ASSERT_TRUE(bus.Start());
  // The condition is tested before sleeping, so an event that came before the call is not missed.
  // After ten seconds it gives up and returns false.
  auto wait_for = [&](int& counter, int count) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 10s, [&] { return counter >= count; });
  };
  auto sign_in = [&] {
    auto payload = std::make_shared<const kiosk::UserLoggedInPayload>(
        kiosk::UserLoggedInPayload{"", "ada@example.com", "", "42", ""});
    ASSERT_TRUE(events::Publish(bus, ctx_, kiosk::kUserLoggedIn, std::move(payload)));
  };

  // The replies are used in order: the first sign-in gets the grant, the second the refusal.
  Answer({Json(200, R"({"permissions": {"order": [{"code": "create"}]}})"), Json(403, R"({"message": "not a member of this store"})")});
  sign_in();
  ASSERT_TRUE(wait_for(loaded, 1));
  EXPECT_TRUE(checker_->Can("order", "create"));

  ASSERT_TRUE(events::Publish(bus, ctx_, kiosk::kUserLoggedOut));
  ASSERT_TRUE(wait_for(logged_out, 1));
  EXPECT_FALSE(checker_->HasDomain("order"));
  EXPECT_EQ(checker_->StoreID(), "");

  // A refused load is announced too.
  sign_in();
  // The counter is never reset, so the second announcement is awaited as a count of 2.
  ASSERT_TRUE(wait_for(loaded, 2));
  EXPECT_FALSE(checker_->HasDomain("order"));
  // Sign-out had emptied the ID, so "42" shows that the refused load was installed as well.
  EXPECT_EQ(checker_->StoreID(), "42");

  // The handlers refer to this test's locals and to the checker, so the bus is stopped before
  // those go away.
  bus.Stop();
  for (auto& unsubscribe : subscriptions) unsubscribe();
}

}  // namespace
}  // namespace qb::auth
