#pragma once

#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/store/querier.h"

namespace qb::auth {

extern const Error ErrUnsupportedPhoneCountry;  // "unsupported phone country"

// The phone country last chosen on the sign-in screen, kept in the settings
// table. Without a database it keeps nothing and reads empty.
class LoginPreferencesRepo {
 public:
  explicit LoginPreferencesRepo(store::Querier* db) : db_(db) {}

  // The saved code in upper case; empty when none is saved, it cannot be
  // read, or it is no longer a supported phone country.
  std::string Country(const Context& ctx);
  // Saves the code in upper case; an unsupported one is refused.
  [[nodiscard]] Status SetCountry(const Context& ctx, std::string_view code);

 private:
  store::Querier* db_;
};

}  // namespace qb::auth
