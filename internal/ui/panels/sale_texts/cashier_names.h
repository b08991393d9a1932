#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/modules/auth/sessions/user_info.h"

namespace qb::sale_texts {

// The signed-in staff member as the cart names its cashier: first and last
// name, else the e-mail; empty with nobody signed in.
std::string CashierName(const std::optional<auth::UserInfo>& user);

// The first word of a name, or of an e-mail's local part, capitalised:
// "mary ann" gives "Mary", "jane.doe@shop.test" gives "Jane.doe".
std::string FirstName(std::string_view name);

// The cashier a cart with lines should carry now; none keeps `stamped`. A
// cart stamped with the user's e-mail takes the user's name; one stamped by
// another cashier keeps that name.
std::optional<std::string> CashierStamp(std::string_view current, std::string_view stamped,
                                        std::string_view userEmail);

}  // namespace qb::sale_texts
