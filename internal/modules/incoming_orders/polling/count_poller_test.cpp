/*
 * Drives the poller through a real client against a scripted server, with a fake clock in place of
 * waiting. The direct tests call the interval methods and single polls; the last one runs the loop
 * on its own thread and moves the clock in steps. Requests seen by the server count the polls,
 * while the recorder and a counter show what was published and called back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/incoming_orders/model/topics.h"
#include "internal/modules/incoming_orders/polling/count_poller.h"
#include "internal/modules/incoming_orders/polling/paired_store.h"
#include "internal/modules/incoming_orders/testing/arm_counting_clock.h"
#include "internal/modules/incoming_orders/testing/bus_recorder.h"
#include "internal/modules/incoming_orders/testing/config.h"
#include "internal/modules/incoming_orders/testing/paths.h"

namespace qb::incoming_orders {
namespace {

using namespace std::chrono_literals;
using connect::testing::Json;
using testing::Recorded;

using testing::kCountPath;

class PollerTest : public connect::testing::ClientTest {
 protected:
  // The store ID comes from the pairing, so a poll before Pair() has no store to ask about.
  // Without settings the interval is the default 10 s.
  std::unique_ptr<poller> NewPoller(config::Store settings = {}) {
    return std::make_unique<poller>(
        [client = client_](const Context& ctx, std::string_view store) { return client->GetIncomingOrderCount(ctx, store); },
        [auth = auth_](const Context& ctx) { return pairedStoreID(ctx, *auth); }, bus_,
        testing::Section(std::move(settings)), log_.Logger(), clock_, [this] { ++changes_; });
  }

  std::size_t Polls() const { return RequestsTo(kCountPath).size(); }

  std::shared_ptr<events::InMemoryBus> bus_ = testing::StartedBus();
  // Subscribes to the bus above, so it must stay declared after it.
  Recorded<CountChangedPayload> counts_{*bus_, kCountChanged};
  testing::ArmCountingClock clock_;
  // Atomic because the callback can run on the loop's thread.
  std::atomic<int> changes_{0};
};

TEST_F(PollerTest, ConfiguredIntervalIsClamped) {
  // The cases cover a missing value, zero and a negative (all 10 s), both sides of the lower
  // bound, a value kept as it is, and two above the upper bound.
  const struct {
    std::optional<std::int64_t> configured;
    std::chrono::seconds interval;
  } cases[] = {{std::nullopt, 10s}, {0, 10s}, {-4, 10s}, {3, 5s}, {5, 5s}, {30, 30s}, {61, 60s}, {1'000'000'000'000, 60s}};
  for (const auto& c : cases) {
    config::Store settings;
    if (c.configured) settings.emplace("poll_interval_seconds", *c.configured);
    auto p = NewPoller(settings);
    EXPECT_EQ(p->configuredInterval(), c.interval) << c.configured.value_or(-999);
    EXPECT_EQ(p->pollInterval(), c.interval);
    // Once connected, the heartbeat of 60 s replaces whatever was configured.
    p->SetWSConnected(true);
    EXPECT_EQ(p->pollInterval(), 60s);
  }
}

TEST_F(PollerTest, PublishesEveryCountAndCallsBackOnlyWhenItMoved) {
  auto p = NewPoller();
  p->poll(ctx_);
  EXPECT_EQ(Polls(), 0u) << "an unpaired till asks nothing";

  Pair();
  // Four replies for four polls: a first count, the same again, a failure and a moved count. That
  // makes three publications but a single callback, from 2 to 5.
  server_->Script("GET", kCountPath,
                  {Json(200, R"({"count":2})"), Json(200, R"({"count":2})"), Json(500, R"({"message":"down"})"),
                   Json(200, R"({"count":5})")});
  for (int i = 0; i < 4; ++i) p->poll(ctx_);
  auto published = counts_.WaitFor(3);
  ASSERT_EQ(published.size(), 3u) << "nothing for the failed poll";
  EXPECT_EQ(published[0].Count, 2);
  EXPECT_EQ(published[1].Count, 2);
  EXPECT_EQ(published[2].Count, 5);
  EXPECT_EQ(changes_.load(), 1) << "not for the first poll, nor for an unchanged count";
  EXPECT_TRUE(log_.Has("incoming orders poll failed"));
  auto changed = log_.WithMessage("incoming order count changed");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_THAT(changed[0], ::testing::AllOf(::testing::HasSubstr(R"("from":2)"), ::testing::HasSubstr(R"("to":5)")));
}

TEST_F(PollerTest, WebSocketChangesReTimeTheNextPollWithoutPolling) {
  Pair();
  server_->Script("GET", kCountPath, {Json(200, R"({"count":1})")});
  auto p = NewPoller();
  auto [ctx, cancel] = WithCancel(ctx_);
  std::jthread loop([&, ctx = ctx] { p->run(ctx); });

  // The loop computes its deadline and waits only after polling, so an armed wait means that the
  // poll before it is done and the clock may be moved.
  ASSERT_TRUE(clock_.WaitArmed(1));
  EXPECT_EQ(Polls(), 1u) << "the first poll comes at once";
  clock_.fake.Advance(10s);
  ASSERT_TRUE(clock_.WaitArmed(2));
  EXPECT_EQ(Polls(), 2u);

  clock_.fake.Advance(5s);
  p->SetWSConnected(true);
  // The repeated state must add neither a wake-up nor a second log record.
  p->SetWSConnected(true);
  ASSERT_TRUE(clock_.WaitArmed(3));
  EXPECT_EQ(Polls(), 2u) << "the change polls nothing";
  // At 59 s after the change nothing is due; the next second completes the 60 s heartbeat, counted
  // from the change and not from the last poll.
  clock_.fake.Advance(59s);
  EXPECT_EQ(Polls(), 2u);
  clock_.fake.Advance(1s);
  ASSERT_TRUE(clock_.WaitArmed(4));
  EXPECT_EQ(Polls(), 3u) << "a minute after the change";

  clock_.fake.Advance(20s);
  // Disconnecting 20 s into the heartbeat drops the remaining 40 s and starts a fresh 10 s
  // interval, checked below at 9 s and at 10 s.
  p->SetWSConnected(false);
  ASSERT_TRUE(clock_.WaitArmed(5));
  clock_.fake.Advance(9s);
  EXPECT_EQ(Polls(), 3u);
  clock_.fake.Advance(1s);
  ASSERT_TRUE(clock_.WaitArmed(6));
  EXPECT_EQ(Polls(), 4u) << "the configured interval after the change";

  EXPECT_EQ(log_.WithMessage("incoming orders polling slowed to heartbeat (WebSocket connected)").size(), 1u);
  auto resumed = log_.WithMessage("incoming orders polling resumed at full rate (WebSocket disconnected)");
  ASSERT_EQ(resumed.size(), 1u);
  EXPECT_THAT(resumed[0], ::testing::HasSubstr(R"("interval":"10s")"));
  // Ends the loop, without which the thread's destructor would wait for it forever.
  cancel();
}

}  // namespace
}  // namespace qb::incoming_orders
