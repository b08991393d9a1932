/*
 * Checks how staff replies are read and used, in two ways. The ID, decoding and grouping tests
 * work on JSON text or hand-built stores without a server. The fetch tests script replies on the
 * fixture's server and look at the path asked for, the number of requests and the wrapping of
 * errors.
 */
#include "internal/modules/auth/staff/user_stores.h"

#include <gtest/gtest.h>

#include "internal/jsonx/document.h"
#include "internal/modules/auth/staff/staff_ids.h"
#include "internal/modules/connect/client/api_error.h"
#include "internal/modules/connect/testing/client_fixture.h"

namespace qb::auth {
namespace {

// The document ends with this call; the result can be returned because its records hold their own
// strings.
Result<UserByUIDResult> DecodeUserByUID(std::string_view body) {
  auto document = jsonx::Parse(body);
  if (!document) return Fail(document.error());
  return UserFromReply(document->Root());
}

// Takes JSON text, so quotes are part of the input: 17 is a number and "17" with quotes is text.
std::string Canonical(std::string_view json) {
  auto document = jsonx::Parse(json);
  EXPECT_TRUE(document) << json;
  return CanonicalStaffID(&document->Root());
}

TEST(StaffIDsTest, CanonicalUserIDsOnly) {
  struct Case {
    std::string_view json;
    std::string_view id;
  };
  // 9223372036854775807 is the largest signed 64-bit integer, and one more gives empty. 17.0 and
  // 1e3 are whole in value but still refused, because the written form counts.
  for (const Case& c : {
           Case{"17", "17"}, Case{R"("17")", "17"}, Case{"9223372036854775807", "9223372036854775807"},
           Case{R"("017")", ""}, Case{"0", ""}, Case{"-5", ""}, Case{"4.2", ""}, Case{"17.0", ""},
           Case{"1e3", ""}, Case{R"("abc")", ""}, Case{R"(" 17")", ""}, Case{"9223372036854775808", ""},
           Case{"null", ""}, Case{"true", ""}, Case{"[17]", ""},
       }) {
    EXPECT_EQ(Canonical(c.json), c.id) << c.json;
  }
  // A null pointer is what Find returns for a missing member.
  EXPECT_EQ(CanonicalStaffID(nullptr), "");
}

TEST(StaffIDsTest, FlexibleStoreIDs) {
  struct Case {
    std::string_view raw;
    std::string_view id;
  };
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so this case fails if whole numbers
  // pass through floating point. -0.5 must lose its sign along with its fraction.
  for (const Case& c : {
           Case{"", ""}, Case{"1001", "1001"}, Case{R"("1001")", "1001"}, Case{"12.7", "12"}, Case{"-0.5", "0"},
           Case{"1e3", "1000"}, Case{"9007199254740993", "9007199254740993"}, Case{R"("store-a")", "store-a"},
           Case{"true", "true"}, Case{"null", "null"}, Case{R"({"a": 1})", R"({"a": 1})"},
       }) {
    EXPECT_EQ(FlexibleIDOfRaw(c.raw), c.id) << c.raw;
  }
}

TEST(UserStoresTest, DecodesTheUserWithStoresAndRoles) {
  // IDs are mixed on purpose: numbers, text and 7.0 must all end up as plain decimal text, and the
  // null phone number as empty text.
  auto user = DecodeUserByUID(R"({
    "id": "17", "first_name": "Ada", "last_name": "Lovelace", "email": "ada@example.com",
    "phone_number": null,
    "stores": [
      {"id": 1001, "name": "High Street", "currency": "GBP", "organization": {"id": 7.0, "name": "Alpha"}},
      {"id": "1002", "name": "Corner", "currency": "NGN", "organization": null}
    ],
    "store_roles": [{"role": "manager", "store_id": "1002"}, {"role": "cashier", "store_id": "1001"},
                    {"role": "owner", "store_id": 1001}]
  })");
  ASSERT_TRUE(user) << user.error().Message();
  EXPECT_EQ(user->ID, "17");
  EXPECT_EQ(user->ToUserInfo(), (UserInfo{"17", "ada@example.com", "", "Ada", "Lovelace", ""}));
  ASSERT_EQ(user->Stores.size(), 2u);
  EXPECT_EQ(user->Stores[0], (UserStore{"1001", "High Street", "GBP", Organization{"7", "Alpha"}}));
  EXPECT_EQ(user->Stores[1].OrgName(), "Independent");
  // Two entries name store 1001, one as text and one as a number. Both match, so the earlier one,
  // cashier, wins over owner.
  EXPECT_EQ(RoleForStore(user->StoreRoles, "1001"), "cashier");
  EXPECT_EQ(RoleForStore(user->StoreRoles, "1002"), "manager");
  EXPECT_EQ(RoleForStore(user->StoreRoles, "1003"), "");

  // Missing members are no error, and neither is an ID that is not canonical.
  auto bare = DecodeUserByUID(R"({"id": "017"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->ID, "");
  EXPECT_TRUE(bare->Stores.empty());
}

TEST(UserStoresTest, AStoreThatDoesNotDecodeFailsTheReply) {
  // Each body has one value of the wrong kind, at a different depth: a store's name, its
  // organisation, the organisation's name, the list, a list item, a text member of the user, and
  // the root.
  for (std::string_view body : {
           R"({"stores": [{"id": 1, "name": 5}]})",
           R"({"stores": [{"id": 1, "organization": "Alpha"}]})",
           R"({"stores": [{"id": 1, "organization": {"name": false}}]})",
           R"({"stores": {"id": 1}})",
           R"({"stores": ["1001"]})",
           R"({"email": 5})",
           R"([])",
       }) {
    EXPECT_FALSE(DecodeUserByUID(body)) << body;
  }
}

TEST(UserStoresTest, GroupsByOrganisationWithIndependentLast) {
  // No org means a store without an organisation; an empty one means an organisation without a
  // name. Both belong under "Independent".
  auto store = [](std::string name, std::optional<std::string> org) {
    UserStore out{"", std::move(name), "GBP", std::nullopt};
    if (org) out.Organization = Organization{"", *org};
    return out;
  };
  std::vector<StoreGroup> groups = GroupStoresByOrg({
      store("b", "Beta"), store("solo", std::nullopt), store("B", "Beta"), store("a", "Beta"),
      store("x", "Alpha"), store("nameless", ""), store("Zed", "Zulu"),
  });
  // Seven stores make four groups, as "solo" and "nameless" share the last one.
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].OrgName, "Alpha");
  EXPECT_EQ(groups[1].OrgName, "Beta");
  EXPECT_EQ(groups[2].OrgName, "Zulu");
  EXPECT_EQ(groups[3].OrgName, "Independent");
  std::vector<std::string> beta;
  for (const UserStore& s : groups[1].Stores) beta.push_back(s.Name);
  // In byte order "B" (0x42) comes before "a" (0x61); an order that ignores case would not put it
  // first.
  EXPECT_EQ(beta, (std::vector<std::string>{"B", "a", "b"}));
  ASSERT_EQ(groups[3].Stores.size(), 2u);
  EXPECT_EQ(groups[3].Stores[0].Name, "nameless");
  EXPECT_TRUE(GroupStoresByOrg({}).empty());
}

class FetchUserTest : public connect::testing::ClientTest {};

TEST_F(FetchUserTest, AsksForTheUidAsOneSegment) {
  SignIn();
  // The one scripted reply serves both fetches below. The count of two requests at the end shows
  // that FetchUserStores asks again and reuses nothing from the first fetch.
  server_->Script("GET", "/v1/api/users/uid%2F..%2F7/uid/",
                  {connect::testing::Json(200, R"({"id": 17, "email": "ada@example.com",
                    "stores": [{"id": 1001, "name": "High Street", "currency": "GBP"}]})")});
  auto user = FetchUserByUID(ctx_, *client_, "uid/../7");
  ASSERT_TRUE(user) << user.error().Message();
  EXPECT_EQ(user->ID, "17");
  EXPECT_EQ(user->Email, "ada@example.com");
  auto stores = FetchUserStores(ctx_, *client_, "uid/../7");
  ASSERT_TRUE(stores);
  EXPECT_EQ(*stores, (std::vector<UserStore>{{"1001", "High Street", "GBP", std::nullopt}}));
  EXPECT_EQ(RequestsTo("/v1/api/users/uid%2F..%2F7/uid/").size(), 2u);
}

TEST_F(FetchUserTest, FailuresAreWrapped) {
  SignIn();
  auto empty = FetchUserByUID(ctx_, *client_, "");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message(), "firebase UID is empty");
  // The empty uid must fail before anything is sent, even when signed in.
  EXPECT_TRUE(server_->Requests().empty());

  server_->Script("GET", "/v1/api/users/uid-1/uid/", {connect::testing::Json(500, R"({"message": "boom"})")});
  auto refused = FetchUserByUID(ctx_, *client_, "uid-1");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Message().starts_with("fetch user by uid: ")) << refused.error().Message();
  // The wrapping must keep the API error within reach, so that callers can still inspect it behind
  // the added prefix.
  EXPECT_NE(connect::AsAPIError(refused.error()), nullptr);

  // A 200 whose body does not decode fails under the same prefix as a refused request, because
  // decoding runs inside GetRecord.
  server_->Script("GET", "/v1/api/users/uid-2/uid/",
                  {connect::testing::Json(200, R"({"id": 17, "stores": [{"id": 1, "name": 5}]})")});
  auto undecodable = FetchUserByUID(ctx_, *client_, "uid-2");
  ASSERT_FALSE(undecodable);
  EXPECT_TRUE(undecodable.error().Message().starts_with("fetch user by uid: ")) << undecodable.error().Message();
}

}  // namespace
}  // namespace qb::auth
