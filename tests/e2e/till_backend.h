#pragma once

// The backend of the windowed till's end-to-end runs, as one table that the
// in-process fake is scripted from and the standalone fake's script is
// written from: a till paired as "dev-1" at store 7, whose staff member
// ("uid-42", Ann) works in two stores of two organisations and sells at
// Harbour (store 2, GBP) from a shelf of a cola and a coffee.
#include <string>
#include <vector>

namespace qb::e2e {

inline constexpr const char* kPairPath = "/v1/public/brenk/pair/";
inline constexpr const char* kRequestPath = "/v1/public/auth/magic-link/request/";
inline constexpr const char* kVerifyPath = "/v1/public/auth/magic-link/verify/";
inline constexpr const char* kSessionsPath = "/v1/api/auth/sessions/";
inline constexpr const char* kDeviceSocketPath = "/ws/brenk/dev-1/";
inline constexpr const char* kIdentitySubject = "uid-42";
// Where the till's scan checkout links point.
inline constexpr const char* kStorefrontHost = "pay.quarn.test";
inline constexpr const char* kSalePlacePath = "/v1/api/orders/2/place-order/";
inline constexpr const char* kCoffeeCode = "9780201379624";
// Each sale the backend takes gets a number of its own (1001, 1002, ...)
// and totals what it paid.
inline constexpr const char* kSalePlaced =
    R"({"id": "ord-{seq}", "order_number": "100{seq}", "total_price": "{paid}", "status": "paid",
        "total_price_currency": "GBP"})";

// The profile's configuration file: the backend and the identity provider
// at `base`, and an updater that asks a loopback address refusing at once.
std::string TillConfig(const std::string& base);

// One scripted answer: the route always answers `body` (JSON) with `status`.
struct TillRoute {
  std::string method;
  std::string path;
  int status = 200;
  std::string body;
};

// Pairing, sign-in and the staff member's stores.
std::vector<TillRoute> TillRoutes();
// What the register at Harbour reads besides placement: the shelf, payment
// methods (cash and card), no channels, no app payment, no customers, no
// voids, and Harbour's store configuration, untaxed.
std::vector<TillRoute> SaleRoutes();

}  // namespace qb::e2e
