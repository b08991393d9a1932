#pragma once

#include <string>
#include <string_view>

// What staff read for the backend's channel, status and fulfilment-action
// values; a value without a label of its own is shown as it is.
namespace qb::incoming_orders {

std::string ChannelLabel(std::string_view channel);
std::string StatusLabel(std::string_view status);
std::string FulfillmentActionLabel(std::string_view action);

}  // namespace qb::incoming_orders
