#pragma once

#include <memory>
#include <optional>
#include <string>

#include "internal/base/error.h"
#include "internal/modules/analytics/facade.h"
#include "internal/modules/auth/sessions/user_info.h"

namespace qb::auth {
class AuthState;
}
namespace qb::connect {
class APIClient;
}

namespace qb::checkout {

// "no store selected".
extern const Error ErrNoStoreSelected;

// What the checkout services need of sign-in: the selected store, the staff
// member, the analytics facade and the backend client.
class SignIn {
 public:
  virtual ~SignIn() = default;
  virtual std::optional<auth::StoreInfo> Store() const = 0;
  virtual std::optional<auth::UserInfo> User() const = 0;
  virtual analytics::Facade Analytics() const = 0;
  virtual connect::APIClient& Client() const = 0;

  // The selected store's ID, empty when none is selected.
  std::string StoreID() const;
};

// Sign-in as the auth module keeps it.
std::shared_ptr<SignIn> NewAuthSignIn(std::shared_ptr<auth::AuthState> state,
                                      std::shared_ptr<connect::APIClient> client);

}  // namespace qb::checkout
