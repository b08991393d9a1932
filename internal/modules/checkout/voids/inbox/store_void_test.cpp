/*
 * Checks how cancels are parsed and how their items are put into words. Tables of cases feed JSON
 * to the single, wrapped and list parsers, and item lists to ItemsLine. Together they pin down the
 * split between the void, which must read, and the inbox keys, which may fail without losing it.
 * The tests share no state, so each stands on its own.
 */
#include "internal/modules/checkout/voids/inbox/store_void.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/jsonx/record_list.h"
#include "internal/modules/checkout/testing/ids.h"
#include "internal/testsupport/testsupport.h"

namespace qb::checkout {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

using testing::IDs;

// Numbers and strings both arrive as text: id 31 becomes "31", and the total keeps its last zero
// as "12.50". Subject and device name lose their outer spaces, while the quantity "1.50" stays as
// written until ItemsLine shortens it.
TEST(StoreVoidTest, ReadsTheInboxKeysBesideTheVoid) {
  auto cancel = ParseStoreVoid(R"({
    "id": 31, "status": "pending_approval", "order_number": "A-7", "requested_by": {"id": 5, "name": " Ada "},
    "subject": "  Table 4  ", "total": 12.50, "device_name": " Front till ", "withdrawn": false,
    "can_approve": true, "can_withdraw": true,
    "items": [{"name": "Burger", "quantity": 2}, {"name": "Cola", "quantity": "1.50"}]
  })");
  ASSERT_TRUE(cancel) << cancel.error().Message();
  EXPECT_EQ(cancel->ID, "31");
  EXPECT_EQ(cancel->RequestedByName(), "Ada");
  EXPECT_EQ(cancel->Subject, "Table 4");
  EXPECT_EQ(cancel->Total, "12.50");
  EXPECT_EQ(cancel->DeviceName, "Front till");
  EXPECT_TRUE(cancel->CanApprove);
  EXPECT_TRUE(cancel->CanWithdraw);
  EXPECT_THAT(cancel->Items, ElementsAre(StoreVoidItem{"Burger", "2"}, StoreVoidItem{"Cola", "1.50"}));
}

// The first four rows cover the choice of fallback; with both an order_id and a client_ref the
// order wins. The last three each spoil one key and expect even the good subject "Tab 3" to be
// gone.
TEST(StoreVoidTest, ExtrasThatDoNotReadAreLeftEmptyAndTheSubjectFallsBack) {
  const struct {
    const char* extra;
    const char* subject;
  } cases[] = {
      {R"("order_number": "A-7", "order_id": 9)", "Order A-7"},
      {R"("order_id": 9, "client_ref": "K-1")", "Order"},
      {R"("subject": "   ")", "Order"},
      {R"("client_ref": "K-1")", "Tab"},
      // One bad key loses every inbox key, but never the void.
      {R"("client_ref": "K-1", "subject": "Tab 3", "can_approve": "yes")", "Tab"},
      {R"("client_ref": "K-1", "subject": "Tab 3", "total": {}, "can_approve": true)", "Tab"},
      {R"("client_ref": "K-1", "subject": "Tab 3", "items": [{"quantity": []}], "can_approve": true)", "Tab"},
  };
  for (const auto& c : cases) {
    const std::string raw = std::string(R"({"id": "v", "status": "pending_approval", )") + c.extra + "}";
    auto cancel = ParseStoreVoid(raw);
    ASSERT_TRUE(cancel) << raw << ": " << cancel.error().Message();
    EXPECT_EQ(cancel->Subject, c.subject) << raw;
    // Two rows do send can_approve as true, so this would fail if keys were copied before all had
    // read.
    EXPECT_FALSE(cancel->CanApprove) << raw;
    EXPECT_TRUE(cancel->Items.empty()) << raw;
  }

  // An empty status spoils the void itself, and a readable subject does not save it.
  auto broken = ParseStoreVoid(R"({"id": "v", "status": "", "subject": "Tab 3"})");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().Message(), "void has no status");
}

TEST(StoreVoidTest, ListsComeBareOrUnderVoidsElseResultsAndSkipBadCancels) {
  // The middle record, with its empty id, is the one to be dropped; a and b must keep their order.
  const char* good = R"({"id": "a", "status": "pending_approval"}, {"id": "", "status": "x"}, {"id": "b", "status": "approved"})";
  const struct {
    std::string body;
    std::vector<std::string> ids;
  } cases[] = {
      {std::string("[") + good + "]", {"a", "b"}},
      {std::string(R"({"voids": [)") + good + R"(], "results": [{"id": "r", "status": "x"}]})", {"a", "b"}},
      {std::string(R"({"voids": [], "results": [)") + good + "]}", {"a", "b"}},
      {std::string(R"({"voids": null, "results": [)") + good + "]}", {"a", "b"}},
      {R"({"count": 0})", {}},
  };
  for (const auto& c : cases) {
    testsupport::CapturedLog log;
    auto cancels = parseStoreVoidList(c.body, {log.Logger(), "cancellations"});
    ASSERT_TRUE(cancels) << c.body << ": " << cancels.error().Message();
    EXPECT_EQ(IDs(*cancels), c.ids) << c.body;
    const auto logged = log.WithMessage("unreadable list record left out");
    // One dropped record gives one log line. The case without a list reads no record and logs
    // nothing.
    EXPECT_EQ(logged.size(), c.ids.empty() ? 0u : 1u) << c.body;
    for (const std::string& line : logged) EXPECT_THAT(line, ::testing::HasSubstr(R"("list":"cancellations")"));
  }

  // The first two are not JSON, the third is JSON but neither array nor object, and the last has
  // an object where "voids" needs an array.
  for (const char* bad : {"", "<html>busy</html>", R"("waiting")", R"({"voids": {"id": "a"}})"}) {
    auto cancels = parseStoreVoidList(bad, {logging::Discard(), "cancellations"});
    ASSERT_FALSE(cancels) << bad;
    EXPECT_THAT(cancels.error().Message(), StartsWith("parse cancellations: ")) << bad;
  }
}

// In the second text "void" is null beside the other fields, so the outer object is the cancel.
TEST(StoreVoidTest, AnAnswerMayComeWrapped) {
  for (const char* raw : {R"({"void": {"id": "a", "status": "approved", "can_approve": true}})",
                          R"({"void": null, "id": "a", "status": "approved", "can_approve": true})"}) {
    auto cancel = parseStoreVoidEnvelope(raw);
    ASSERT_TRUE(cancel) << raw;
    EXPECT_EQ(cancel->ID, "a");
    EXPECT_TRUE(cancel->CanApprove) << raw;
  }
}

// With max 1 the loop names Burger, then stops at index 1 and counts 3 - 1 = 2 left. With max 3 it
// ends before the limit is met, so no "+0 more" appears.
TEST(StoreVoidTest, ItemsLineNamesQuantitiesShortlyAndCountsTheRest) {
  const std::vector<StoreVoidItem> meal = {{"Burger", "2"}, {"Fries", "1"}, {"Cola", "1.50"}};
  const struct {
    std::vector<StoreVoidItem> items;
    int max;
    std::string line;
  } cases[] = {
      {meal, 2, "2 × Burger, Fries, +1 more"},
      {meal, 0, "2 × Burger, Fries, 1.5 × Cola"},
      {meal, 3, "2 × Burger, Fries, 1.5 × Cola"},
      {meal, 1, "2 × Burger, +2 more"},
      {{{"Tea", "1.0"}, {"Cake", ""}, {"Bun", "10"}, {"Jam", "2.000"}, {"Egg", "0.0"}}, 0,
       "Tea, Cake, 10 × Bun, 2 × Jam, 0 × Egg"},
      // A blank name is left out but counts as named.
      {{{"  ", "3"}, {"Soup", "1"}, {"Salad", "1"}}, 2, "Soup, +1 more"},
      {{}, 2, ""},
  };
  for (const auto& c : cases) {
    StoreVoid cancel;
    cancel.Items = c.items;
    EXPECT_EQ(cancel.ItemsLine(c.max), c.line) << c.max;
  }
}

}  // namespace
}  // namespace qb::checkout
