#pragma once

#include <string_view>

#include "internal/base/error.h"
#include "internal/modules/checkout/pos_pay/pos_pay_records.h"
#include "internal/modules/checkout/pos_pay/pos_pay_settings.h"

namespace qb::checkout {

// "invalid app payment response": the reply is not about the store or
// session asked for, or does not add up.
extern const Error ErrInvalidPosPayResponse;

// A session ID as the backend's paths take it: a UUID in 8-4-4-4-12 form.
// Fails with "invalid UUID length: <n>" or "invalid UUID format".
[[nodiscard]] Status CheckSessionID(std::string_view session_id);

// Whether the session holds together for the store: a UUID, the store's ID,
// "NGN", amounts that add up, and a till link (when there is one) to a
// storefront page over https. Fails with ErrInvalidPosPayResponse.
[[nodiscard]] Status ValidatePosPaySession(const PosPaySession& session, std::string_view store_id,
                                           const StorefrontHosts& storefronts);

}  // namespace qb::checkout
