#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/jsonx/value.h"
#include "internal/modules/auth/sessions/user_info.h"

namespace qb::connect {
class APIClient;
}

namespace qb::auth {

inline constexpr std::string_view kIndependentStores = "Independent";

struct Organization {
  std::string ID;
  std::string Name;

  bool operator==(const Organization&) const = default;
};

// A store a staff member may work in.
struct UserStore {
  std::string ID;
  std::string Name;
  std::string Currency;
  std::optional<auth::Organization> Organization;

  // The organisation's name, or "Independent" without one.
  std::string_view OrgName() const;

  bool operator==(const UserStore&) const = default;
};

// A staff member's role in one store.
struct StoreRole {
  std::string Role;
  std::string StoreID;  // the JSON value as sent, number or text

  bool operator==(const StoreRole&) const = default;
};

// Who the identity provider's uid is, with their stores and roles.
struct UserByUIDResult {
  std::string ID;  // canonical decimal text, or empty
  std::vector<UserStore> Stores;
  std::vector<StoreRole> StoreRoles;
  std::string FirstName;
  std::string LastName;
  std::string Email;
  std::string PhoneNumber;

  // The staff member without a role; the role depends on the store chosen.
  UserInfo ToUserInfo() const;
};

// Stores of one organisation, for the store choice.
struct StoreGroup {
  std::string OrgName;
  std::vector<UserStore> Stores;

  bool operator==(const StoreGroup&) const = default;
};

// Reads the user-by-uid reply; a store or organisation that does not decode
// fails the whole reply.
[[nodiscard]] Result<UserByUIDResult> UserFromReply(const jsonx::Value& reply);

// "firebase UID is empty": nothing was asked.
extern const Error ErrEmptyFirebaseUID;

// The staff member behind the identity provider's uid, with their stores and
// roles. The uid goes into the path as one escaped segment.
[[nodiscard]] Result<UserByUIDResult> FetchUserByUID(const Context& ctx, connect::APIClient& client,
                                                     std::string_view uid);
// Only their stores.
[[nodiscard]] Result<std::vector<UserStore>> FetchUserStores(const Context& ctx, connect::APIClient& client,
                                                             std::string_view uid);

// The role of the first entry for the store; empty when none matches.
std::string RoleForStore(const std::vector<StoreRole>& roles, std::string_view store_id);

// Groups by organisation name in byte order, "Independent" last; stores by
// name in byte order within each group.
std::vector<StoreGroup> GroupStoresByOrg(const std::vector<UserStore>& stores);

}  // namespace qb::auth
