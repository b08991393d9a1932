/*
 * Drives the tracker through the real Service against a fake backend and checks the set it holds
 * and the notices it publishes. Serve fixes what the two listings answer, Order builds entries
 * aged against the fixture's clock, and recorders on the bus collect the notices. Delivery is
 * asynchronous, so tests wait for an expected number of notices and stop the bus before asserting
 * a total.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/incoming_orders/model/topics.h"
#include "internal/modules/incoming_orders/polling/tracker.h"
#include "internal/modules/incoming_orders/service/service.h"
#include "internal/modules/incoming_orders/testing/arm_counting_clock.h"
#include "internal/modules/incoming_orders/testing/bus_recorder.h"
#include "internal/modules/incoming_orders/testing/paths.h"
#include "internal/timetext/timetext.h"

namespace qb::incoming_orders {
namespace {

using namespace std::chrono_literals;
using connect::testing::Json;
using ::testing::ElementsAre;
using testing::Recorded;

using testing::kListPath;

class TrackerTest : public connect::testing::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    Pair();
    service_ = std::make_unique<Service>(client_, log_.Logger());
    tracker_ = NewTracker(bus_);
  }

  // Takes the bus as a parameter so that a test can pass one of another size or one not yet
  // started.
  std::unique_ptr<Tracker> NewTracker(std::shared_ptr<events::Bus> bus) {
    return std::make_unique<Tracker>(
        service_.get(), [](const Context&) -> Result<std::string> { return "42"; }, std::move(bus), log_.Logger(),
        clock_);
  }

  // An order placed `age` before the clock's now.
  IncomingOrderEntry Order(std::string id, std::chrono::nanoseconds age, bool unresolved = true,
                           std::string channel = "chat") {
    IncomingOrderEntry entry;
    entry.ID = std::move(id);
    entry.Channel = std::move(channel);
    // Exactly one of the two capabilities is set, which decides the group the order is sorted
    // into.
    entry.Capabilities.IsUnresolved = unresolved;
    entry.Capabilities.CanAcknowledge = !unresolved;
    // Cut to whole seconds, so ages should differ by at least a second where a test relies on
    // their order.
    entry.CreatedAt = timetext::FormatRFC3339(std::chrono::floor<std::chrono::seconds>(clock_.Now() - age));
    return entry;
  }

  static fakes::Reply Page(const std::vector<IncomingOrderEntry>& entries) {
    std::vector<std::string> objects;
    for (const auto& entry : entries) objects.push_back(EntryJSON(entry));
    return Json(200, fmt::format(R"({{"count":{},"results":[{}]}})", entries.size(), fmt::join(objects, ",")));
  }

  // The backend's two listings from now on.
  void Serve(std::vector<IncomingOrderEntry> unresolved, std::optional<std::vector<IncomingOrderEntry>> acknowledging) {
    // The handler runs after Serve has returned, so it captures the lists by value. The listings
    // are told apart by the status filter, whose comma is escaped as %2C in the query; nullopt
    // makes only the second one fail.
    server_->On("GET", kListPath, [=](const fakes::RecordedRequest& request) {
      if (!request.query.contains("accepted%2Cmodified")) return Page(unresolved);
      if (!acknowledging) return Json(503, R"({"message":"busy"})");
      return Page(*acknowledging);
    });
  }

  std::vector<std::string> IDs() const {
    std::vector<std::string> ids;
    for (const auto& entry : tracker_->Entries()) ids.push_back(entry.ID);
    return ids;
  }

  testing::ArmCountingClock clock_;
  std::shared_ptr<events::InMemoryBus> bus_ = testing::StartedBus();
  Recorded<ActionableChangedPayload> changed_{*bus_, kActionableChanged};
  Recorded<NewOrdersPayload> announced_{*bus_, kNewOrders};
  std::unique_ptr<Service> service_;
  // Declared last and therefore destroyed first, while the service and clock it refers to still
  // exist.
  std::unique_ptr<Tracker> tracker_;
};

TEST_F(TrackerTest, OrdersWaitingAtStartAreNotAnnouncedAndLaterOnesOnceEach) {
  Serve({Order("a", 3min), Order("b", 2min), Order("c", 1min)}, {{}});
  tracker_->Refresh(ctx_);
  EXPECT_EQ(changed_.WaitFor(1)[0].Count, 3);

  // e comes last in the listing but is older than d, so picking the last entry instead of the
  // newest would show.
  Serve({Order("a", 3min), Order("b", 2min), Order("c", 1min), Order("d", 40s), Order("e", 50s)}, {{}});
  tracker_->Refresh(ctx_);
  // Finds d and e already marked: it adds a third count but no further announcement.
  tracker_->Refresh(ctx_);
  changed_.WaitFor(3);
  bus_->Stop();
  auto news = announced_.All();
  ASSERT_EQ(news.size(), 1u) << "d and e are announced once, together";
  EXPECT_EQ(news[0].Delta, 2);
  EXPECT_EQ(news[0].Total, 5);
  ASSERT_TRUE(news[0].Entry);
  EXPECT_EQ(news[0].Entry->ID, "d") << "the newest of them";
  EXPECT_EQ(news[0].Channel, "chat");
}

TEST_F(TrackerTest, PushedOrdersAreAnnouncedOnceAndDroppedWhenSettled) {
  tracker_->Upsert(Order("p", 10s));
  EXPECT_EQ(announced_.WaitFor(1)[0].Entry->ID, "p") << "announced before any refresh";

  Serve({Order("p", 10s), Order("q", 20s)}, {{}});
  tracker_->Refresh(ctx_);  // primes: q was waiting already
  EXPECT_THAT(IDs(), ElementsAre("q", "p"));

  IncomingOrderEntry settled = Order("p", 10s);
  // Without capabilities the order needs no action, so this push removes it instead of updating
  // it.
  settled.Capabilities = {};
  tracker_->Upsert(settled);
  EXPECT_THAT(IDs(), ElementsAre("q"));
  tracker_->Upsert(IncomingOrderEntry{});  // no ID: ignored
  // The three counts come from the first push, the refresh and the settling push. The entry
  // without an ID returns before publishing.
  auto counts = changed_.WaitFor(3);
  bus_->Stop();
  EXPECT_EQ(counts.back().Count, 1);
  EXPECT_EQ(announced_.All().size(), 1u);
}

TEST_F(TrackerTest, ARemovedOrderStillListedComesBackUnannounced) {
  Serve({Order("a", 1min)}, {{}});
  tracker_->Refresh(ctx_);
  tracker_->Remove("a");
  tracker_->Remove("unknown");
  EXPECT_THAT(IDs(), ElementsAre());
  EXPECT_EQ(changed_.WaitFor(3)[2].Count, 0) << "a removal publishes the count even when nothing went";
  tracker_->Refresh(ctx_);
  EXPECT_THAT(IDs(), ElementsAre("a"));
  // The counts are 1, 0, 0 and 1. Nothing is announced because "a" was marked when the first
  // refresh primed the tracker, and Remove leaves that mark.
  changed_.WaitFor(4);
  bus_->Stop();
  EXPECT_TRUE(announced_.All().empty());
}

TEST_F(TrackerTest, TheSetIsUnresolvedFirstOldestFirstAndEachIDOnce) {
  IncomingOrderEntry waitingAck = Order("both", 30min, false);
  Serve({Order("new", 1min), Order("old", 20min), Order("both", 5min)},
        {{waitingAck, Order("ack-old", 2h, false), Order("ack-12h", 12h, false), Order("ack-11h", 11h, false)}});
  tracker_->Refresh(ctx_);
  // The unresolved orders are 20, 5 and 1 minutes old, followed by the others at 11 and 2 hours.
  // The one at 12 hours is past the window for acknowledging, and the second listing's "both" is
  // dropped as a duplicate.
  EXPECT_THAT(IDs(), ElementsAre("old", "both", "new", "ack-11h", "ack-old"));
  EXPECT_TRUE(tracker_->Entries()[1].IsUnresolved()) << "the entry of the first listing";
  EXPECT_EQ(tracker_->Count(), 5);
}

TEST_F(TrackerTest, FailedListings) {
  Serve({Order("a", 1min)}, {{Order("k", 1min, false)}});
  tracker_->Refresh(ctx_);
  Serve({Order("a", 1min)}, std::nullopt);
  tracker_->Refresh(ctx_);
  EXPECT_THAT(IDs(), ElementsAre("a")) << "awaiting acknowledgement drops out until the second listing answers";
  EXPECT_TRUE(log_.Has("incoming orders acknowledge refresh failed"));

  // One scripted reply is enough, as a refresh stops when its first listing fails.
  server_->Script("GET", kListPath, {Json(500, R"({"message":"down"})")});
  tracker_->Refresh(ctx_);
  EXPECT_THAT(IDs(), ElementsAre("a"));
  EXPECT_TRUE(log_.Has("incoming orders tracker refresh failed"));

  // The reply takes 2 s but the context ends after 200 ms. Its body lists no orders, so "a" would
  // be gone had it been used.
  server_->Script("GET", kListPath, {fakes::Reply{.status = 200, .body = "{}", .delay = 2s}});
  auto [slow, cancel] = WithTimeout(ctx_, 200ms);
  tracker_->Refresh(slow);
  cancel();
  EXPECT_THAT(IDs(), ElementsAre("a")) << "a refresh that runs out of time changes nothing";
  changed_.WaitFor(2);
  bus_->Stop();
  EXPECT_EQ(changed_.All().size(), 2u) << "failed refreshes publish nothing";
}

TEST_F(TrackerTest, AnAnnouncementLostToAFullBusIsMadeAgain) {
  auto bus = std::make_shared<events::InMemoryBus>(1, 2, logging::Discard());  // not started yet: it fills
  Recorded<NewOrdersPayload> announced{*bus, kNewOrders};
  Recorded<ActionableChangedPayload> changed{*bus, kActionableChanged};
  auto tracker = NewTracker(bus);
  Serve({}, {{}});
  // Primes the tracker with nothing waiting, so "a" counts as new later, and fills the first of
  // the two places in the queue.
  tracker->Refresh(ctx_);
  Serve({Order("a", 1min)}, {{}});
  tracker->Refresh(ctx_);  // the count takes the last place in the queue
  EXPECT_EQ(log_.WithMessage("incoming order alert could not be published").size(), 1u);

  ASSERT_TRUE(bus->Start());
  changed.WaitFor(2);
  // The failed publish withdrew the mark on "a", so it is announced now although it was already in
  // the set.
  tracker->Refresh(ctx_);
  auto news = announced.WaitFor(1);
  EXPECT_EQ(news[0].Entry->ID, "a");
  bus->Stop();
}

TEST_F(TrackerTest, AtMostAThousandAnnouncedIDsAreRemembered) {
  auto bus = testing::StartedBus(2000);
  Recorded<NewOrdersPayload> announced{*bus, kNewOrders};
  auto tracker = NewTracker(bus);
  Serve({}, {{}});
  tracker->Refresh(ctx_);
  // The 1001st ID, o1000, pushes o0 out of the memory of 1000, while o500 remains in it.
  for (int i = 0; i < 1001; ++i) tracker->Upsert(Order(fmt::format("o{}", i), 1min));
  announced.WaitFor(1001);
  Serve({Order("o0", 1min), Order("o500", 1min)}, {{}});
  tracker->Refresh(ctx_);
  auto news = announced.WaitFor(1002);
  EXPECT_EQ(news.back().Delta, 1);
  EXPECT_EQ(news.back().Entry->ID, "o0") << "the oldest ID was forgotten, a later one is still known";
  bus->Stop();
}

TEST_F(TrackerTest, RequestsRefreshBetweenTicksWithoutMovingThem) {
  Serve({}, {{}});
  // Each refresh here sends two listing requests, so half their number is the number of refreshes.
  const auto refreshes = [&] { return RequestsTo(kListPath).size() / 2; };
  // Both requests come before Run starts and merge into one pending wake-up, served right after
  // the opening refresh.
  tracker_->TriggerRefresh();
  tracker_->TriggerRefresh();
  auto [ctx, cancel] = WithCancel(ctx_);
  std::jthread loop([&, ctx = ctx] { tracker_->Run(ctx); });
  // Waits until the loop is back in its timed wait, so the refreshes before it are finished and
  // the count is steady.
  ASSERT_TRUE(clock_.WaitArmed(1));
  EXPECT_EQ(refreshes(), 2u) << "the refresh at start and one for both requests";

  clock_.fake.Advance(10s);
  tracker_->TriggerRefresh();
  ASSERT_TRUE(clock_.WaitArmed(2));
  EXPECT_EQ(refreshes(), 3u);

  // Had the request at 10 s restarted the period, the next tick would fall at 55 s and no refresh
  // would happen here.
  clock_.fake.Advance(35s);  // 45 s from the start
  ASSERT_TRUE(clock_.WaitArmed(3));
  EXPECT_EQ(refreshes(), 4u);
  // The jthread joins when it is destroyed, so Run must be told to end before the test leaves this
  // scope.
  cancel();
}

}  // namespace
}  // namespace qb::incoming_orders
