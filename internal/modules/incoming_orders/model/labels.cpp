/*
 * Turns backend codes into the wording staff read. The three public functions differ only in the
 * table they hand to one shared lookup, which returns the matching label or, for a code the table
 * does not hold, the code itself. The tables are compile-time constants, so calls share no mutable
 * state.
 */
#include "internal/modules/incoming_orders/model/labels.h"

#include <utility>

namespace qb::incoming_orders {
namespace {

template <std::size_t N>
std::string Lookup(const std::pair<std::string_view, std::string_view> (&table)[N], std::string_view value) {
  // Keys are compared byte for byte from the first row on, so case matters: "Accepted" misses the
  // row "accepted" and comes back as it was given.
  for (const auto& [key, label] : table) {
    if (key == value) return std::string(label);
  }
  return std::string(value);
}

constexpr std::pair<std::string_view, std::string_view> kChannels[] = {
    {"chat", "Chat"},           {"custom", "Assisted"},       {"assisted", "Assisted"},
    {"chowdeck", "Chowdeck"},   {"quarn_menu", "Quarn Menu"}, {"marketplace", "Marketplace"},
};

constexpr std::pair<std::string_view, std::string_view> kStatuses[] = {
    {"pending_acceptance", "Pending"},
    {"accepted", "Accepted"},
    {"modified", "Modified"},
    {"rejected", "Rejected"},
    {"expired", "Expired"},
    {"acknowledged", "Acknowledged"},
    {"needs_attention", "Needs Attention"},
    {"pending_modification", "Awaiting Customer"},
};

constexpr std::pair<std::string_view, std::string_view> kFulfillmentActions[] = {
    {"mark_processing", "Start Preparing"},      {"mark_packed", "Mark Packed"},
    {"mark_ready_for_pickup", "Ready for Pickup"}, {"mark_in_transit", "Mark In Transit"},
    {"mark_fulfilled", "Mark Fulfilled"},
};

}  // namespace

std::string ChannelLabel(std::string_view channel) { return Lookup(kChannels, channel); }
std::string StatusLabel(std::string_view status) { return Lookup(kStatuses, status); }
std::string FulfillmentActionLabel(std::string_view action) { return Lookup(kFulfillmentActions, action); }

}  // namespace qb::incoming_orders
