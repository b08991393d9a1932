#pragma once

#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/store/querier.h"

namespace qb::auth {

// The mode a staff member opens in.
inline constexpr std::string_view kModeCheckout = "checkout";
inline constexpr std::string_view kModeTools = "tools";

// What the till remembers of one staff member, keyed by their preference key.
struct UserPrefs {
  std::string Email;  // the preference key
  std::string LastMode{kModeCheckout};
  std::string LastStoreID;

  bool operator==(const UserPrefs&) const = default;
};

// Per staff member: the last mode and the store of the last sign-in.
// Times are Unix seconds of `clock`.
class UserPrefsRepo {
 public:
  UserPrefsRepo(store::Querier& db, clock::Clock& clock) : db_(db), clock_(clock) {}

  // The stored preferences; the defaults when there are none or they cannot
  // be read.
  UserPrefs Get(const Context& ctx, std::string_view key);
  // Each setter creates the row when missing (the other column keeps its
  // default) and changes only its own column.
  [[nodiscard]] Status SetLastMode(const Context& ctx, std::string_view key, std::string_view mode);
  [[nodiscard]] Status SetLastStore(const Context& ctx, std::string_view key, std::string_view store_id);

 private:
  store::Querier& db_;
  clock::Clock& clock_;
};

}  // namespace qb::auth
