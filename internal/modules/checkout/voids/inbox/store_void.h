#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/modules/checkout/voids/records/void_wire.h"

// A cancel of the store as the approval inbox lists it: the void itself plus
// what the backend says about it for the signed-in user.
namespace qb::checkout {

struct StoreVoidItem {
  std::string Name;
  std::string Quantity;  // as the backend wrote it: 2, 1.50, "1.0"

  bool operator==(const StoreVoidItem&) const = default;
};

struct StoreVoid : VoidWire {
  // Never empty once parsed: "Order <number>", "Order" or "Tab" when the
  // backend names none.
  std::string Subject;
  std::string Total;
  std::vector<StoreVoidItem> Items;
  std::string DeviceName;  // the till that asked
  bool Withdrawn = false;
  bool CanApprove = false;   // the signed-in user may approve or reject it
  bool CanWithdraw = false;  // the signed-in user may withdraw it

  bool operator==(const StoreVoid&) const = default;

  // The items in one line: "2 × Burger, Fries, +1 more". With `max` above 0
  // only the first `max` items are named; a blank name is left out but
  // counts as named.
  std::string ItemsLine(int max) const;
};

// One cancel: the void as ParseVoidWire reads it (its error is returned),
// and the inbox's own keys, which are left empty when they do not read.
[[nodiscard]] Result<StoreVoid> ParseStoreVoid(std::string_view raw);
// One cancel that may come wrapped as {"void": {...}}.
[[nodiscard]] Result<StoreVoid> parseStoreVoidEnvelope(std::string_view raw);
// An array of cancels, or an object's "voids" (its "results" when "voids" is
// empty). Cancels that do not read are left out and logged; a reply of
// another shape fails with "parse cancellations: <cause>".
[[nodiscard]] Result<std::vector<StoreVoid>> parseStoreVoidList(std::string_view raw, const jsonx::RecordListLog& log);

}  // namespace qb::checkout
