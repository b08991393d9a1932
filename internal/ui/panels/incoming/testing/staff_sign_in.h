#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/clock/fake_clock.h"
#include "internal/modules/analytics/facade.h"
#include "internal/modules/analytics/testing/fakes.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/module.h"
#include "internal/platform/key_store.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/panels/incoming/testing/backend_world.h"

namespace qb::incoming::testing {

// The real staff sign-in over the world's cloud link, started, with the
// analytics of each signed-in staff member on a recording sink. Staff sign
// in and out, and switch stores, between frames.
class StaffSignIn {
 public:
  explicit StaffSignIn(BackendWorld& world) : world_(world) {
    module_ = auth::NewModule(state_, {.Keys = platform::NewFileKeyStore(dir_.path() / "keys"),
                                       .Profile = [] { return std::string(); }});
    std::shared_ptr<connect::Module> link = world.Module()->ConnectModule();
    module_->SetClientSource([link] { return link->APIClient(); });
    const core::ModuleDeps deps{.Store = world.DB(), .EventBus = world.Bus(), .Logger = logging::Discard()};
    if (ready_ = module_->Init(Context::Background(), deps); !ready_) return;
    if (ready_ = module_->Start(Context::Background()); !ready_) return;
    state_->SetAnalytics(analytics::NewFacade(sink_, "device-1", "1.2.3", logging::Discard(), clock_));
  }
  StaffSignIn(const StaffSignIn&) = delete;
  StaffSignIn& operator=(const StaffSignIn&) = delete;

  const Status& Ready() const { return ready_; }

  // Staff member `uid` (their identity-provider uid) at store `storeID`,
  // with the tokens the backend's staff calls carry.
  void SignIn(const std::string& uid, const std::string& storeID) {
    const std::shared_ptr<connect::APIClient> client = world_.Module()->ConnectModule()->APIClient();
    client->SetUserToken("id-token");
    client->SetSessionToken("session-" + uid);
    state_->SetFirebaseUID(uid);
    state_->SetSession("session-" + uid, auth::UserInfo{.ID = "user-" + uid, .FirstName = "Ada"},
                       auth::StoreInfo{.ID = storeID, .Name = "Store " + storeID, .Currency = "NGN"});
  }
  void SignOut() { state_->Clear(); }

  const std::shared_ptr<auth::Module>& Module() const { return module_; }
  // The names of the events the staff members' analytics sent, in order.
  std::vector<std::string> Events() const {
    std::vector<std::string> names;
    for (const std::string& line : sink_->Events()) {
      const std::size_t at = line.find(R"("event_name":")");
      if (at == std::string::npos) continue;
      const std::size_t start = at + 14;
      names.push_back(line.substr(start, line.find('"', start) - start));
    }
    return names;
  }
  std::vector<std::string> EventLines() const { return sink_->Events(); }

 private:
  BackendWorld& world_;
  testsupport::TempDir dir_;
  Status ready_ = Ok();
  std::shared_ptr<auth::AuthState> state_ = auth::NewAuthState();
  std::shared_ptr<analytics::testing::RecordingSink> sink_ = std::make_shared<analytics::testing::RecordingSink>();
  std::shared_ptr<clock::FakeClock> clock_ = std::make_shared<clock::FakeClock>();
  std::shared_ptr<auth::Module> module_;
};

}  // namespace qb::incoming::testing
