#pragma once

#include "internal/modules/checkout/voids/records/void_target.h"

namespace qb::register_panel::testing {

// Order 1042 of the test store, o-1 at the backend, paid in cash.
inline checkout::VoidTarget PaidSale() {
  checkout::VoidTarget target;
  target.OrderID = "o-1";
  target.OrderNumber = "1042";
  target.Total = "2500";
  target.Currency = "NGN";
  target.Status = "completed";
  target.Payments = {{.ID = "p-1", .Method = "cash", .Name = "Cash", .Amount = "2500", .Paid = true}};
  return target;
}

// Where the voids of that order go.
inline constexpr const char* kOrderVoidPath = "/v1/api/orders/42/o-1/actions/void/";

}  // namespace qb::register_panel::testing
