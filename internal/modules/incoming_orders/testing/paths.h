#pragma once

// The backend's online-order paths of store 42, the store the tests pair.
namespace qb::incoming_orders::testing {

inline constexpr const char* kListPath = "/v1/api/stores/incoming-orders/42/";
inline constexpr const char* kCountPath = "/v1/api/stores/incoming-orders/42/count/";

}  // namespace qb::incoming_orders::testing
