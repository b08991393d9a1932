#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/jsonx/value.h"
#include "internal/modules/incoming_orders/model/flex.h"

// The meal-plan records the backend sends: a customer's subscription of
// meals (units), each planned meal an occurrence, and the pass check that
// authorises staff to act on one. Field names follow the JSON keys; raw
// members keep their JSON text as it came.
namespace qb::incoming_orders {

struct PlanMoney {
  FlexString Amount;
  std::string Currency;

  // "NGN 1500.00".
  std::string String() const { return Currency + " " + Amount.String(); }
};

struct PlanCustomer {
  std::int64_t ID = 0;
  std::string Name;
  std::string PhoneNumber;
};

// A collection point.
struct PlanChannel {
  std::int64_t ID = 0;
  std::string Name;
  std::string Location;
  std::string Instructions;
  std::string EstimatedReadyAt;
};

struct PlanOptionLabel {
  std::string OptionID;
  std::string Name;
  std::string GroupName;
  FlexString Quantity;
};

// A meal, or an item that can be selected for one.
struct PlanItem {
  std::vector<PlanOptionLabel> OptionLabels;
  std::string Notes;
  std::optional<std::int64_t> ProductID;
  std::optional<std::int64_t> BundleID;
  std::string Quantity;
  std::string Unit;
  std::string Options;  // raw JSON; empty when absent
  std::string Name;
  std::string NameSnapshot;
  std::vector<std::string> Allergens;
  std::string AllergenInformationStatus;
  std::string SelectionID;
  std::string MenuVersionID;
  std::string ServiceDate;
  std::string SlotLabel;
  bool Available = false;
};

// Bought on top of the plan.
struct PlanExtra {
  FlexString CartItemID;
  std::string Name;
  FlexString Quantity;
  PlanMoney Amount;
};

struct PlanSubscription {
  std::string Timezone;
  std::string ID;
  std::int64_t Version = 0;
  std::int64_t AvailableUnits = 0;
  std::int64_t ReservedUnits = 0;
  std::string UseByDate;
  bool InGrace = false;
  bool Paused = false;
};

// One planned meal; also what every pass action answers.
struct PlanOccurrence {
  std::string ResponsibleRole;
  std::string AcknowledgementDeadlineAt;
  std::string ID;
  std::int64_t Version = 0;
  std::string ServiceKind;
  std::optional<std::string> SubscriptionID;
  std::optional<std::string> ExecutionOrderID;
  std::optional<std::string> IncomingEntryID;
  std::string FulfillmentStartAt;
  std::string FulfillmentEndAt;
  std::string Timezone;
  std::string ExecutionStatus;
  std::string FundingStatus;
  std::optional<std::string> ExceptionCode;
  PlanCustomer Customer;
  std::vector<PlanItem> Items;
  PlanChannel FulfillmentChannel;
  std::string Location;
  std::string Instructions;
  std::optional<std::string> CheckedInAt;
  std::optional<std::string> ReceivedAt;
  std::optional<std::string> RecipientName;
  PlanMoney PaidAmount;
  PlanMoney OutstandingAmount;
  std::vector<PlanExtra> Extras;
  std::vector<std::string> AllowedActions;
  std::vector<std::string> Blockers;  // raw JSON values
  std::string EstimatedReadyAt;

  // Whether the backend offers `action` ("check_in", "release", "handover").
  bool Allows(std::string_view action) const;
};

// The answer to a pass check.
struct PlanResolution {
  std::string Timezone;
  // The backend's authorisation for acting on this pass, sent back with
  // each action: a secret.
  std::string ResolutionToken;
  std::string ResolutionExpiresAt;
  std::int64_t StoreID = 0;
  PlanCustomer Customer;
  std::optional<PlanSubscription> Subscription;
  std::optional<PlanOccurrence> Occurrence;
  std::vector<PlanOccurrence> EligibleOccurrences;
  std::vector<PlanItem> EligibleSelections;
  std::vector<PlanChannel> FulfillmentChannels;
  std::optional<std::int64_t> DefaultFulfillmentChannelID;
  std::string EstimatedReadyAt;
  std::vector<std::string> AllowedActions;
  std::vector<std::string> Blockers;  // raw JSON values

  // Whether the backend offers `action` ("walk_in").
  bool Allows(std::string_view action) const;
};

struct PlanName {
  std::string Name;
};

// One active subscriber, for the manager's search.
struct PlanSubscriber {
  std::string ID;
  std::optional<PlanCustomer> Customer;
  PlanName Plan;
  std::int64_t AvailableUnits = 0;
  std::string UseByDate;
  bool Paused = false;
};

// What a manager's check sends in place of a pass when only an occurrence
// is known.
struct OccurrenceReference {
  std::optional<std::string> ExecutionOrderID;
  std::optional<std::string> SubscriptionID;
};

[[nodiscard]] Status ReadPlanOccurrence(const jsonx::Value& value, const std::string& path, PlanOccurrence& occurrence);
[[nodiscard]] Status ReadPlanResolution(const jsonx::Value& value, const std::string& path, PlanResolution& resolution);
[[nodiscard]] Status ReadPlanSubscriber(const jsonx::Value& value, const std::string& path, PlanSubscriber& subscriber);
[[nodiscard]] Status ReadOccurrenceReference(const jsonx::Value& value, const std::string& path,
                                             OccurrenceReference& reference);

}  // namespace qb::incoming_orders
