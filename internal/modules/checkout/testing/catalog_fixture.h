#pragma once

// The catalogue's tests run against the fake backend on loopback, the real
// REST client and sign-in state, and a SQLite file under the real migrations.

#include <memory>
#include <string>

#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/catalog/checkout_product_store.h"
#include "internal/modules/connect/testing/client_fixture.h"

namespace qb::checkout::testing {

// The store ID the fixture signs in with, and its path segment.
inline constexpr std::string_view kStoreID = "7/b";
inline constexpr std::string_view kStoreSegment = "7%2Fb";

class CatalogTest : public connect::testing::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    SignIn();
    state_->SetSession("session-1", auth::UserInfo{.ID = "5"},
                       auth::StoreInfo{.ID = std::string(kStoreID), .Name = "Corner", .Currency = "EUR"});
    catalog_ = std::make_shared<CheckoutProductStore>(db_, state_, client_, log_.Logger());
  }

  static std::string Path(std::string_view pattern) {
    std::string path(pattern);
    path.replace(path.find("{}"), 2, kStoreSegment);
    return path;
  }
  // Answers the three catalogue lists with these bodies.
  void Serve(std::string products, std::string categories = "[]", std::string options = "{}") {
    server_->Script("GET", Path(kProductsPath), {connect::testing::Json(200, std::move(products))});
    server_->Script("GET", Path(kCategoriesPath), {connect::testing::Json(200, std::move(categories))});
    server_->Script("GET", Path(kOptionsPath), {connect::testing::Json(200, std::move(options))});
  }

  // A label-catalogue row carrying only age restrictions.
  void InsertLabelProduct(const std::string& id, const std::string& public_id, const std::string& classes,
                          std::int64_t min_age, bool is_explicit) {
    ASSERT_TRUE(db_->Exec(ctx_,
                          "INSERT INTO products (id, public_id, name, content_classes, min_age, is_explicit) "
                          "VALUES (?, ?, 'label', ?, ?, ?)",
                          id, public_id, classes, min_age, is_explicit));
  }

  static constexpr std::string_view kProductsPath = "/v1/api/orders/{}/checkout-products/";
  static constexpr std::string_view kCategoriesPath = "/v1/api/product_categories/{}/checkout-categories/";
  static constexpr std::string_view kOptionsPath = "/v1/api/product-options/{}/products/all/";

  std::shared_ptr<auth::AuthState> state_ = std::make_shared<auth::AuthState>();
  std::shared_ptr<CheckoutProductStore> catalog_;
};

}  // namespace qb::checkout::testing
