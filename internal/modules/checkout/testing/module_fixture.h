#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "internal/config/file_provider.h"
#include "internal/events/in_memory_bus.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/platform/key_store.h"

namespace qb::checkout::testing {

// The checkout module over the real sign-in and cloud-link modules, the fake
// backend with an empty catalogue, a migrated database, a real bus and the
// fake clock. The module itself is built by the test (`Build`).
class ModuleTest : public connect::testing::ClientTest {
 protected:
  static constexpr const char* kProductsPath = "/v1/api/orders/42/checkout-products/";

  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_TRUE(bus_->Start());
    ServeCatalogue("[]");
    connect_ = connect::NewModule({.Keys = keys_, .Clock = clock_});
    ASSERT_TRUE(connect_->Init(ctx_, Deps(config::NewProvider({{"connect.base_url", server_->BaseUrl()}}, "")
                                              ->Sub("connect"))));
    auth_ = auth::NewModule(staff_, {.Keys = keys_, .Clock = clock_, .Profile = [] { return std::string(); }});
    auth_->SetClientSource([link = connect_] { return link->APIClient(); });
    ASSERT_TRUE(auth_->Init(ctx_, Deps()));
    ASSERT_TRUE(auth_->Start(ctx_));
  }
  void TearDown() override {
    if (module_) {
      EXPECT_TRUE(module_->Stop(ctx_));
    }
    EXPECT_TRUE(auth_->Stop(ctx_));
    EXPECT_TRUE(connect_->Stop(ctx_));
    bus_->Stop();
    ClientTest::TearDown();
  }

  core::ModuleDeps Deps(std::shared_ptr<const config::Provider> section = nullptr) {
    return {.Store = db_, .EventBus = bus_, .Config = std::move(section), .Logger = log_.Logger()};
  }

  // The backend's catalogue: its products and categories, no options.
  void ServeCatalogue(std::string products, std::string categories = "[]") {
    server_->Script("GET", kProductsPath, {connect::testing::Json(200, std::move(products))});
    server_->Script("GET", "/v1/api/product_categories/42/checkout-categories/",
                    {connect::testing::Json(200, std::move(categories))});
    server_->Script("GET", "/v1/api/product-options/42/products/all/", {connect::testing::Json(200, "{}")});
  }

  // As the program builds it, after Init.
  void Build(bool with_auth = true, bool with_connect = true) {
    module_ = NewModule(with_auth ? auth_ : nullptr, with_connect ? connect_ : nullptr,
                        {.Clock = clock_, .PlaceLimit = placeLimit_});
    ASSERT_TRUE(module_->Init(ctx_, Deps(moduleConfig_)));
  }

  // Ada signed in at store 42, which sells in naira.
  void SelectStore() {
    connect_->APIClient()->SetUserToken("id-token");
    connect_->APIClient()->SetSessionToken("session-1");
    staff_->SetSession("session-1", auth::UserInfo{.ID = "7", .Email = "Ada@Shop.co", .FirstName = "Ada"},
                       auth::StoreInfo{.ID = "42", .Name = "Main", .Currency = "NGN"});
  }

  // The keys of the fixture's own credentials store, so that `Pair` pairs the
  // module's cloud link too.
  std::shared_ptr<platform::KeyStore> keys_ = platform::NewFileKeyStore(dir_.path() / "keys");
  std::shared_ptr<events::InMemoryBus> bus_ = std::make_shared<events::InMemoryBus>(2, 64, logging::Discard());
  std::shared_ptr<auth::AuthState> staff_ = auth::NewAuthState();
  std::shared_ptr<connect::Module> connect_;
  std::shared_ptr<auth::Module> auth_;
  std::shared_ptr<Module> module_;
  clock::Duration placeLimit_ = std::chrono::seconds(8);  // set before Build to shorten placements
  std::shared_ptr<const config::Provider> moduleConfig_;  // the module's `checkout` section, set before Build
};

}  // namespace qb::checkout::testing
