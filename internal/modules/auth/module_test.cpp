/*
 * Exercises the auth module through Init, Start and Stop against a scripted HTTP server, a fake
 * identity provider, a recording bus and a real settings table. A restart is played by building a
 * second module with a fresh AuthState on the same database, so whatever the new state holds must
 * have come from the saved row. The database, server, log, bus and REST client are shared by the
 * modules within a test, which is why several checks compare counts taken before and after a step.
 */
#include "internal/modules/auth/module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/config/file_provider.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/modules/auth/permissions/permission_checker.h"
#include "internal/modules/auth/service.h"
#include "internal/modules/auth/sessions/dev_session_store.h"
#include "internal/modules/auth/sessions/persist.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/kiosk/topics.h"
#include "internal/platform/key_store.h"
#include "internal/testsupport/testsupport.h"
#include "tests/fakes/identity_provider.h"

namespace qb::auth {
namespace {

using connect::testing::Json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

using LoggedIn = std::shared_ptr<const kiosk::UserLoggedInPayload>;

// An empty profile stays off even when the variable is "1", and the flag turns a "dev" profile off
// by itself. Of the values tried, "0", "false", "F" and "False" switch it off; an empty or
// unrecognised one, such as "off" or "maybe", leaves it on.
TEST(PersistAuthTest, OnlyNonProductionProfilesKeepTheSignIn) {
  struct Case {
    std::string profile;
    bool flag;
    std::optional<std::string_view> env;
    bool on;
  };
  const std::vector<Case> cases = {
      {"", false, std::nullopt, false}, {"", false, "1", false},        {"dev", true, std::nullopt, false},
      {"dev", false, std::nullopt, true}, {"dev", false, "0", false},   {"dev", false, "false", false},
      {"dev", false, "F", false},         {"dev", false, "False", false}, {"dev", false, "maybe", true},
      {"dev", false, "1", true},          {"dev", false, "", true},     {"dev", false, "off", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PersistAuthOn(c.profile, c.flag, c.env), c.on)
        << "profile=" << c.profile << " flag=" << c.flag << " env=" << c.env.value_or("(unset)");
  }
}

// Adds to the REST client fixture what the auth module needs: a profile, a key store, a bus and an
// identity provider. Tests change `profile_` and `keys_` between modules to alter what the next
// one finds.
class AuthModuleTest : public connect::testing::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    // A value set in the shell that runs the tests would otherwise decide whether sign-ins are
    // kept.
    env_.Unset("QUARN_BRENK_PERSIST_AUTH");
    identity_ = fakes::FakeIdentityProvider::Serve(*server_, {.subject = "uid-42"});
    // Answers for the two backend calls the module causes by itself: closing the session at
    // sign-out, and loading the permissions of store 7, the store SignIn uses.
    server_->Script("DELETE", "/v1/api/auth/sessions/current/", {Json(204, "")});
    server_->Script("GET", "/v1/api/users/permissions/7/", {Json(200, R"({"permissions":[]})")});
  }

  // A module as the entry point builds it, after Init and Start.
  std::shared_ptr<Module> Started(std::shared_ptr<AuthState> state, bool with_client = true) {
    auto module = NewModule(state, {.Keys = keys_,
                                    .Clock = clock_,
                                    .IdentityHttp = nullptr,
                                    .Profile = [this] { return profile_; }});
    // Without a client, the cloud link is there but has no REST client to give.
    module->SetClientSource([this, with_client] { return with_client ? client_ : nullptr; });
    // The keys carry the "auth." prefix because Init is given the "auth" section, inside which it
    // looks up plain names such as "firebase_api_key".
    auto root = config::NewProvider({{"auth.firebase_api_key", "key-1"},
                                     {"auth.firebase_sign_in_base_url", server_->BaseUrl()},
                                     {"auth.firebase_token_url", server_->BaseUrl() + "/v1/token"}},
                                    "");
    core::ModuleDeps deps;
    deps.Store = db_;
    deps.EventBus = bus_;
    deps.Config = root->Sub("auth");
    deps.Logger = log_.Logger();
    EXPECT_TRUE(module->Init(ctx_, deps));
    EXPECT_TRUE(module->Start(ctx_));
    return module;
  }

  // Writes to the state directly, without the service, so no event is published and the REST
  // client learns nothing. Without a store it stops after the tokens, which leaves the state
  // unauthenticated.
  void SignIn(AuthState& state, bool with_store = true) {
    state.SetFirebaseSession("id-token-1", "refresh-1", clock_->Now() + 1h);
    state.SetFirebaseUID("uid-42");
    state.SetSessionToken("session-1");
    if (with_store) {
      state.SetSession("session-1", UserInfo{"5", "ann@shop.co", "+2348030000000", "Ann", "Obi", "cashier"},
                       StoreInfo{"7", "Main", "NGN", "org-1"});
    }
  }

  // Returns the value as stored, still protected. A failed query gives nullopt just as a missing
  // row does.
  std::optional<std::string> SavedRow() {
    std::string value;
    if (!db_->QueryRow(ctx_, "SELECT value FROM settings WHERE key = ?", kDevSessionKey).Scan(value)) {
      return std::nullopt;
    }
    return value;
  }

  // Lists topics in the order they were recorded, across every module that has used this bus.
  std::vector<std::string> Topics() const {
    std::vector<std::string> topics;
    for (const auto& event : bus_->All()) topics.push_back(event.Type);
    return topics;
  }

  testsupport::ScopedEnv env_;
  std::string profile_ = "dev";
  // The keys lie in the test's own directory, so a second module can open what the first one
  // protected.
  std::shared_ptr<platform::KeyStore> keys_ = platform::NewFileKeyStore(dir_.path() / "keys");
  std::shared_ptr<events::testing::RecordingBus> bus_ = std::make_shared<events::testing::RecordingBus>();
  std::shared_ptr<fakes::FakeIdentityProvider> identity_;
};

// Follows one sign-in through saving, stopping, restoring and signing out.
TEST_F(AuthModuleTest, ADevelopmentSignInSurvivesARestartInProtectedFormOnly) {
  auto state = NewAuthState();
  auto first = Started(state);
  SignIn(*state);
  const auto row = SavedRow();
  ASSERT_TRUE(row);
  EXPECT_THAT(*row, ::testing::StartsWith("qbsec1:"));
  // Neither the tokens nor the email may be readable in the database.
  for (std::string_view secret : {"id-token-1", "refresh-1", "session-1", "ann@shop.co"}) {
    EXPECT_THAT(*row, Not(HasSubstr(std::string(secret))));
  }
  ASSERT_TRUE(first->Stop(ctx_));
  EXPECT_TRUE(RequestsTo("/v1/api/auth/sessions/current/").empty()) << "a kept sign-in is not closed";
  // Destroying the first module removes its change callback, so from here on the second alone
  // writes the row.
  first.reset();

  auto restored_state = NewAuthState();
  // The client outlives the first module. Clearing its token first means that the one found below
  // was put there by the restore.
  client_->ClearUserToken();
  auto second = Started(restored_state);
  EXPECT_TRUE(restored_state->IsAuthenticated());
  EXPECT_EQ(restored_state->FirebaseUID(), "uid-42");
  EXPECT_EQ(restored_state->FirebaseRefreshToken(), "refresh-1");
  // The expiry is kept as a point in time; a restart does not begin a new hour.
  EXPECT_EQ(restored_state->FirebaseTokenExpiresAt(), clock_->Now() + 1h);
  EXPECT_EQ(restored_state->SessionIdentity(), (SessionIdentity{"5", "7", "session-1"}));
  EXPECT_EQ(restored_state->Store()->OrganizationID, "org-1");
  EXPECT_EQ(client_->UserToken(), "id-token-1");
  EXPECT_EQ(second->HealthCheck().Message, "authenticated");

  // SignIn publishes nothing, so both events come from the second module: the announced restore,
  // then the permission load that follows it.
  EXPECT_THAT(Topics(), ElementsAre("kiosk.user.logged_in", "kiosk.permissions.loaded"));
  const auto payload = bus_->Of<LoggedIn>("kiosk.user.logged_in").at(0);
  EXPECT_EQ(payload->UserID, "5");
  EXPECT_EQ(payload->Email, "ann@shop.co");
  EXPECT_EQ(payload->PhoneNumber, "+2348030000000");
  EXPECT_EQ(payload->StoreID, "7");
  EXPECT_EQ(payload->Role, "cashier");
  const auto noted = log_.WithMessage("restored kiosk session from the dev profile");
  ASSERT_EQ(noted.size(), 1u);
  EXPECT_THAT(noted[0], HasSubstr("disable with -no-persist-auth or QUARN_BRENK_PERSIST_AUTH=0"));

  // Sign-out forgets the kept sign-in.
  second->Service()->SignOut(ctx_);
  EXPECT_FALSE(SavedRow());
}

// Covers the two ways persistence is off, by profile and by environment variable, and expects the
// same from both: no row, and one session closed at Stop.
TEST_F(AuthModuleTest, WithoutPersistenceNothingIsKeptAndStopClosesTheSession) {
  for (bool production : {true, false}) {
    SCOPED_TRACE(production ? "production profile" : "QUARN_BRENK_PERSIST_AUTH=0");
    profile_ = production ? "" : "dev";
    if (!production) env_.Set("QUARN_BRENK_PERSIST_AUTH", "0");
    // The server keeps the requests of the earlier round, so what counts is the increase.
    const auto closed_before = RequestsTo("/v1/api/auth/sessions/current/").size();
    auto state = NewAuthState();
    auto module = Started(state);
    SignIn(*state);
    // SignIn filled the state alone; the client needs its tokens too before the module signs out
    // through it.
    client_->SetUserToken("id-token-1");
    client_->SetSessionToken("session-1");
    EXPECT_FALSE(SavedRow());
    ASSERT_TRUE(module->Stop(ctx_));
    EXPECT_EQ(RequestsTo("/v1/api/auth/sessions/current/").size(), closed_before + 1);
    EXPECT_FALSE(state->IsAuthenticated());
  }
}

// Tokens without a user or store survive a restart, but the new state must not count as signed in.
// The event still goes out with empty fields, and the permission step still reports completion.
TEST_F(AuthModuleTest, AnIdentityWithoutAStoreIsRestoredUnauthenticated) {
  auto state = NewAuthState();
  auto first = Started(state);
  SignIn(*state, false);
  auto restored = NewAuthState();
  // The returned module is dropped at once; the checks below need just the state, which the test
  // holds itself.
  Started(restored);
  EXPECT_FALSE(restored->IsAuthenticated());
  EXPECT_EQ(restored->FirebaseToken(), "id-token-1");
  EXPECT_EQ(restored->SessionToken(), "session-1");
  const auto payload = bus_->Of<LoggedIn>("kiosk.user.logged_in").at(0);
  EXPECT_EQ(payload->StoreID, "");
  EXPECT_EQ(payload->Email, "");
  EXPECT_EQ(Topics().back(), "kiosk.permissions.loaded");
}

// Each case saves a good row, spoils the conditions for reading it, and starts a second module.
// The row must go in all three, but a row from another profile is no corruption and brings no
// warning.
TEST_F(AuthModuleTest, AnUnusableSavedRowIsDroppedWithAWarning) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    bool warned;
  };
  const std::vector<Case> cases = {
      {"another key", [&] { keys_ = platform::NewFileKeyStore(dir_.path() / "other-keys"); }, true},
      {"plain text",
       [&] {
         // Overwrites the protected value with readable JSON for the right profile, showing that
         // unprotected text is refused even when its content would fit.
         ASSERT_TRUE(db_->Exec(ctx_, "UPDATE settings SET value = ? WHERE key = ?",
                               R"({"profile":"dev","firebase_refresh_token":"r"})", kDevSessionKey));
       },
       true},
      {"another profile", [&] { profile_ = "test"; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what the previous case changed, so that the first module saves under the usual key
    // and profile.
    keys_ = platform::NewFileKeyStore(dir_.path() / "keys");
    profile_ = "dev";
    auto state = NewAuthState();
    auto first = Started(state);
    SignIn(*state);
    // Without this check, a row that was never saved would look like one that had been dropped.
    ASSERT_TRUE(SavedRow());
    c.arrange();
    const auto warned_before = log_.WithMessage("dev auth session: corrupt row, discarding").size();
    auto restored = NewAuthState();
    auto module = Started(restored);
    EXPECT_FALSE(restored->IsAuthenticated());
    EXPECT_EQ(restored->FirebaseToken(), "");
    EXPECT_FALSE(SavedRow());
    EXPECT_EQ(log_.WithMessage("dev auth session: corrupt row, discarding").size(), warned_before + (c.warned ? 1 : 0));
  }
}

// Shows that the callbacks installed at Start lead from the client and the bus back to the
// service.
TEST_F(AuthModuleTest, TheRESTClientsCallbacksReachTheService) {
  auto state = NewAuthState();
  auto module = Started(state);
  SignIn(*state);
  // Ten seconds to expiry is near enough for the client to ask for a new token before it sends the
  // request.
  client_->SetUserTokenWithExpiry("id-token-1", clock_->Now() + 10s);
  client_->SetSessionToken("session-1");
  // The state needs the refresh token as well, since the service does the renewing and the client
  // holds no such token.
  state->SetFirebaseSession("id-token-1", "refresh-1", clock_->Now() + 10s);
  server_->Script("GET", "/v1/api/staff/thing/", {Json(200, "{}")});
  ASSERT_TRUE(client_->Get(ctx_, "/v1/api/staff/thing/"));
  ASSERT_EQ(identity_->RefreshRequests().size(), 1u);
  EXPECT_NE(state->FirebaseToken(), "id-token-1");
  // The request waited for the refresh: it carries the new token, sent bare in the header.
  EXPECT_EQ(RequestsTo("/v1/api/staff/thing/").at(0).Header("Authorization"), state->FirebaseToken());

  // A revocation from the cloud link has to clear both the shared state and the client's copy of
  // the token.
  bus_->Deliver("connect.ws.session_revoked", {});
  EXPECT_FALSE(state->IsAuthenticated());
  EXPECT_EQ(client_->UserToken(), "");
}

// Start returns early here, so the service and permissions are null, while the repositories built
// in Init are there. Stop has to cope with the null service.
TEST_F(AuthModuleTest, WithoutTheRESTClientSignInIsUnavailable) {
  auto state = NewAuthState();
  auto module = Started(state, false);
  EXPECT_EQ(module->Service(), nullptr);
  EXPECT_EQ(module->Permissions(), nullptr);
  EXPECT_EQ(module->HealthCheck().State, core::kHealthOK);
  EXPECT_EQ(module->HealthCheck().Message, "not authenticated");
  EXPECT_TRUE(log_.Has("connect module not set — auth module cannot function"));
  EXPECT_NE(module->RecentEmails(), nullptr);
  ASSERT_TRUE(module->Stop(ctx_));
}

}  // namespace
}  // namespace qb::auth
