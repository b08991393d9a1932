/*
 * Runs the prefetcher against a fake server and reads back what the cache stored. The first two
 * tests call warm directly to tell a failed write from a failed listing. The last runs the loop on
 * its own thread and moves a fake clock, waiting after each step for the loop to arm its next wait
 * before it counts requests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/incoming_orders/polling/prefetcher.h"
#include "internal/modules/incoming_orders/service/service.h"
#include "internal/modules/incoming_orders/testing/arm_counting_clock.h"
#include "internal/modules/incoming_orders/testing/paths.h"

namespace qb::incoming_orders {
namespace {

using namespace std::chrono_literals;
using connect::testing::Json;
using ::testing::ElementsAre;

using testing::kListPath;

IncomingOrderEntry Entry(std::string id) {
  IncomingOrderEntry entry;
  entry.ID = std::move(id);
  return entry;
}

class PrefetcherTest : public connect::testing::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    Pair();
    service_ = std::make_unique<Service>(client_, log_.Logger());
    // The fixture's own clock_ hides the base's; the cache takes the base's, the prefetcher the
    // counting one.
    cache_ = std::make_unique<Cache>(db_, log_.Logger(), ClientTest::clock_);
  }

  std::unique_ptr<Prefetcher> NewPrefetcher(std::vector<std::string> filters) {
    return std::make_unique<Prefetcher>(
        service_.get(), cache_.get(), [](const Context&) -> Result<std::string> { return "42"; }, log_.Logger(),
        std::move(filters), 25, clock_);
  }

  // Answers each status filter with its own reply.
  void Serve(std::map<std::string, fakes::Reply> byStatus) {
    server_->On("GET", kListPath, [byStatus = std::move(byStatus)](const fakes::RecordedRequest& request) {
      for (const auto& [status, reply] : byStatus) {
        // The empty filter sends no status parameter, so it must match just those queries and not
        // swallow the others.
        if (request.query.ends_with("status=" + status) || (status.empty() && !request.query.contains("status="))) {
          return reply;
        }
      }
      return Json(500, R"({"message":"unexpected"})");
    });
  }

  // Empty both when no snapshot exists and when the snapshot has no entries.
  std::vector<std::string> Cached(std::string_view filter) {
    auto loaded = cache_->Load(ctx_, "42", filter);
    EXPECT_TRUE(loaded) << loaded.error().Message();
    std::vector<std::string> ids;
    if (loaded && *loaded) {
      for (const auto& entry : (*loaded)->Entries) ids.push_back(entry.ID);
    }
    return ids;
  }

  std::size_t Listings() const { return RequestsTo(kListPath).size(); }

  testing::ArmCountingClock clock_;
  std::unique_ptr<Service> service_;
  std::unique_ptr<Cache> cache_;
};

TEST_F(PrefetcherTest, WarmsEachFilterAndAFailedWriteDoesNotStopTheNext) {
  Serve({{"pending_acceptance", Json(200, R"({"count":9,"results":[{"id":"a"},{"id":"a"}]})")},
         {"", Json(200, R"({"count":30,"results":[{"id":"x"},{"id":"y"}]})")}});
  auto prefetch = NewPrefetcher({"pending_acceptance", ""});
  prefetch->warm(ctx_);
  EXPECT_THAT(Cached("pending_acceptance"), ElementsAre()) << "two entries with one ID cannot be stored";
  EXPECT_THAT(Cached(""), ElementsAre("x", "y"));
  // The backend's full count of 30 is kept, although the page holds two entries.
  EXPECT_EQ(cache_->Load(ctx_, "42", "").value()->Total, 30);
  EXPECT_TRUE(log_.Has("incoming orders cache write failed"));
  // The last request belongs to the empty filter, so it names no status.
  EXPECT_EQ(RequestsTo(kListPath).back().query, "page=1&page_size=25");
}

TEST_F(PrefetcherTest, AFailedListingKeepsTheSnapshotsOfBothFilters) {
  ASSERT_TRUE(cache_->Save(ctx_, "42", "needs_action", {Entry("old-1")}, 1));
  ASSERT_TRUE(cache_->Save(ctx_, "42", "", {Entry("old-2")}, 1));
  Serve({{"", Json(200, R"({"count":1,"results":[{"id":"new"}]})")}});  // the merge's groups fail
  // The needs_action filter comes first; its failed listing ends the pass before the empty filter
  // is asked for.
  NewPrefetcher({"needs_action", ""})->warm(ctx_);
  EXPECT_THAT(Cached("needs_action"), ElementsAre("old-1"));
  EXPECT_THAT(Cached(""), ElementsAre("old-2")) << "the remaining filter is not warmed this time";
  EXPECT_TRUE(log_.Has("incoming orders prefetch failed"));
}

TEST_F(PrefetcherTest, TriggersWithinThreeSecondsOfTheLastWarmUpAreServedByIt) {
  Serve({{"", Json(200, R"({"count":0,"results":[]})")}});
  auto prefetch = NewPrefetcher({""});
  auto [ctx, cancel] = WithCancel(ctx_);
  std::jthread loop([&, ctx = ctx] { prefetch->Run(ctx); });
  // Run arms its wait after the first warm-up has returned, so the count below is settled.
  ASSERT_TRUE(clock_.WaitArmed(1));
  EXPECT_EQ(Listings(), 1u) << "warmed at start";

  clock_.fake.Advance(2s);
  prefetch->Trigger();
  // The skipped trigger still leads to a second wait, which shows that it was handled.
  ASSERT_TRUE(clock_.WaitArmed(2));
  EXPECT_EQ(Listings(), 1u) << "2 s after the last warm-up";

  // 2 s and 1 s make 3 s, no longer less than the gap, so this trigger runs.
  clock_.fake.Advance(1s);
  prefetch->Trigger();
  ASSERT_TRUE(clock_.WaitArmed(3));
  EXPECT_EQ(Listings(), 2u) << "3 s after it";

  clock_.fake.Advance(297s);  // the 5-minute tick keeps its phase from the start
  ASSERT_TRUE(clock_.WaitArmed(4));
  EXPECT_EQ(Listings(), 3u);
  // Ends Run, so that the jthread's join at the end of the scope returns.
  cancel();
}

}  // namespace
}  // namespace qb::incoming_orders
