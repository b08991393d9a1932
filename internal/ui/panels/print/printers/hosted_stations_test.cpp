/*
 * Checks the banner's wording and the callbacks that feed it. The banner test is a plain table of
 * inputs and expected texts. The callback tests run a real StationSync against a scripted server
 * reply, and change what the callbacks find between calls to show that nothing is remembered from
 * an earlier call.
 */
#include "internal/ui/panels/print/printers/hosted_stations.h"

#include <gtest/gtest.h>

#include "internal/modules/connect/store_config/station_sync.h"
#include "internal/modules/connect/testing/client_fixture.h"

namespace qb::print_panels {
namespace {

TEST(HostedStationsBannerTest, TheFourForms) {
  // One station with a printer and one without, so a single list covers both the "(on ...)" suffix
  // and its absence.
  const std::vector<HostedStationInfo> two{{"Bar", "Bar printer"}, {"Grill", ""}};
  struct Case {
    std::vector<HostedStationInfo> hosted;
    bool distributed;
    HostedBanner want;
  };
  const Case cases[] = {
      {two, true,
       {components::ToneSuccess, "This till hosts: Bar (on Bar printer), Grill",
        "Every till sends these stations' tickets here. Keep this till on and its printer stocked."}},
      {two, false,
       {components::ToneSuccess, "This till hosts: Bar (on Bar printer), Grill",
        "Hosting takes effect when the store's station printing is set to Distributed."}},
      {{}, true,
       {components::ToneInfo, "Station tickets",
        "This till hosts no stations. Its printers print only this till's own sales."}},
      {{}, false,
       {components::ToneInfo, "Station tickets",
        "Every till prints its own orders' station tickets (store setting: not distributed)."}},
  };
  for (const Case& c : cases) {
    const HostedBanner got = HostedStationsBanner(c.hosted, c.distributed);
    // The message names the failing case, since a tone alone would not tell which row of the table
    // it came from.
    EXPECT_EQ(got.tone, c.want.tone) << c.want.message;
    EXPECT_EQ(got.title, c.want.title);
    EXPECT_EQ(got.message, c.want.message);
  }
}

// The store: a grill hosted here with its printer, a bar hosted here with
// none, a kitchen hosted by another till.
std::string storeConfig(std::string_view mode) {
  // Doubled braces are literal braces to fmt; the single pair in "mode" is the one placeholder.
  return fmt::format(R"({{
    "store_id": 7, "store_name": "Mama Put",
    "stations": [
      {{"id": 1, "name": "Grill", "host_device_id": "till-me",
        "printers": [{{"printer_id": "p-g", "name": "Grill printer", "role": "ticket", "priority": 1}}]}},
      {{"id": 2, "name": "Bar", "host_device_id": "till-me", "printers": []}},
      {{"id": 3, "name": "Kitchen", "host_device_id": "till-other", "printers": []}}],
    "station_printing": {{"mode": "{}"}}
  }})",
                     mode);
}

// Holds a paired client with a sync that the callbacks cannot see until a test assigns it to
// `shown_`.
class HostedStationsOfTest : public connect::testing::ClientTest {
 protected:
  // The base SetUp must run first, because the sync is built from the client, database and log it
  // prepares.
  void SetUp() override {
    ClientTest::SetUp();
    Pair();
    sync_ = std::make_shared<connect::StationSync>(client_, db_, log_.Logger(), nullptr, storeClock_);
  }
  void SyncWith(std::string_view mode) {
    // The reply has to be scripted before Sync asks for it. A failed assertion here leaves only
    // this helper, and the calling test goes on.
    server_->Script("GET", "/v1/api/brenk/config/", {connect::testing::Json(200, storeConfig(mode))});
    ASSERT_TRUE(sync_->Sync(ctx_));
  }

  storetime::StoreClock storeClock_;
  std::shared_ptr<connect::StationSync> sync_;
  std::shared_ptr<connect::StationSync> shown_;  // what the callbacks find
  std::string deviceID_ = "till-me";
  // Both lambdas read the fixture's members when called, so a test changes the answer by assigning
  // `shown_` or `deviceID_`.
  HostedStationsFunc hosted_ = HostedStationsOf([this] { return shown_; }, [this] { return deviceID_; });
  DistributedFunc distributed_ = DistributedOf([this] { return shown_; });
};

TEST_F(HostedStationsOfTest, TheStationsOfThisTillAndTheStoresMode) {
  EXPECT_TRUE(hosted_().empty()) << "no station sync yet";
  EXPECT_FALSE(distributed_());

  shown_ = sync_;
  EXPECT_TRUE(hosted_().empty()) << "nothing synced yet";
  SyncWith("distributed");
  // Kitchen is left out because its host is "till-other"; Bar stays in with an empty printer name.
  EXPECT_EQ(hosted_(), (std::vector<HostedStationInfo>{{"Grill", "Grill printer"}, {"Bar", ""}}));
  EXPECT_TRUE(distributed_());

  SyncWith("local");
  EXPECT_FALSE(distributed_());
  // No new sync is needed after the ID changes: the same stored stations are matched against the
  // new ID.
  deviceID_ = "till-other";
  EXPECT_EQ(hosted_(), (std::vector<HostedStationInfo>{{"Kitchen", ""}}));
  deviceID_ = "";
  EXPECT_TRUE(hosted_().empty()) << "an unpaired till hosts nothing";
}

}  // namespace
}  // namespace qb::print_panels
