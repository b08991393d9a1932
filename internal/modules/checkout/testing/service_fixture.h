#pragma once

// The checkout services' tests run against the fake backend on loopback, a
// migrated SQLite file, the real APIClient and the real AuthState.

#include <memory>
#include <string>

#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/reference/sign_in.h"
#include "internal/modules/connect/testing/client_fixture.h"

namespace qb::checkout::testing {

using connect::testing::Json;

class ServiceTest : public connect::testing::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    SignIn();
    signIn_ = NewAuthSignIn(state_, client_);
  }

  // Signs staff member 7 in at `store_id`.
  void SelectStore(const std::string& store_id) {
    state_->SetSession("session-1", auth::UserInfo{.ID = "7", .FirstName = "Ada"},
                       auth::StoreInfo{.ID = store_id, .Name = "Store " + store_id});
  }

  std::shared_ptr<auth::AuthState> state_ = auth::NewAuthState();
  std::shared_ptr<checkout::SignIn> signIn_;
};

}  // namespace qb::checkout::testing
