#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/modules/incoming_orders/model/entry.h"
#include "internal/modules/incoming_orders/model/flex.h"

// An online order in full, as its detail endpoint returns it: the list entry
// with its lines, the channel's own data and its fulfilment.
namespace qb::incoming_orders {

struct LineItem {
  std::string Name;
  // The modified quantity when the line carries one, else "qty", else
  // "quantity".
  FlexQty Qty;
  FlexString Price;
  FlexString LineTotal;
  bool IsRemoved = false;

  // LineTotal when not empty, else Price.
  const FlexString& Amount() const { return LineTotal.Empty() ? Price : LineTotal; }

  friend bool operator==(const LineItem&, const LineItem&) = default;
};

struct EntryStore {
  FlexString ID;
  std::string Name;

  friend bool operator==(const EntryStore&, const EntryStore&) = default;
};

struct FulfillmentEvent {
  std::string Status;
  std::string CreatedAt;
  std::string DataDetail;  // a free JSON object as its text; empty when absent
  std::string ActionBy;    // likewise

  // DataDetail's value under the key: a text as it is, another value as its
  // JSON text (a number as written), "" when absent or null.
  std::string Detail(std::string_view key) const;

  friend bool operator==(const FulfillmentEvent&, const FulfillmentEvent&) = default;
};

struct Fulfillment {
  std::optional<FulfillmentEvent> Status;  // the current one
  std::vector<FulfillmentEvent> History;
  FlexString Channel;
  FlexString Cost;
  std::optional<std::string> Date;
  std::optional<std::string> Time;

  friend bool operator==(const Fulfillment&, const Fulfillment&) = default;
};

// A fulfilment step staff may take, from a bare string or {value, label}.
struct FulfillmentActionOption {
  std::string Value;
  std::string Label;

  friend bool operator==(const FulfillmentActionOption&, const FulfillmentActionOption&) = default;
};

struct IncomingOrderDetail {
  IncomingOrderEntry Entry;  // the entry's members, at the top level of the reply
  std::vector<LineItem> Items;
  std::vector<LineItem> ItemSummary;  // used when Items is empty
  std::string ChannelDetail;          // free JSON objects as their text; empty when absent
  std::string Metadata;
  std::optional<EntryStore> Store;
  std::optional<incoming_orders::Fulfillment> Fulfillment;
  FlexString ActedOnBy;
  std::vector<FulfillmentActionOption> AvailableFulfillmentActions;
  std::string UpdatedAt;

  // Items when it has a line, else ItemSummary; removed lines left out.
  std::vector<LineItem> DisplayItems() const;
  // The channel's "notes" text as plain text; "" when absent or no text.
  std::string Notes() const;
  // The fulfilment steps to offer: a meal-plan order settles through its
  // pass actions, so it is never offered "mark_fulfilled".
  std::vector<FulfillmentActionOption> SafeFulfillmentActions() const;

  friend bool operator==(const IncomingOrderDetail&, const IncomingOrderDetail&) = default;
};

[[nodiscard]] Status ReadDetail(const jsonx::Value& value, IncomingOrderDetail& detail);
[[nodiscard]] Result<IncomingOrderDetail> ParseDetail(std::string_view json);

}  // namespace qb::incoming_orders
