/*
 * Checks the sign-in state through its public methods, with analytics events captured by a
 * recording sink. The fixture hands the root facade to the state before each test, and SignIn then
 * sets the uid and the session in the order a staff facade needs. Several tests count login events
 * or callback runs to see which calls renew or notify, and one runs readers against a writer. The
 * last test covers the JSON form of the user and store records.
 */
#include "internal/modules/auth/sessions/auth_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "internal/clock/fake_clock.h"
#include "internal/modules/analytics/testing/fakes.h"
#include "internal/modules/auth/sessions/user_info_json.h"

namespace qb::auth {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The backend ID "17" differs from the uid "firebase-ada" that SignIn sets by default, so the
// event checks show which of the two is reported as user_id.
const UserInfo kAda{"17", "ada@example.com", "+447400123456", "Ada", "Lovelace", "cashier"};
const StoreInfo kHighStreet{"42", "High Street", "GBP", "org-7"};

class AuthStateTest : public ::testing::Test {
 protected:
  // The body runs once all members exist, root_ included; without this call no sign-in would get a
  // staff facade.
  AuthStateTest() { state_.SetAnalytics(root_); }

  // Keeps the login events in recording order, so an index into the result picks out one
  // particular sign-in.
  std::vector<json> Logins() const {
    std::vector<json> logins;
    for (const auto& line : sink_->Events()) {
      json event = json::parse(line);
      if (event["event_name"] == "login_completed") logins.push_back(std::move(event));
    }
    return logins;
  }

  void SignIn(const UserInfo& user, const StoreInfo& store, std::string uid = "firebase-ada") {
    state_.SetFirebaseUID(std::move(uid));
    state_.SetSession("session-1", user, store);
  }

  // sink_ and clock_ come before root_ because members are initialised in declaration order and
  // root_ is built from both.
  std::shared_ptr<analytics::testing::RecordingSink> sink_ = std::make_shared<analytics::testing::RecordingSink>();
  std::shared_ptr<clock::FakeClock> clock_ = std::make_shared<clock::FakeClock>();
  analytics::Facade root_ = analytics::NewFacade(sink_, "device-1", "1.0.0", logging::Discard(), clock_);
  AuthState state_;
};

TEST_F(AuthStateTest, OneLoginPerNewUserStoreOrOrganisation) {
  SignIn(kAda, kHighStreet);
  ASSERT_EQ(Logins().size(), 1u);
  const json first = Logins()[0];
  EXPECT_EQ(first["user_id"], "firebase-ada");
  EXPECT_EQ(first["store_id"], "42");
  EXPECT_EQ(first["org_id"], "org-7");
  EXPECT_EQ(first["properties"], json({{"app", "kiosk"}, {"device_type", "desktop"}}));
  const analytics::Facade operator_facade = state_.Analytics();
  ASSERT_TRUE(operator_facade);

  // A re-mint for the same staff member and store keeps the facade.
  state_.SetSession("session-2", kAda, kHighStreet);
  EXPECT_EQ(Logins().size(), 1u);
  EXPECT_EQ(state_.Analytics().Attribution().SessionID, operator_facade.Attribution().SessionID);
  EXPECT_EQ(state_.SessionToken(), "session-2");

  // Each step changes one thing against the step before: store 43, then no organisation, then user
  // 18. Each adds a login, taking the count from 1 to 4, and the new uid further down makes it 5.
  StoreInfo other_store = kHighStreet;
  other_store.ID = "43";
  state_.SetSession("session-3", kAda, other_store);
  StoreInfo other_org = other_store;
  other_org.OrganizationID = "";
  state_.SetSession("session-4", kAda, other_org);
  UserInfo other_user = kAda;
  other_user.ID = "18";
  state_.SetSession("session-5", other_user, other_org);
  // Another identity at the same store and user is another operator.
  SignIn(other_user, other_org, "firebase-bob");
  ASSERT_EQ(Logins().size(), 5u);
  // Index 2 is the session-4 login: store 43 with an empty organisation, which leaves org_id out
  // of the event.
  EXPECT_EQ(Logins()[2]["store_id"], "43");
  EXPECT_FALSE(Logins()[2].contains("org_id"));
  EXPECT_EQ(Logins()[4]["user_id"], "firebase-bob");
}

// An empty store ID or uid, or a missing root facade, still lets the user sign in but yields an
// absent staff facade.
TEST_F(AuthStateTest, NoOperatorFacadeWithoutRootStoreOrIdentity) {
  StoreInfo no_store_id = kHighStreet;
  no_store_id.ID = "";
  SignIn(kAda, no_store_id);
  EXPECT_FALSE(state_.Analytics());
  state_.Clear();
  SignIn(kAda, kHighStreet, "");
  EXPECT_FALSE(state_.Analytics());
  // Tracking through an absent facade must do nothing; the empty sink at the end of the test
  // confirms it.
  state_.Analytics().Track("order_created");

  AuthState without_root;
  without_root.SetFirebaseUID("firebase-ada");
  without_root.SetSession("session-1", kAda, kHighStreet);
  EXPECT_FALSE(without_root.Analytics());
  EXPECT_FALSE(without_root.AnalyticsRoot());
  EXPECT_TRUE(without_root.IsAuthenticated());
  EXPECT_TRUE(sink_->Events().empty());
}

TEST_F(AuthStateTest, ClearKeepsOnlyRootFacadeAndCallback) {
  int changes = 0;
  state_.SetOnChange([&](AuthState&) { ++changes; });
  state_.SetFirebaseSession("id-token", "refresh-token", clock::SystemTime(1h));
  SignIn(kAda, kHighStreet);
  // One run for SetFirebaseSession and two for SignIn, which sets the uid and the session
  // separately.
  ASSERT_EQ(changes, 3);

  state_.Clear();
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(state_.FirebaseToken(), "");
  EXPECT_EQ(state_.FirebaseRefreshToken(), "");
  EXPECT_EQ(state_.FirebaseUID(), "");
  EXPECT_EQ(state_.SessionToken(), "");
  EXPECT_FALSE(state_.FirebaseTokenExpiresAt());
  EXPECT_FALSE(state_.User());
  EXPECT_FALSE(state_.Store());
  EXPECT_FALSE(state_.IsAuthenticated());
  EXPECT_FALSE(state_.Analytics());
  EXPECT_EQ(state_.SessionIdentity(), SessionIdentity{});
  EXPECT_TRUE(state_.AnalyticsRoot());

  // The next sign-in of the same staff member is a new one.
  SignIn(kAda, kHighStreet);
  // Clear dropped the staff facade, so the same user and store count as a new login.
  EXPECT_EQ(Logins().size(), 2u);
  EXPECT_EQ(changes, 6);
}

TEST_F(AuthStateTest, TokenExpiry) {
  EXPECT_FALSE(state_.IsFirebaseTokenExpiring(0s));
  EXPECT_FALSE(state_.IsFirebaseTokenExpiring(24h));

  // The state reads the system clock, not the fixture's fake one, so expiries are set relative to
  // the real time, with gaps far wider than the test takes to run.
  state_.SetFirebaseSession("id", "refresh", std::chrono::system_clock::now() - 10s);
  EXPECT_TRUE(state_.IsFirebaseTokenExpiring(0s));
  EXPECT_TRUE(state_.IsFirebaseTokenExpiring(5min));

  state_.SetFirebaseSession("id", "refresh", std::chrono::system_clock::now() + 1h);
  EXPECT_FALSE(state_.IsFirebaseTokenExpiring(5min));
  EXPECT_TRUE(state_.IsFirebaseTokenExpiring(2h));
  state_.SetFirebaseToken("id-2");
  EXPECT_EQ(state_.FirebaseToken(), "id-2");
  EXPECT_EQ(state_.FirebaseRefreshToken(), "refresh");
}

TEST_F(AuthStateTest, SessionIdentityOnlyWhenSignedInAtAStore) {
  state_.SetFirebaseUID("firebase-ada");
  state_.SetSessionToken("session-1");
  EXPECT_EQ(state_.SessionIdentity(), SessionIdentity{});
  EXPECT_FALSE(state_.IsAuthenticated());

  state_.SetSession("session-1", kAda, kHighStreet);
  EXPECT_EQ(state_.SessionIdentity(), (SessionIdentity{"17", "42", "session-1"}));
}

TEST_F(AuthStateTest, HandsOutCopies) {
  SignIn(kAda, kHighStreet);
  std::optional<UserInfo> user = state_.User();
  std::optional<StoreInfo> store = state_.Store();
  user->FirstName = "Changed";
  store->Name = "Changed";
  EXPECT_EQ(state_.User(), kAda);
  EXPECT_EQ(state_.Store(), kHighStreet);

  UserInfo no_email = kAda;
  no_email.Email.clear();
  EXPECT_EQ(kAda.PreferenceKey(), "ada@example.com");
  EXPECT_EQ(no_email.PreferenceKey(), "+447400123456");
}

TEST_F(AuthStateTest, CallbackRunsWithoutTheLockAfterEveryChange) {
  // Reading inside the callback would deadlock if the lock were still held.
  std::vector<std::string> seen;
  state_.SetOnChange([&](AuthState& state) { seen.push_back(state.SessionToken() + "|" + state.FirebaseUID()); });
  // SetAnalytics does not notify, so it leaves no entry in the expected list; the four calls after
  // it leave one each.
  state_.SetAnalytics(root_);
  state_.SetFirebaseUID("uid");
  state_.SetSessionToken("token");
  state_.SetSession("session", kAda, kHighStreet);
  state_.Clear();
  EXPECT_EQ(seen, (std::vector<std::string>{"|uid", "token|uid", "session|uid", "|"}));
}

// The writer gives user, store and token the same text, so a reader that sees them differ has
// caught a half-written session. After Clear all three are empty, which also counts as equal.
TEST_F(AuthStateTest, ReadersSeeWholeSessionsWhileWritersChangeThem) {
  std::atomic<bool> stop = false;
  std::atomic<int> torn = 0;
  state_.SetOnChange([&](AuthState& state) { (void)state.SessionIdentity(); });
  std::vector<std::jthread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!stop) {
        SessionIdentity identity = state_.SessionIdentity();
        if (identity.UserID != identity.StoreID || identity.UserID != identity.Token) ++torn;
        (void)state_.Analytics().Attribution();
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    // Neighbouring rounds get different digits, from 0 to 6, so a mix of two sessions would show.
    const std::string n = std::to_string(i % 7);
    state_.SetFirebaseUID("uid-" + n);
    UserInfo user;
    user.ID = n;
    StoreInfo store;
    store.ID = n;
    state_.SetSession(n, user, store);
    if (i % 5 == 0) state_.Clear();
  }
  // Must be set before the clear, whose jthread destructors join the readers: their loops end only
  // on this flag.
  stop = true;
  readers.clear();
  EXPECT_EQ(torn, 0);
}

TEST(UserInfoJsonTest, RoundTripsWithTheWireKeys) {
  json user = kAda;
  EXPECT_EQ(user, json::parse(R"({"id":"17","email":"ada@example.com","phone_number":"+447400123456",
                                 "first_name":"Ada","last_name":"Lovelace","role":"cashier"})"));
  EXPECT_EQ(user.get<UserInfo>(), kAda);

  json store = kHighStreet;
  EXPECT_EQ(store["organization_id"], "org-7");
  EXPECT_EQ(store.get<StoreInfo>(), kHighStreet);
  StoreInfo independent{"9", "Corner", "NGN", ""};
  // An empty organisation is left out on writing, and a null one reads back as empty, so both
  // forms give the same record.
  json independent_json = independent;
  EXPECT_FALSE(independent_json.contains("organization_id"));
  EXPECT_EQ(json::parse(R"({"id":"9","name":"Corner","currency":"NGN","organization_id":null})").get<StoreInfo>(),
            independent);
}

}  // namespace
}  // namespace qb::auth
