#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/decimal/decimal.h"
#include "internal/modules/checkout/tabs/draft_tab.h"
#include "internal/modules/checkout/orders/order_records.h"
#include "internal/modules/checkout/reference/payment_method.h"
#include "internal/modules/checkout/voids/records/void_target.h"
#include "internal/modules/offline_orders/offline_order.h"
#include "internal/store/store.h"

// The three ways a void target is built: from a placed order as the backend
// returns it, from a sale captured offline and from an open tab.
namespace qb::checkout {

// The type code of the first method whose id, in decimal, is `id`.
std::string methodCode(std::span<const PaymentMethod> methods, std::string_view id);

VoidTarget VoidTargetFromDetail(const OrderDetail& detail, std::span<const PaymentMethod> methods,
                                std::string_view store_currency);

// Names come from the till's catalogue in `db` (none without one).
VoidTarget voidTargetFromOffline(const Context& ctx, store::Store* db, const offline_orders::OfflineOrder& order,
                                 std::span<const PaymentMethod> methods, std::string_view store_currency);

// `payable` is what the customer owes for the tab's sale (the target's
// Total); `stations` maps product ids to their station, none when the
// catalogue could not be read.
VoidTarget tabTargetFrom(const DraftTab& tab, const decimal::Decimal& payable, std::string_view currency,
                         const std::optional<std::map<std::string, std::string>>& stations);

}  // namespace qb::checkout
