#pragma once

#include <memory>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/cart/cart_item.h"
#include "internal/modules/checkout/reference/sign_in.h"

namespace qb::checkout {

// Asks the backend whether a coupon code applies to a cart's lines.
class CouponService {
 public:
  CouponService(std::shared_ptr<SignIn> sign_in, logging::Logger logger);

  // The coupon the backend granted, for the caller to set on the cart; the
  // cart itself is not changed. Backend validation messages come back as an
  // OrderError.
  [[nodiscard]] Result<AppliedCoupon> ValidateCoupon(const Context& ctx, std::string_view code, const Cart* cart);

 private:
  std::shared_ptr<SignIn> signIn_;
  logging::Logger logger_;
};

}  // namespace qb::checkout
