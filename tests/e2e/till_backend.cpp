/*
 * Builds the text of the till's configuration file and two tables of fixed HTTP answers, keeping
 * no state and doing no I/O. The tables share no route, so a caller can serve the first for
 * pairing and sign-in and add the second for the register. Store ids tie them together: the
 * sign-in answer offers Harbour as store 2, and the sale paths carry that 2.
 */
#include "tests/e2e/till_backend.h"

namespace qb::e2e {

// `base` goes unescaped between quotes and gets "/v1/token" appended for the token URL, so it must
// hold no quote and end without a slash.
std::string TillConfig(const std::string& base) {
  return "[app]\ndevice_id = \"\"\n\n[updater]\nmanifest_url = \"https://127.0.0.1:9/latest.json\"\n\n"
         "[connect]\nbase_url = \"" + base + "\"\n\n[auth]\nfirebase_api_key = \"e2e-key\"\n"
         "firebase_sign_in_base_url = \"" + base + "\"\nfirebase_token_url = \"" + base +
         "/v1/token\"\n\n[checkout]\nstorefront_host = \"" + kStorefrontHost + "\"\n";
}

// The pairing answer names store 7, while the staff member may choose stores 1 and 2 and has a
// role only at 2. The 7 in the store list is an organisation's id. Giving Harbour another id means
// changing its role, the permissions path and the paths of SaleRoutes too.
std::vector<TillRoute> TillRoutes() {
  return {
      {"POST", kPairPath, 200,
       R"({"device":{"id":"dev-1","store":7,"name":"Front till"},"access_token":"acc-1","refresh_token":"ref-1"})"},
      {"POST", kRequestPath, 200, "{}"},
      {"POST", kVerifyPath, 200, R"({"custom_token":"custom-1"})"},
      {"POST", kSessionsPath, 201, R"({"session_token":"session-1","id":"9"})"},
      {"DELETE", "/v1/api/auth/sessions/current/", 204, ""},
      {"GET", "/v1/api/users/uid-42/uid/", 200,
       R"({"id": 17, "first_name": "Ann", "last_name": "Obi", "email": "ann@shop.co",
           "stores": [{"id": 1, "name": "Zoo Lane", "currency": "NGN", "organization": {"id": 7, "name": "Beta"}},
                      {"id": 2, "name": "Harbour", "currency": "GBP", "organization": {"id": 8, "name": "Alpha"}}],
           "store_roles": [{"role": "cashier", "store_id": 2}]})"},
      {"GET", "/v1/api/users/permissions/2/", 200, R"({"permissions":[]})"},
  };
}

// The coffee's barcode has to stay equal to kCoffeeCode.
std::vector<TillRoute> SaleRoutes() {
  return {
      {"GET", "/v1/api/orders/2/checkout-products/", 200,
       R"([{"id":"p1","name":"Cola","price":"2.50","barcode":"4006381333931","available_stock":"50"},
           {"id":"p2","name":"Coffee","price":"4","barcode":"9780201379624","available_stock":"50"}])"},
      {"GET", "/v1/api/product_categories/2/checkout-categories/", 200, "[]"},
      {"GET", "/v1/api/product-options/2/products/all/", 200, "{}"},
      {"GET", "/v1/api/payment-methods/store/2/", 200,
       R"([{"id": 1, "name": "Cash", "is_active": true, "is_instant_confirmation": true,
            "type": {"id": 1, "code": "cash", "is_active": true}},
           {"id": 3, "name": "Card", "is_active": true, "is_instant_confirmation": true,
            "type": {"id": 3, "code": "card", "is_active": true}}])"},
      {"GET", "/v1/api/fulfillment/2/channels/", 200, "[]"},
      // No app payment: no check-in session is minted.
      {"GET", "/v1/api/pos-pay/store/2/capability/", 200, R"({"enabled": false})"},
      {"GET", "/v1/api/customers/2/checkout/", 200, "[]"},
      {"GET", "/v1/api/orders/2/voids/", 200, "[]"},
      // The store configuration the backend sends this till is Harbour's.
      {"GET", "/v1/api/brenk/config/", 200, R"({"store_id": 2, "store_name": "Harbour"})"},
  };
}

}  // namespace qb::e2e
