/*
 * Checks FulfillmentService from the scripted reply through to the returned list, the cache table
 * and the log. Each new service begins with empty memory but shares the database, so building
 * another one plays the part of a restart. The channel reader accepts two reply shapes, and
 * several tests therefore run the same expectations for both. A dropped connection and an
 * unreadable answer are tested separately because they end differently.
 */
#include "internal/modules/checkout/reference/fulfillment_service.h"

#include <gtest/gtest.h>

#include "internal/modules/checkout/testing/service_fixture.h"

namespace qb::checkout {
namespace {

// Drone is inactive and must not turn up in results or in the table.
constexpr const char* kChannels = R"([
  {"id": "1", "name": "In store", "code": "in_store", "is_active": true},
  {"id": "2", "name": "Drone", "code": "drone", "is_active": false},
  {"id": "3", "name": "Delivery", "code": "delivery", "is_active": true}
])";

const std::vector<FulfillmentChannel> kActive = {{"1", "In store", "in_store", true},
                                                 {"3", "Delivery", "delivery", true}};

class FulfillmentServiceTest : public testing::ServiceTest {
 protected:
  std::unique_ptr<FulfillmentService> NewService() {
    return std::make_unique<FulfillmentService>(signIn_, db_, log_.Logger());
  }
  void Serve(const std::string& store_id, std::vector<fakes::Reply> replies) {
    server_->Script("GET", "/v1/api/fulfillment/" + store_id + "/channels/", std::move(replies));
  }
  // Counts the rows of all stores together. The count starts at -1 so that a failed query cannot
  // pass for an empty table.
  std::int64_t CachedRows() {
    std::int64_t count = -1;
    EXPECT_TRUE(db_->QueryRow(ctx_, "SELECT COUNT(*) FROM fulfillment_channels_cache").Scan(count));
    return count;
  }
};

TEST_F(FulfillmentServiceTest, ActiveChannelsOncePerStoreInEitherShape) {
  SelectStore("42");
  Serve("42", {testing::Json(200, kChannels)});
  Serve("43", {testing::Json(200, std::string(R"({"results": )") + kChannels + "}")});
  auto service = NewService();
  // Store 42 comes up twice to show that the second call is answered from memory. Store 43 wraps
  // the same list in "results".
  for (const char* store : {"42", "42", "43"}) {
    SelectStore(store);
    auto channels = service->FetchChannels(ctx_);
    ASSERT_TRUE(channels) << channels.error().Message();
    EXPECT_EQ(*channels, kActive) << store;
  }
  EXPECT_EQ(RequestsTo("/v1/api/fulfillment/42/channels/").size(), 1u);
  EXPECT_EQ(RequestsTo("/v1/api/fulfillment/43/channels/").size(), 1u);
  // Two active channels for each of two stores make four rows, so the second store's write did not
  // remove the first one's.
  EXPECT_EQ(CachedRows(), 4);
}

TEST_F(FulfillmentServiceTest, OfflineAfterARestartGivesTheCachedChannels) {
  SelectStore("42");
  Serve("42", {testing::Json(200, kChannels), fakes::Reply{.drop = true}});
  ASSERT_TRUE(NewService()->FetchChannels(ctx_));

  // This service has nothing in memory and its request is dropped, so the channels come from the
  // rows written by the one before.
  auto channels = NewService()->FetchChannels(ctx_);
  ASSERT_TRUE(channels) << channels.error().Message();
  EXPECT_EQ(*channels, kActive);
  EXPECT_TRUE(log_.Has("fulfillment channels fetch failed — using cached list"));

  // Rows exist only for store 42. Store 43 gets an error instead of channels that belong to
  // another store.
  SelectStore("43");
  Serve("43", {fakes::Reply{.drop = true}});
  auto none = NewService()->FetchChannels(ctx_);
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().Message().starts_with("fetch channels: ")) << none.error().Message();
}

TEST_F(FulfillmentServiceTest, AnUnreadableChannelIsLeftOutInEitherShape) {
  const std::string channels = R"([
    {"id": "1", "name": "In store", "code": "in_store", "is_active": true},
    {"id": 2, "name": "Drone", "code": "drone", "is_active": true},
    {"id": "3", "name": "Delivery", "code": "delivery", "is_active": true}
  ])";
  Serve("42", {testing::Json(200, channels)});
  Serve("43", {testing::Json(200, R"({"results": )" + channels + "}")});
  for (const char* store : {"42", "43"}) {
    SelectStore(store);
    auto fetched = NewService()->FetchChannels(ctx_);
    ASSERT_TRUE(fetched) << fetched.error().Message();
    EXPECT_EQ(*fetched, kActive) << store;
  }
  const auto logged = log_.WithMessage("unreadable list record left out");
  // One line for each shape. The log shows the id in quotes even though the reply sent a number.
  ASSERT_EQ(logged.size(), 2u);
  for (const std::string& line : logged) EXPECT_NE(line.find(R"("id":"2")"), std::string::npos) << line;
}

TEST_F(FulfillmentServiceTest, AnUnreadableAnswerIsAnErrorAndChangesNothing) {
  SelectStore("42");
  Serve("42", {testing::Json(200, kChannels)});
  ASSERT_TRUE(NewService()->FetchChannels(ctx_));

  // The bodies are valid JSON of the wrong shape: text under "results", a single object under
  // "results", and a bare string.
  for (const char* body : {R"({"results": "none"})", R"({"results": {"id": "5"}})", R"("text")"}) {
    Serve("42", {testing::Json(200, body)});
    auto service = NewService();
    auto failed = service->FetchChannels(ctx_);
    // Store 42 has cached channels, yet the call fails: an unreadable answer is reported and not
    // covered up by the cache.
    ASSERT_FALSE(failed) << body;
    EXPECT_TRUE(failed.error().Message().starts_with("fetch channels: parse response: ")) << failed.error().Message();
    EXPECT_EQ(CachedRows(), 2);
    service->Hydrate(ctx_);
    // With the connection dropped, the channels can come only from what the till holds, which
    // shows that the bad answer damaged neither memory nor table.
    Serve("42", {fakes::Reply{.drop = true}});
    EXPECT_EQ(service->FetchChannels(ctx_).value(), kActive);
  }
}

}  // namespace
}  // namespace qb::checkout
