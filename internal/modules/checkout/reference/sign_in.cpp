/*
 * Gives the checkout services their view of sign-in by passing each query on to the auth state and
 * handing out the shared backend client. StoreID belongs to the base class and works through the
 * virtual Store, so an implementation need not supply it. The adapter keeps no copy of an answer;
 * each call asks the state anew.
 */
#include "internal/modules/checkout/reference/sign_in.h"

#include <utility>

#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/connect/client/api_client.h"

namespace qb::checkout {

const Error ErrNoStoreSelected = Error::Sentinel("no store selected");

std::string SignIn::StoreID() const {
  // One call to Store serves both the test and the read, so both see the same answer.
  auto store = Store();
  return store ? store->ID : std::string();
}

namespace {

class AuthSignIn final : public SignIn {
 public:
  AuthSignIn(std::shared_ptr<auth::AuthState> state, std::shared_ptr<connect::APIClient> client)
      : state_(std::move(state)), client_(std::move(client)) {}

  std::optional<auth::StoreInfo> Store() const override { return state_->Store(); }
  std::optional<auth::UserInfo> User() const override { return state_->User(); }
  analytics::Facade Analytics() const override { return state_->Analytics(); }
  connect::APIClient& Client() const override { return *client_; }

 private:
  std::shared_ptr<auth::AuthState> state_;
  std::shared_ptr<connect::APIClient> client_;
};

}  // namespace

std::shared_ptr<SignIn> NewAuthSignIn(std::shared_ptr<auth::AuthState> state,
                                      std::shared_ptr<connect::APIClient> client) {
  return std::make_shared<AuthSignIn>(std::move(state), std::move(client));
}

}  // namespace qb::checkout
