#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/incoming_orders/plans/plan_records.h"

// What the meal-plan counter makes of typed or scanned input: the pass-check
// body and the manager's subscriber search. Pure functions.
namespace qb::incoming_orders {

// The pass-check body as JSON text: {"short_code":"123456"} when the text,
// trimmed and without its spaces and hyphens, is six ASCII digits (a code
// read aloud as "123 456" or "123-456"); else {"token":<the trimmed text>}.
std::string ScanPayload(std::string_view text);

// The subscribers whose customer's name holds the typed query (any case), or
// whose phone number holds its digits without leading zeros (more than three
// of them, for a query of digits, blanks and "+-()" only), in order; at most
// `limit` of them, no limit for 0 or less. Subscribers without a customer
// never match.
std::vector<PlanSubscriber> MatchSubscribers(const std::vector<PlanSubscriber>& subscribers, std::string_view query,
                                             int limit);

// The ASCII digits of the text, in order.
std::string onlyDigits(std::string_view text);

}  // namespace qb::incoming_orders
