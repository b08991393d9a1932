/*
 * Checks which store's sales may take their tax from the held configuration, using a scripted
 * backend and a database. Config builds replies whose registration number carries the store, so
 * Registration can tell by one string whose rules a sale got. The parameterised cases sync at most
 * once and then ask for stores 7 and 2; the later tests cover a till without configuration,
 * repeated fetches and a restart. A reply is scripted with Answer before the sync that is to
 * receive it.
 */
#include "internal/modules/checkout/reference/store_configs.h"

#include <gtest/gtest.h>

#include "internal/modules/connect/store_config/station_sync.h"
#include "internal/modules/connect/testing/client_fixture.h"

namespace qb::checkout {
namespace {

using connect::testing::Json;

constexpr const char* kConfigPath = "/v1/api/brenk/config/";

// A configuration with VAT and one registration; `store` is its "store_id"
// member and `profile_store` its receipt profile's store, each left out when
// empty.
std::string Config(const std::string& store, const std::string& profile_store = "") {
  std::string config = R"({"tax": {"enabled": true, "places": 2, "rounding_strategy": "half_up_line",
      "lines": [{"rate": "7.5", "charge_base": "grand_total", "label": "VAT"}],
      "registrations": [{"jurisdiction_code": "NG", "number": "TIN-)" + store + R"("}]}})";
  // Both members go in right after the opening brace and bring their own trailing comma, which
  // keeps the JSON valid whichever is left out. The store's ID is written as a bare number, the
  // profile's as a string.
  if (!store.empty()) config.insert(1, R"("store_id": )" + store + ", ");
  if (!profile_store.empty()) config.insert(1, R"("receipt_profile": {"store_id": ")" + profile_store + R"("}, )");
  return config;
}

// A till paired to store 7 (unless told otherwise) whose configuration
// comes from the fake backend and is kept in the migrated database.
class StoreConfigsTest : public connect::testing::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    Pair();
  }
  // Each call builds a fresh object over the same database, so a second one stands for the till
  // after a restart: it has to get its configuration through Hydrate.
  std::shared_ptr<connect::StationSync> NewHeld() {
    return std::make_shared<connect::StationSync>(client_, db_, log_.Logger(), nullptr, clock_store_);
  }
  void Answer(const std::string& config) { server_->Script("GET", kConfigPath, {Json(200, config)}); }
  // The registration of the rules a sale at `store` takes; "none" without
  // rules, "refused" when the till holds no configuration for the store.
  static std::string Registration(const StoreConfigs& configs, std::string_view store) {
    auto rules = configs.TaxRules(store);
    if (!rules) return Is(rules.error(), ErrNoStoreConfig) ? "refused" : rules.error().Message();
    // Reading the first registration is enough because Config writes exactly one; at would throw
    // if the rules came without any.
    return *rules ? (*rules)->Registrations.at(0).Number : "none";
  }

  storetime::StoreClock clock_store_;
  std::string home_ = "7";
  // Reads home_ at each call, so a test can change the paired store after the fixture is built.
  std::function<std::string()> homeStore_ = [this] { return home_; };
};

struct HoldingCase {
  const char* name;
  const char* config;         // what the backend sent; null for nothing synced
  const char* home;           // the paired store
  const char* at7;            // Registration for a sale at store 7
  const char* at2;            // and at store 2
};

class StoreConfigsHoldingTest : public StoreConfigsTest, public ::testing::WithParamInterface<HoldingCase> {};

TEST_P(StoreConfigsHoldingTest, ASaleTakesOnlyTheConfigurationOfItsOwnStore) {
  const HoldingCase& c = GetParam();
  home_ = c.home;
  auto held = NewHeld();
  // NothingSynced skips this step: the owner then falls back to paired store 7, which is accepted
  // but has no rules, while store 2 is refused.
  if (c.config != nullptr) {
    Answer(c.config);
    Status synced = held->Sync(ctx_);
    ASSERT_TRUE(synced) << synced.error().Message();
  }
  const StoreConfigs configs(held, homeStore_);
  EXPECT_EQ(Registration(configs, "7"), c.at7);
  EXPECT_EQ(Registration(configs, "2"), c.at2);
}

// HoldingCase keeps bare pointers into these strings, so they must outlive the parameterised
// tests, as constants at namespace scope do.
const std::string kNamed7 = Config("7"), kNamed2 = Config("2"), kUnnamed = Config(""), kProfile2 = Config("", "2");

// OnlyItsProfileNamesAStore expects "TIN-" at store 2 because the number is built from Config's
// first argument, which is empty there. In UnpairedNamesNoStore neither the reply nor the till
// names an owner, so both stores are accepted.
INSTANTIATE_TEST_SUITE_P(
    Replies, StoreConfigsHoldingTest,
    ::testing::Values(HoldingCase{"NamesThePairedStore", kNamed7.c_str(), "7", "TIN-7", "refused"},
                      HoldingCase{"NamesAnotherStore", kNamed2.c_str(), "7", "refused", "TIN-2"},
                      HoldingCase{"NamesNoStore", kUnnamed.c_str(), "7", "TIN-", "refused"},
                      HoldingCase{"OnlyItsProfileNamesAStore", kProfile2.c_str(), "7", "refused", "TIN-"},
                      HoldingCase{"NothingSynced", nullptr, "7", "none", "refused"},
                      HoldingCase{"UnpairedNamesNoStore", kUnnamed.c_str(), "", "TIN-", "TIN-"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreConfigsTest, ATillWithoutStoreConfigurationSellsAnywhereUntaxed) {
  // The null pointer makes Holds true at once, so Fetch returns before it would need the sync.
  StoreConfigs configs(nullptr, homeStore_);
  EXPECT_TRUE(configs.Holds("2"));
  EXPECT_EQ(Registration(configs, "2"), "none");
  EXPECT_TRUE(configs.Fetch(ctx_, "2"));
}

TEST_F(StoreConfigsTest, FetchAsksAgainOnlyForAStoreItDoesNotHold) {
  auto held = NewHeld();
  Answer(kNamed7);
  ASSERT_TRUE(held->Sync(ctx_));
  StoreConfigs configs(held, homeStore_);

  ASSERT_TRUE(configs.Fetch(ctx_, "7"));
  EXPECT_EQ(server_->Requests().size(), 1u) << "the paired store's is held";

  // The backend still answers with store 7's configuration, so the sync itself succeeds and the
  // check after it refuses store 2. The second request shows that the backend was asked.
  Status still = configs.Fetch(ctx_, "2");
  ASSERT_FALSE(still);
  EXPECT_TRUE(Is(still.error(), ErrNoStoreConfig)) << still.error().Message();
  EXPECT_EQ(server_->Requests().size(), 2u);

  Answer(kNamed2);
  ASSERT_TRUE(configs.Fetch(ctx_, "2"));
  EXPECT_EQ(Registration(configs, "2"), "TIN-2");
  EXPECT_EQ(Registration(configs, "7"), "refused");
}

TEST_F(StoreConfigsTest, ARestartKnowsWhichStoreTheKeptConfigurationIsFor) {
  auto held = NewHeld();
  Answer(kNamed2);
  ASSERT_TRUE(held->Sync(ctx_));

  auto restarted = NewHeld();
  ASSERT_TRUE(restarted->Hydrate(ctx_));
  const StoreConfigs configs(restarted, homeStore_);
  EXPECT_EQ(Registration(configs, "2"), "TIN-2");
  EXPECT_EQ(Registration(configs, "7"), "refused");

  // The nameless reply must replace the kept owner: if store 2 were still remembered, store 7
  // would be refused instead of being accepted as the paired store.
  Answer(kUnnamed);
  ASSERT_TRUE(held->Sync(ctx_));
  auto again = NewHeld();
  ASSERT_TRUE(again->Hydrate(ctx_));
  EXPECT_EQ(Registration(StoreConfigs(again, homeStore_), "7"), "TIN-") << "a reply that names no store";
}

}  // namespace
}  // namespace qb::checkout
