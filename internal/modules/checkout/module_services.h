/*
 * Groups the services of a started checkout module behind one pointer, so that they appear
 * together. Callers fetch the set through services(), test it once and then use its members, as
 * the app-payment and void code do. A null set means that nothing is built, and those callers then
 * fall back to a null cart or an empty list.
 */
#pragma once

#include <memory>

#include "internal/modules/checkout/cart/active_cart.h"
#include "internal/modules/checkout/orders/card_present.h"
#include "internal/modules/checkout/catalog/checkout_product_store.h"
#include "internal/modules/checkout/orders/coupon_service.h"
#include "internal/modules/checkout/reference/customer_service.h"
#include "internal/modules/checkout/reference/fulfillment_service.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/orders/order_service.h"
#include "internal/modules/checkout/reference/payment_service.h"
#include "internal/modules/checkout/reference/store_configs.h"
#include "internal/modules/checkout/receipts/receipt_service.h"
#include "internal/modules/checkout/orders/sale_settler.h"
#include "internal/modules/checkout/catalog/search_service.h"

namespace qb::checkout {

// What one Start builds, published at once when it is complete.
struct Module::Services {
  std::shared_ptr<CheckoutProductStore> productStore;
  std::shared_ptr<SearchService> search;
  std::shared_ptr<OrderService> orders;
  // Void targets are built with its cached payment methods.
  std::shared_ptr<PaymentService> payment;
  std::shared_ptr<TerminalDriver> terminal;
  std::shared_ptr<CustomerService> customers;
  std::shared_ptr<FulfillmentService> fulfillment;
  std::shared_ptr<CouponService> coupons;
  std::shared_ptr<ReceiptService> receipt;  // only with a receipt spooler
  // The app-payment recovery store works on this same object, not on a copy of it.
  std::shared_ptr<ActiveCart> activeCart;
  std::shared_ptr<SaleSettler> settler;
  std::shared_ptr<StoreConfigs> storeConfigs;
};

}  // namespace qb::checkout
