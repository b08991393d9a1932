#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "internal/modules/checkout/voids/records/void_target.h"

// The JSON bodies the till sends about a void.
namespace qb::checkout {

// What both void requests carry.
struct VoidRequestFields {
  std::string ReasonCode;
  std::string ReasonNote;  // trimmed when written
  std::string ClientRequestID;
  std::optional<std::string> DeviceID;  // null when unknown
};

// A void of a placed sale. When the void was already carried out on the till
// while offline, "occurred_at" and the acting cashier's e-mail go with it.
struct OrderVoidBodyFields {
  VoidRequestFields Request;
  bool Offline = false;
  std::chrono::system_clock::time_point OccurredAt{};
  std::string ActingCashierEmail;
};
std::string OrderVoidBody(const OrderVoidBodyFields& fields);

// A void of an open tab, with the snapshot of the tab's target.
std::string TabVoidBody(std::string_view client_ref, const VoidRequestFields& request, const VoidTarget& tab);

// The confirmation that a refund leg was handed back.
std::string ConfirmReturnBody(std::string_view payment_id, std::string_view reference);

// A payment id as the backend takes it: a whole number as a JSON number
// ("42" and "42.0" both as 42), anything else as a JSON string.
std::string wirePaymentID(std::string_view payment_id);

}  // namespace qb::checkout
