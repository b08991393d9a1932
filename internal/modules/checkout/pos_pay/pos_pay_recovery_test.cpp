/*
 * Tests the recovery records against a real database table, and with them the app payment settings
 * and the choice of customer brand. The fixture signs in staff member 7 at store 42 with one item
 * in the cart; tests then switch store or staff, or write rows directly, to see what is refused.
 * Most checks look at the ids left in active_cart, where "current" is the saved cart and
 * "pos-pay:7:42" the record. One test runs the cart's save loop on a second thread while a payment
 * completes.
 */
#include "internal/modules/checkout/pos_pay/pos_pay_recovery.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "internal/config/file_provider.h"
#include "internal/modules/checkout/cart/active_cart.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/cart/cart_snapshot_json.h"
#include "internal/modules/checkout/pos_pay/pos_pay_settings.h"
#include "internal/modules/checkout/testing/service_fixture.h"

namespace qb::checkout {
namespace {

class PosPayRecoveryTest : public testing::ServiceTest {
 protected:
  // The base fixture goes first, because the active cart is built from its database, clock and
  // log. The item makes the cart non-empty, so that a later empty cart proves it was cleared.
  void SetUp() override {
    ServiceTest::SetUp();
    active_ = std::make_shared<ActiveCart>(cart_, *db_, *clock_, log_.Logger());
    SelectStore("42");
    cart_.AddItem({.PublicID = "p-1", .Name = "Tea", .Price = "2.50", .Currency = "NGN"});
  }

  // A new store object for each call, sharing database, staff state and active cart: what a Load
  // returns must come from the table, not from an object that saved it.
  PosPayRecoveryStore Recovery() const { return PosPayRecoveryStore(db_, state_, active_); }
  // A record of staff member 7 at store 42 for the cart.
  PosPayRecovery Record() const {
    return PosPayRecovery{.ActorID = "7", .StoreID = "42", .MintKey = "mint-1", .ChannelID = "1",
                          .Snapshot = cart_.Snapshot()};
  }
  // The ids of active_cart's rows in order.
  std::vector<std::string> Rows() {
    std::vector<std::string> ids;
    auto rows = db_->Query(ctx_, "SELECT id FROM active_cart ORDER BY id");
    EXPECT_TRUE(rows);
    while (rows && rows->Next()) ids.push_back(rows->Get<std::string>(0).value());
    return ids;
  }
  // Writes a row without going through Save, whose actor check would refuse some of the records
  // the tests need. It returns nothing because a fatal gtest assertion can only be used in a void
  // function.
  void StoreRow(const std::string& id, const std::string& snapshot) {
    ASSERT_TRUE(db_->Exec(ctx_, "INSERT OR REPLACE INTO active_cart (id, snapshot) VALUES (?, ?)", id, snapshot));
  }

  // Declared before active_, so it is destroyed after the active cart that works on it.
  Cart cart_;
  std::shared_ptr<ActiveCart> active_;
};

TEST_F(PosPayRecoveryTest, TheRecordIsStoredWithItsKeysInOrder) {
  PosPayRecovery record{.ActorID = "7", .StoreID = "42", .MintKey = "m", .SessionID = "s", .ChannelID = "1",
                        .CollectionKey = "c", .CollectionMethod = 3, .CollectionAmount = 450, .CancelPending = true};
  // The whole text is compared, so a renamed, missing or reordered key fails here; rows already
  // stored depend on these names. The empty snapshot's text comes from its own encoder, which
  // leaves its format to other tests.
  EXPECT_EQ(EncodePosPayRecovery(record),
            R"({"ActorID":"7","StoreID":"42","MintKey":"m","SessionID":"s","ChannelID":"1","Snapshot":)" +
                EncodeCartSnapshot({}) +
                R"(,"CollectionKey":"c","CollectionMethod":3,"CollectionAmount":450,"CancelPending":true})");
  // The way back uses a snapshot with an item in it, so the nested part is proved to survive too.
  record.Snapshot = cart_.Snapshot();
  auto decoded = DecodePosPayRecovery(EncodePosPayRecovery(record));
  ASSERT_TRUE(decoded) << decoded.error().Message();
  EXPECT_EQ(*decoded, record);
}

TEST_F(PosPayRecoveryTest, RecoveryIsScopedToStaffMemberAndStore) {
  ASSERT_TRUE(Recovery().Save(ctx_, Record()));
  PosPayRecovery second = Record();
  // The only difference from the first record, so the load below shows that the second save won.
  second.SessionID = "3f2b8c1e-6a4d-4c2b-9e1f-0a1b2c3d4e5f";
  ASSERT_TRUE(Recovery().Save(ctx_, second));
  EXPECT_EQ(Rows(), std::vector<std::string>{"pos-pay:7:42"}) << "one row per staff member and store";

  auto loaded = Recovery().Load(ctx_, true);
  ASSERT_TRUE(loaded) << loaded.error().Message();
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ(**loaded, second);
  EXPECT_EQ(Recovery().Load(ctx_, false).value(), std::nullopt) << "without app payments";

  // The same staff member at another store looks for "pos-pay:7:43", which does not exist: an
  // empty result, not an error.
  SelectStore("43");
  auto other_store = Recovery().Load(ctx_, true);
  ASSERT_TRUE(other_store) << other_store.error().Message();
  EXPECT_EQ(*other_store, std::nullopt);

  // Back at store 42 with staff member 8, so only the actor differs from the saved row.
  state_->SetSession("session-2", auth::UserInfo{.ID = "8"}, auth::StoreInfo{.ID = "42"});
  auto other_staff = Recovery().Load(ctx_, true);
  ASSERT_TRUE(other_staff) << other_staff.error().Message();
  EXPECT_EQ(*other_staff, std::nullopt);
  EXPECT_EQ(Rows(), std::vector<std::string>{"pos-pay:7:42"}) << "nobody else's load removes it";
}

TEST_F(PosPayRecoveryTest, AnotherCashiersRecordOrOneWithoutMintKeyIsRefused) {
  // Staff member 7 stays signed in: "8" is someone else and "" is nobody, and both must be refused
  // before anything is written.
  for (const std::string actor : {"8", ""}) {
    PosPayRecovery foreign = Record();
    foreign.ActorID = actor;
    auto saved = Recovery().Save(ctx_, foreign);
    ASSERT_FALSE(saved) << actor;
    EXPECT_TRUE(saved.error().Is(ErrPosPayRecoveryOtherCashier)) << saved.error().Message();
  }
  EXPECT_TRUE(Rows().empty());

  struct Case {
    std::string name;
    std::function<void(PosPayRecovery&)> change;
  };
  for (const Case& c : std::vector<Case>{
           {"AnotherActor", [](PosPayRecovery& r) { r.ActorID = "8"; }},
           {"AnotherStore", [](PosPayRecovery& r) { r.StoreID = "43"; }},
           {"NoMintKey", [](PosPayRecovery& r) { r.MintKey.clear(); }},
       }) {
    // The row id stays the right one for 7 at 42 while its content is changed, so the lookup finds
    // the row and only the check of the content can refuse it.
    PosPayRecovery stored = Record();
    c.change(stored);
    StoreRow("pos-pay:7:42", EncodePosPayRecovery(stored));
    auto loaded = Recovery().Load(ctx_, true);
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_TRUE(loaded.error().Is(ErrPosPayRecoveryScope)) << c.name << ": " << loaded.error().Message();
  }
  // Text that does not parse fails in decoding, before the scope check, so only the failure is
  // asserted and not which error it is.
  StoreRow("pos-pay:7:42", "{not json");
  EXPECT_FALSE(Recovery().Load(ctx_, true));
}

TEST_F(PosPayRecoveryTest, TheActorIsTheUserElseTheIdentityProviderUser) {
  auto staff = auth::NewAuthState();
  EXPECT_EQ(PosPayActorID(nullptr), "");
  EXPECT_EQ(PosPayActorID(staff.get()), "");
  staff->SetFirebaseUID("uid-9");
  EXPECT_EQ(PosPayActorID(staff.get()), "firebase:uid-9");
  // A session whose user has an empty ID must not hide the identity provider's user; only the next
  // session, with ID "7", takes over.
  staff->SetSession("session-1", auth::UserInfo{.ID = ""}, auth::StoreInfo{.ID = "42"});
  EXPECT_EQ(PosPayActorID(staff.get()), "firebase:uid-9");
  staff->SetSession("session-1", auth::UserInfo{.ID = "7"}, auth::StoreInfo{.ID = "42"});
  EXPECT_EQ(PosPayActorID(staff.get()), "7");
}

TEST_F(PosPayRecoveryTest, ClearDropsOnlyTheStaffMembersOwnRecord) {
  // Writes the "current" row, so the test can show that Clear leaves the saved cart in place.
  active_->Save(ctx_);
  ASSERT_TRUE(Recovery().Save(ctx_, Record()));
  auto refused = Recovery().Clear(ctx_, "42", "8");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(ErrPosPayRecoveryOtherCashier));
  ASSERT_TRUE(Recovery().Clear(ctx_, "42", "7"));
  EXPECT_EQ(Rows(), std::vector<std::string>{"current"});
  EXPECT_FALSE(cart_.IsEmpty());
}

TEST_F(PosPayRecoveryTest, CompletionEndsThePaidSaleOnlyInTheSelectedStore) {
  active_->Save(ctx_);
  ASSERT_TRUE(Recovery().Save(ctx_, Record()));
  const std::vector<std::string> both{"current", "pos-pay:7:42"};
  struct Case {
    std::string name;
    bool service_ready;
    std::string store;
    std::string actor;
  };
  // Each case spoils one argument of a call that would otherwise succeed; the session itself stays
  // with staff member 7 at store 42.
  for (const Case& c : std::vector<Case>{{"AnotherStore", true, "43", "7"},
                                         {"AnotherCashier", true, "42", "8"},
                                         {"NoActor", true, "42", ""},
                                         {"NoAppPayments", false, "42", "7"}}) {
    auto refused = Recovery().Complete(ctx_, c.service_ready, c.store, c.actor);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_TRUE(refused.error().Is(ErrPosPayRecoveryOtherCashierOrStore)) << c.name;
    // A refusal must leave the record, the saved cart and the cart in memory as they were, so that
    // the payment can still be completed.
    EXPECT_EQ(Rows(), both) << c.name;
    EXPECT_FALSE(cart_.IsEmpty()) << c.name;
  }

  ASSERT_TRUE(Recovery().Complete(ctx_, true, "42", "7"));
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(cart_.IsEmpty());
  // The stored form was forgotten: the same sale rung up again is saved.
  cart_.AddItem({.PublicID = "p-1", .Name = "Tea", .Price = "2.50", .Currency = "NGN"});
  active_->Save(ctx_);
  EXPECT_EQ(Rows(), std::vector<std::string>{"current"});
}

// The end state alone would not show a paid cart that was saved once more and then deleted, so
// triggers log the inserts and deletes and the test looks at their order.
TEST_F(PosPayRecoveryTest, CompletionRacingTheSaveLoopNeverWritesThePaidCartBack) {
  // Every write of the table, in order, so that a paid cart written back and
  // deleted again on a later save still shows.
  ASSERT_TRUE(db_->Exec(ctx_, R"(
    CREATE TABLE cart_writes (seq INTEGER PRIMARY KEY AUTOINCREMENT, op TEXT, id TEXT);
    CREATE TRIGGER cart_inserted AFTER INSERT ON active_cart
      BEGIN INSERT INTO cart_writes (op, id) VALUES ('insert', NEW.id); END;
    CREATE TRIGGER cart_deleted AFTER DELETE ON active_cart
      BEGIN INSERT INTO cart_writes (op, id) VALUES ('delete', OLD.id); END;)"));
  // Repeated because one run may miss the bad interleaving of the two threads.
  for (int round = 0; round < 20; ++round) {
    // The first round uses the item from SetUp; later ones need a new one, since the completion
    // before emptied the cart.
    if (cart_.IsEmpty()) cart_.AddItem({.PublicID = "p-" + std::to_string(round), .Name = "Tea", .Price = "1"});
    ASSERT_TRUE(Recovery().Save(ctx_, Record()));
    std::atomic<bool> stop = false;
    std::jthread saver([&] {
      while (!stop) active_->Save(ctx_);
    });
    // Lets the saver run for a while before the completion and again after it, so that saves fall
    // on both sides.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(Recovery().Complete(ctx_, true, "42", "7"));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    stop = true;
    saver.join();
    // Within a round the last logged write of a "pos-pay:" id is the delete done by Complete. An
    // insert of "current" with a higher seq is therefore a save that came after the sale had
    // ended. Earlier rounds do not disturb the count, as the highest seq moves on with each
    // completion.
    std::int64_t written_back = -1;
    ASSERT_TRUE(db_->QueryRow(ctx_, R"(SELECT COUNT(*) FROM cart_writes WHERE op = 'insert' AND id = 'current'
                                       AND seq > (SELECT MAX(seq) FROM cart_writes WHERE id LIKE 'pos-pay:%'))")
                    .Scan(written_back));
    ASSERT_EQ(written_back, 0) << "round " << round;
    ASSERT_TRUE(Rows().empty());
    ASSERT_TRUE(cart_.IsEmpty());
  }
}

TEST_F(PosPayRecoveryTest, WithoutStorageNothingIsKept) {
  PosPayRecoveryStore detached(nullptr, state_, nullptr);
  EXPECT_TRUE(detached.Save(ctx_, Record()).error().Is(ErrCheckoutStorageUnavailable));
  EXPECT_TRUE(detached.Clear(ctx_, "42", "7").error().Is(ErrCheckoutStorageUnavailable));
  EXPECT_TRUE(detached.Complete(ctx_, true, "42", "7").error().Is(ErrCheckoutStorageUnavailable));
  // Load is the exception: without a database it reports no record instead of an error.
  EXPECT_EQ(detached.Load(ctx_, true).value(), std::nullopt);
  // With the database but no active cart Complete still refuses, because it could delete the rows
  // but not clear the cart.
  EXPECT_TRUE(PosPayRecoveryStore(db_, state_, nullptr).Complete(ctx_, true, "42", "7").error().Is(
      ErrCheckoutStorageUnavailable));
}

TEST(PosPaySettingsTest, TheInstallationSetsThemInTheCheckoutSection) {
  // The host is given with outer blanks and capitals and is expected back trimmed and in lower
  // case. Without any keys the settings equal the default ones.
  auto root = config::NewProvider({{"checkout.partner_org_id", "org-v"},
                                   {"checkout.storefront_host", " Pay.Quarn.Test "},
                                   {"checkout.partner_storefront_host", "pay.vokari.test"}},
                                  "");
  EXPECT_EQ(PosPaySettings::FromConfig(*root->Sub("checkout")),
            (PosPaySettings{.PartnerOrgID = "org-v",
                            .Storefronts = {.Product = "pay.quarn.test", .Partner = "pay.vokari.test"}}));
  EXPECT_EQ(PosPaySettings::FromConfig(*config::NewProvider({}, "")->Sub("checkout")), PosPaySettings{});
}

// Only a store of the configured partner organization gets the partner's name and host. Another
// organization, a store without one and no store at all fall back to the product's own brand.
TEST(CustomerBrandTest, ThePartnerBrandGoesOnlyToThePartnersStores) {
  const PosPaySettings settings{.PartnerOrgID = "org-v",
                                .Storefronts = {.Product = "pay.quarn.test", .Partner = "pay.vokari.test"}};
  const CustomerBrandInfo quarn{"Quarn", "pay.quarn.test"};
  EXPECT_EQ(CustomerBrand(settings, auth::StoreInfo{.ID = "42", .OrganizationID = "org-v"}),
            (CustomerBrandInfo{"Vokari", "pay.vokari.test"}));
  EXPECT_EQ(CustomerBrand(settings, auth::StoreInfo{.ID = "42", .OrganizationID = "org-q"}), quarn);
  EXPECT_EQ(CustomerBrand(settings, auth::StoreInfo{.ID = "42"}), quarn);
  EXPECT_EQ(CustomerBrand(settings, std::nullopt), quarn);
  // Partner and organization are now both empty; plain equality would match them and give the
  // partner brand to a store without an organization.
  PosPaySettings unset = settings;
  unset.PartnerOrgID.clear();
  EXPECT_EQ(CustomerBrand(unset, auth::StoreInfo{.ID = "42"}), quarn) << "an empty partner matches no store";
}

}  // namespace
}  // namespace qb::checkout
