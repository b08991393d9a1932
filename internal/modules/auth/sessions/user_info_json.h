#pragma once

// The JSON form of the sign-in records, wherever they are kept or sent.

#include <nlohmann/json_fwd.hpp>

#include "internal/modules/auth/sessions/user_info.h"

namespace qb::auth {

void to_json(nlohmann::json& out, const UserInfo& user);
// Missing and null keys read as empty; a key of another type throws nlohmann's
// type_error, for the caller's boundary to turn into an error.
void from_json(const nlohmann::json& in, UserInfo& user);
void to_json(nlohmann::json& out, const StoreInfo& store);
void from_json(const nlohmann::json& in, StoreInfo& store);

}  // namespace qb::auth
