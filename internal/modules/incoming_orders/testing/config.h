#pragma once

#include <memory>

#include "internal/config/file_provider.h"

namespace qb::incoming_orders::testing {

// The "incoming_orders" section holding only the given keys.
inline std::shared_ptr<config::Provider> Section(config::Store values) {
  config::Store all;
  for (auto& [key, value] : values) all.emplace("incoming_orders." + key, std::move(value));
  return config::NewProvider(std::move(all), "")->Sub("incoming_orders");
}

}  // namespace qb::incoming_orders::testing
