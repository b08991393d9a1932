/*
 * Converts the user and store records to and from JSON; nlohmann finds these overloads by
 * argument-dependent lookup, so they have to stay in the namespace of the record types.
 */
#include "internal/modules/auth/sessions/user_info_json.h"

#include <nlohmann/json.hpp>

namespace qb::auth {
namespace {

// A missing key or null reads as empty.
std::string TextAt(const nlohmann::json& in, const char* key) {
  // find also returns end() when the value is not an object, so an array or a number reads as a
  // record of empty fields.
  auto found = in.find(key);
  return found == in.end() || found->is_null() ? std::string() : found->get<std::string>();
}

}  // namespace

void to_json(nlohmann::json& out, const UserInfo& user) {
  out = {{"id", user.ID},
         {"email", user.Email},
         {"phone_number", user.PhoneNumber},
         {"first_name", user.FirstName},
         {"last_name", user.LastName},
         {"role", user.Role}};
}

void from_json(const nlohmann::json& in, UserInfo& user) {
  user = {TextAt(in, "id"),         TextAt(in, "email"),     TextAt(in, "phone_number"),
          TextAt(in, "first_name"), TextAt(in, "last_name"), TextAt(in, "role")};
}

void to_json(nlohmann::json& out, const StoreInfo& store) {
  out = {{"id", store.ID}, {"name", store.Name}, {"currency", store.Currency}};
  // An independent store gets no key at all, and TextAt reads that back as empty.
  if (!store.OrganizationID.empty()) out["organization_id"] = store.OrganizationID;
}

void from_json(const nlohmann::json& in, StoreInfo& store) {
  store = {TextAt(in, "id"), TextAt(in, "name"), TextAt(in, "currency"), TextAt(in, "organization_id")};
}

}  // namespace qb::auth
