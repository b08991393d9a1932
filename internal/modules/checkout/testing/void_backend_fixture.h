/*
 * Adds a backend path to the void manager's fixture: SetUp stores a device's credentials, builds
 * the client on them and signs in a cashier. Tests build their manager from BackendDeps, then
 * inspect the result through VoidCalls and EventNames. The callbacks in those dependencies read
 * the fixture when they run, so a later SignOut, GoOffline or change of shiftOpened_ reaches a
 * manager that already exists.
 */
#pragma once

// The void manager against the fake backend on loopback: the real REST
// client with a paired device row, a staff member signed in to the real
// staff state, and the real reachability judge, all on the fixture's clock.

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "internal/httpx/client.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/testing/void_manager_fixture.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/connect/client/reachability.h"
#include "internal/modules/offline_orders/repo.h"
#include "internal/platform/key_store.h"
#include "internal/protect/protector.h"
#include "tests/fakes/http_fake.h"

namespace qb::checkout::testing {

inline fakes::Reply JsonReply(int status, std::string body) {
  return fakes::Reply{.status = status, .body = std::move(body), .content_type = "application/json"};
}

// Where the voids of order o-1 in the fixture's store go.
inline constexpr const char* kVoidPath = "/v1/api/orders/s-1/o-1/actions/void/";

// A void as the backend describes it.
inline std::string VoidJSON(std::string_view id, std::string_view status, std::string_view extra = "") {
  // `extra` is raw JSON members without braces or a leading comma: "\"reason\":\"x\"" gives
  // {"id":"v1","status":"done","reason":"x"} for ID v1 and status done. Nothing is escaped, so the
  // arguments must not hold quotes or backslashes of their own.
  return "{\"id\":\"" + std::string(id) + "\",\"status\":\"" + std::string(status) + "\"" +
         (extra.empty() ? "" : "," + std::string(extra)) + "}";
}

// The clock is handed out through Unowned and the callbacks capture `this`, so whatever is built
// from this fixture must not outlive it.
class VoidBackendTest : public VoidManagerTest {
 protected:
  void SetUp() override {
    VoidManagerTest::SetUp();
    // The keys are files under the fixture's own directory, so tests do not share them through the
    // system's key store.
    auto protector =
        std::make_shared<protect::Protector>(platform::NewFileKeyStore(dir_.path() / "keys"), "device-credentials");
    credentials_ = std::make_shared<connect::AuthStore>(db_, protector, Unowned<clock::Clock>(clock_));
    const auto now = std::chrono::floor<std::chrono::seconds>(clock_.Now());
    // The store matches the one in kVoidPath and in SignIn. The expiry is 720 hours, or 30 days,
    // ahead of the fixture's clock, so a test that moves the clock further than that works with an
    // expired token.
    ASSERT_TRUE(credentials_->Save(ctx_, {.DeviceID = "dev-1",
                                          .StoreID = "s-1",
                                          .AccessToken = "device-access",
                                          .RefreshToken = "device-refresh",
                                          .ExpiresAt = now + std::chrono::hours(24 * 30),
                                          .PairedAt = now}));
    client_ = std::make_shared<connect::APIClient>(server_->BaseUrl(), credentials_, logging::Discard(), "1.0.0",
                                                   httpx::NewClient(), Unowned<clock::Clock>(clock_));
    // The client shares this object with the `Offline` callback, so what the client observes and
    // what GoOffline reports end up in one judgement.
    client_->SetReachability(reachability_);
    SignIn("7", "ada@example.com", "Ada");
  }

  // The staff member signs in (again) with a session of their own.
  void SignIn(std::string id, std::string email, std::string first_name) {
    // The client holds the tokens and staff_ holds the person. Both have to be set, because
    // requests go through the first while the callbacks in BackendDeps read the second.
    client_->SetUserToken("id-token-" + id);
    client_->SetSessionToken("session-" + id);
    staff_->SetSession("session-" + id,
                       auth::UserInfo{.ID = std::move(id), .Email = std::move(email), .FirstName = std::move(first_name),
                                      .Role = "Cashier"},
                       auth::StoreInfo{.ID = "s-1", .Name = "Mama Put", .Currency = "NGN"});
  }
  void SignOut() {
    client_->ClearUserToken();
    staff_->Clear();
  }
  // The backend was just found unreachable.
  void GoOffline() { reachability_->Observe(false); }

  // Starts from the base fixture's dependencies and replaces those that concern the backend, the
  // staff member and the shift.
  VoidDeps BackendDeps() {
    VoidDeps deps = Deps();
    // The operator, store and organisation are fixed here, so events stay under operator 7 even
    // after SignIn with another ID.
    deps.Analytics = [this] { return facade_.ForOperator("7", "s-1", "org-1"); };
    deps.API = [this]() -> std::shared_ptr<VoidAPI> {
      // Without a signed-in user there is no API at all. Otherwise each call wraps the same shared
      // client in a new adapter.
      if (!staff_->User()) return nullptr;
      return std::make_shared<APIClientVoidAPI>(client_);
    };
    deps.StoreID = [this] {
      const auto store = staff_->Store();
      // With no store selected the ID is empty, just as the actor below is a default one when no
      // user is signed in.
      return store ? store->ID : std::string();
    };
    deps.Actor = [this] {
      const auto user = staff_->User();
      if (!user) return VoidActor{};
      return VoidActor{.ID = user->ID, .Email = user->Email, .Name = user->FirstName, .Role = user->Role};
    };
    deps.Offline = [this] { return reachability_->DefinitelyOffline(); };
    // Looks in the fixture's own database, so an order that a test queues there can be found by
    // the manager.
    deps.OfflineOrders = std::make_shared<RepoOfflineOrderLookup>(std::make_shared<offline_orders::Repo>(db_));
    deps.ShiftOpenedAt = [this](const Context&) -> Result<std::chrono::system_clock::time_point> {
      return shiftOpened_;
    };
    return deps;
  }

  // The void requests the fake saw, in order, as method and path with query.
  std::vector<fakes::RecordedRequest> VoidCalls() const {
    std::vector<fakes::RecordedRequest> calls;
    for (fakes::RecordedRequest& request : server_->Requests()) {
      // The prefix covers every order request, not just voids, and leaves out calls to other
      // endpoints.
      if (request.path.starts_with("/v1/api/orders/")) calls.push_back(std::move(request));
    }
    return calls;
  }
  // The analytics events' names, in order.
  std::vector<std::string> EventNames() const {
    std::vector<std::string> names;
    // An event without a name is listed as an empty string, so positions still match those of
    // Events.
    for (const std::string& event : Events()) names.push_back(nlohmann::json::parse(event).value("event_name", ""));
    return names;
  }
  // Parsing throws on an empty or malformed body, so this suits only requests that carry JSON.
  static nlohmann::json Body(const fakes::RecordedRequest& request) { return nlohmann::json::parse(request.body); }

  std::unique_ptr<fakes::HttpFake> server_ = fakes::HttpFake::Start();
  std::shared_ptr<connect::AuthStore> credentials_;
  std::shared_ptr<connect::Reachability> reachability_ =
      connect::NewReachability(nullptr, std::nullopt, Unowned<clock::Clock>(clock_));
  std::shared_ptr<connect::APIClient> client_;
  std::shared_ptr<auth::AuthState> staff_ = auth::NewAuthState();
  // Worked out once when the fixture is built; advancing the clock later makes the shift longer
  // than two hours.
  std::chrono::system_clock::time_point shiftOpened_ = clock_.Now() - std::chrono::hours(2);
};

}  // namespace qb::checkout::testing
