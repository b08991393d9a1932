/*
 * Checks the alert rules at their boundaries, then the alerter's behaviour over time. The fixture
 * calls evaluate once per simulated second on a fake clock, with no thread, and compares the
 * recorded sounds and escalations as short strings. Two further tests start Run on its own thread;
 * there the fake clock may move only once the loop sleeps on it, and the results are read after
 * the thread is joined.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "internal/clock/fake_clock.h"
#include "internal/modules/incoming_orders/alerts/alerter.h"
#include "internal/modules/incoming_orders/testing/config.h"
#include "internal/timetext/timetext.h"

namespace qb::incoming_orders {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// An order placed at `placed`, which sets its age in the tests. By default it is unresolved;
// passing false and true makes one that only awaits acknowledgement.
IncomingOrderEntry Order(std::string channel, Time placed, bool unresolved = true, bool acknowledge = false) {
  IncomingOrderEntry e;
  e.ID = channel + "-" + timetext::FormatRFC3339Nano(placed);
  e.Channel = std::move(channel);
  e.CreatedAt = timetext::FormatRFC3339Nano(placed);
  e.Capabilities.IsUnresolved = unresolved;
  e.Capabilities.CanAcknowledge = acknowledge;
  return e;
}

// Hands out `entries` as the test left them, without sorting, so a test must list them in the
// order the real tracker promises: unresolved first, then oldest first.
struct Orders final : actionableOrders {
  std::vector<IncomingOrderEntry> Entries() const override { return entries; }
  std::vector<IncomingOrderEntry> entries;
};

// Writes each sound as channel and level number, as in "chat/2" for an urgent one, or "chat/quiet"
// for the out-of-hours sound, so one list shows order, kind and count.
struct Sounds final : alertSink {
  void playAlert(std::string_view channel, AlertLevel level) override {
    played.push_back(std::string(channel) + "/" + std::to_string(level));
  }
  void playQuietAlert(std::string_view channel) override { played.push_back(std::string(channel) + "/quiet"); }
  std::vector<std::string> played;
};

// Each limit belongs to the higher level: 119 s is still AlertNew, 120 s is AlertWaiting and 300 s
// is AlertUrgent. An order dated 5 s ahead is active with a wait of 0 s.
TEST(AlertStateTest, LevelsFollowTheLongestWaitOfTheUnresolvedOrders) {
  const Time now = clock::FakeClock::kDefaultStart;
  const struct {
    std::vector<IncomingOrderEntry> entries;
    AlertLevel level;
    std::chrono::nanoseconds waited;
    bool active;
  } cases[] = {
      {{Order("a", now - 119s)}, AlertNew, 119s, true},
      {{Order("a", now - 120s)}, AlertWaiting, 120s, true},
      {{Order("a", now - 299s), Order("b", now - 10s)}, AlertWaiting, 299s, true},
      {{Order("a", now - 300s)}, AlertUrgent, 300s, true},
      {{Order("a", now + 5s)}, AlertNew, 0s, true},
      // Awaiting acknowledgement only: level 0 for five minutes, then nothing.
      {{Order("a", now - 240s, false, true)}, AlertNew, 240s, true},
      {{Order("a", now - 300s, false, true)}, AlertNew, 0s, false},
      // An unresolved order decides even when an older one only awaits acknowledgement.
      {{Order("a", now - 600s, false, true), Order("b", now - 30s)}, AlertNew, 30s, true},
      {{Order("a", now - 60s, false, false)}, AlertNew, 0s, false},
      {{}, AlertNew, 0s, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(alertStateFor(cases[i].entries, now), std::make_tuple(cases[i].level, cases[i].waited, cases[i].active))
        << i;
  }
}

// The interval column follows from the configured seconds: 20 gives 15 s when waiting and 10 s
// when urgent, 3 gives 1500 ms when urgent, and 1 would give 500 ms but is held at 1 s. From 900 s
// of waiting the threefold interval wins over the level.
TEST(AlertStateTest, RepeatIntervalsShortenWithTheLevelAndNeverFallBelowOneSecond) {
  const struct {
    std::int64_t configured;
    AlertLevel level;
    std::chrono::nanoseconds waited;
    std::chrono::nanoseconds interval;
  } cases[] = {
      {20, AlertNew, 10s, 20s},   {20, AlertWaiting, 130s, 15s}, {20, AlertUrgent, 310s, 10s},
      {20, AlertUrgent, 900s, 60s}, {20, AlertNew, 900s, 60s},    {0, AlertNew, 0s, 20s},
      {1, AlertUrgent, 310s, 1s},   {1, AlertWaiting, 130s, 1s},   {1, AlertNew, 0s, 1s},
      {3, AlertUrgent, 310s, 1500ms},
  };
  // Goes through FromConfig rather than using the number directly, so the row configured as 0 also
  // checks the 20 s default.
  const auto repeat = [](config::Value configured) {
    return alertSettings::FromConfig(testing::Section({{"repeat_alert_seconds", configured}}).get()).repeatInterval;
  };
  for (const auto& c : cases) {
    EXPECT_EQ(intervalFor(c.level, c.waited, repeat(c.configured)), c.interval) << c.configured << " " << c.level;
  }
  EXPECT_EQ(repeat(std::int64_t{-1}), 0s);
  EXPECT_EQ(alertSettings::FromConfig(nullptr).repeatInterval, 20s);
}

class AlerterTest : public ::testing::Test {
 protected:
  // Builds a fresh alerter, dropping the state of an earlier one. The callbacks read muted_ and
  // open_ when called, so a test may flip them afterwards.
  alerter& Make(config::Store values = {}) {
    alerter_ = std::make_unique<alerter>(&orders_, &sounds_, testing::Section(std::move(values)), logging::Discard(),
                                         clock_, [this] { return muted_; });
    alerter_->setLoudAllowed([this] { return open_; });
    alerter_->setOnEscalate([this](AlertLevel level, const std::vector<IncomingOrderEntry>& entries) {
      escalations_.push_back(std::to_string(level) + " of " + std::to_string(entries.size()));
    });
    return *alerter_;
  }
  Time Now() const { return clock_.Now(); }
  // The returned next time is dropped because RunFor looks every second anyway.
  void Evaluate() { (void)alerter_->evaluate(Now(), clock_.SteadyNow()); }
  // Evaluates every second for `span`, as the alerter's task does.
  void RunFor(std::chrono::seconds span) {
    // Time moves before each look, so the first evaluation comes at 1 s and the last one exactly
    // at `span`.
    for (std::chrono::seconds s{0}; s < span; ++s) {
      clock_.Advance(1s);
      Evaluate();
    }
  }

  clock::FakeClock clock_;
  Orders orders_;
  Sounds sounds_;
  bool muted_ = false;
  bool open_ = true;
  std::vector<std::string> escalations_;
  // Declared last and so destroyed first, while the orders, sounds and clock it points to still
  // exist.
  std::unique_ptr<alerter> alerter_;
};

// The sound at 0 s comes from OnNewOrder and the other two from evaluate; the 41st second shows
// that nothing follows directly after the repeat at 40 s.
TEST_F(AlerterTest, ANewOrderSoundsAtOnceAndRepeatsEveryIntervalWhileItWaits) {
  alerter& a = Make();
  orders_.entries = {Order("chat", Now())};
  a.OnNewOrder("chat");
  RunFor(41s);
  EXPECT_THAT(sounds_.played, ElementsAre("chat/0", "chat/0", "chat/0")) << "at 0 s, 20 s and 40 s";
  // The first evaluation after the new order saw it alerting already.
  EXPECT_TRUE(escalations_.empty());
}

TEST_F(AlerterTest, RisesPlayAtOnceAndAreReportedWhileFallsWaitForTheNextRepeat) {
  Make();
  orders_.entries = {Order("marketplace", Now() - 115s)};
  Evaluate();
  EXPECT_THAT(escalations_, ElementsAre("0 of 1")) << "the first evaluation after idling";
  // Only 5 s have passed since the last sound, but the rise from level 0 to 1 doesn't wait for the
  // interval.
  RunFor(5s);  // 120 s: waiting
  EXPECT_THAT(sounds_.played, ElementsAre("marketplace/0", "marketplace/1"));
  EXPECT_THAT(escalations_, ElementsAre("0 of 1", "1 of 1"));
  RunFor(15s);  // every 15 s at level 1
  EXPECT_EQ(sounds_.played.size(), 3u);
  // The order is acted on and a newer one waits: no report for the fall.
  orders_.entries = {Order("chat", Now() - 10s)};
  // The last sound was at level 1, yet the interval already follows the new order's level 0: 20 s
  // from that sound, so 19 s stay silent and the next second plays.
  RunFor(19s);
  EXPECT_EQ(sounds_.played.size(), 3u) << "back to the level's 20 s";
  RunFor(1s);
  EXPECT_EQ(sounds_.played.back(), "chat/0");
  EXPECT_EQ(escalations_.size(), 2u);
}

// The acknowledgement-only order is the oldest at 90 s, but it neither sets the level nor lends
// its channel while an unresolved order exists.
TEST_F(AlerterTest, RepeatsUseTheOldestUnresolvedOrdersChannel) {
  Make();
  orders_.entries = {Order("marketplace", Now() - 50s), Order("chat", Now() - 10s),
                     Order("quarn_menu", Now() - 90s, false, true)};
  Evaluate();
  EXPECT_THAT(sounds_.played, ElementsAre("marketplace/0"));
}

TEST_F(AlerterTest, ASecondNewOrderPlaysAtOnceAndPostponesTheRepeat) {
  alerter& a = Make();
  orders_.entries = {Order("chat", Now())};
  a.OnNewOrder("chat");
  RunFor(5s);
  orders_.entries.push_back(Order("marketplace", Now()));
  a.OnNewOrder("marketplace");
  // The second order came at 5 s and restarted the interval, so the repeat is due at 25 s instead
  // of 20 s.
  RunFor(19s);  // 24 s since the first
  EXPECT_THAT(sounds_.played, ElementsAre("chat/0", "marketplace/0"));
  RunFor(1s);
  EXPECT_EQ(sounds_.played.size(), 3u) << "a full interval after the second";
}

TEST_F(AlerterTest, NegativeRepeatsPlayOnlyNewOrders) {
  alerter& a = Make({{"repeat_alert_seconds", std::int64_t{-1}}});
  // At 400 s this order would be urgent if it were evaluated; with repeats off, only OnNewOrder
  // sounds, and at level 0.
  orders_.entries = {Order("chat", Now() - 400s)};
  RunFor(30s);
  a.OnNewOrder("chat");
  RunFor(30s);
  EXPECT_THAT(sounds_.played, ElementsAre("chat/0"));
  EXPECT_TRUE(escalations_.empty());
}

TEST_F(AlerterTest, AcknowledgementOnlyOrdersFallSilentAfterFiveMinutes) {
  Make();
  orders_.entries = {Order("chat", Now() - 240s, false, true)};
  // Looks run from 241 s to 280 s of age, so the sounds fall at 241 s and 261 s.
  RunFor(40s);
  EXPECT_EQ(sounds_.played.size(), 2u);
  RunFor(40s);  // 320 s old
  EXPECT_EQ(sounds_.played.size(), 3u) << "one more at 281 s, none from 300 s";
}

// Each closed look resets the alerter, so the first look after opening counts as a rise and sounds
// at once, at the level the order has reached by then.
TEST_F(AlerterTest, OutOfHoursNewOrdersAreQuietAndNothingRepeats) {
  alerter& a = Make();
  open_ = false;
  orders_.entries = {Order("chat", Now() - 400s)};
  a.OnNewOrder("chat");
  RunFor(60s);
  EXPECT_THAT(sounds_.played, ElementsAre("chat/quiet"));
  EXPECT_TRUE(escalations_.empty());
  open_ = true;
  RunFor(1s);
  EXPECT_THAT(sounds_.played, ElementsAre("chat/quiet", "chat/2"));
  EXPECT_THAT(escalations_, ElementsAre("2 of 1")) << "the end of a closed period reports the level";
}

TEST_F(AlerterTest, MutedOrSilencedAlertsStillRecordAndEscalate) {
  alerter& a = Make({{"sound_enabled", false}});
  orders_.entries = {Order("chat", Now() - 130s)};
  a.OnNewOrder("chat");
  // The new order was recorded at level 0, so the look at 131 s of age sees a rise to level 1 and
  // reports it although nothing sounds.
  RunFor(1s);
  EXPECT_TRUE(sounds_.played.empty());
  EXPECT_THAT(escalations_, ElementsAre("1 of 1"));
  alerter& b = Make();
  muted_ = true;
  b.OnNewOrder("chat");
  // Long enough for the rise after 1 s and for the repeat 15 s later, both of which must stay
  // silent.
  RunFor(16s);
  EXPECT_TRUE(sounds_.played.empty());
}

TEST_F(AlerterTest, RunEvaluatesEverySecondUntilCancelled) {
  Make();
  std::atomic<int> reported = 0;
  alerter_->setOnEscalate([&reported](AlertLevel, const std::vector<IncomingOrderEntry>&) { ++reported; });
  orders_.entries = {Order("chat", Now() - 400s)};
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::jthread task([this, ctx] { alerter_->Run(ctx); });
  // Run must be asleep on its first deadline before time moves; had it read the clock after the
  // advance, its deadline would lie a second further on and never come.
  ASSERT_TRUE(clock_.BlockUntil(Context::Background(), 1));
  clock_.Advance(1s);
  // Polls for up to about 2 s of real time. The hook runs after the sound, so a report means the
  // sound has been recorded.
  for (int i = 0; i < 400 && reported == 0; ++i) std::this_thread::sleep_for(5ms);
  cancel();
  task.join();
  EXPECT_THAT(sounds_.played, ElementsAre("chat/2"));
}


// Records when each sound starts, as the sound player sees it.
struct TimedSounds final : alertSink {
  explicit TimedSounds(clock::Clock& source) : source(source) {}
  void playAlert(std::string_view, AlertLevel level) override {
    // The new order sounds on the test's thread and the repeats on Run's, so the list needs a
    // lock.
    std::lock_guard lock(mu);
    started.emplace_back(level, source.SteadyNow());
  }
  void playQuietAlert(std::string_view) override {}

  clock::Clock& source;
  std::mutex mu;
  std::vector<std::pair<AlertLevel, clock::SteadyTime>> started;
};

// With a base of 3 s the levels repeat after 3000, 2250 and 1500 ms. The 400 steps of 70 ms add up
// to 28 s, too little for any case to reach the next level or the 900 s limit.
TEST(AlerterRunTest, EachLevelRepeatsAtItsIntervalWhateverThePhaseOfTheNewOrder) {
  const struct {
    std::chrono::seconds waited;
    AlertLevel level;
    std::chrono::milliseconds interval;
  } cases[] = {
      {0s, AlertNew, 3000ms},
      {130s, AlertWaiting, 2250ms},
      {310s, AlertUrgent, 1500ms},
  };
  for (const auto& c : cases) {
    clock::FakeClock fake;
    Orders orders;
    TimedSounds sounds(fake);
    alerter a(&orders, &sounds, testing::Section({{"repeat_alert_seconds", std::int64_t{3}}}), logging::Discard(),
              fake);
    orders.entries = {Order("chat", fake.Now() - c.waited)};
    auto [ctx, cancel] = WithCancel(Context::Background());
    std::jthread task([&a, ctx] { a.Run(ctx); });
    ASSERT_TRUE(fake.BlockUntil(Context::Background(), 1));
    // The order comes between two of the alerter's one-second looks.
    fake.Advance(300ms);
    a.OnNewOrder("chat");
    // Time moves in uneven steps, as a busy machine wakes the loop late.
    for (int step = 0; step < 400; ++step) {
      fake.Advance(70ms);
      // Waits for the loop to be asleep on the clock before the next step.
      ASSERT_TRUE(fake.BlockUntil(Context::Background(), 1));
    }
    cancel();
    task.join();

    std::vector<clock::SteadyTime> starts;
    for (const auto& [level, at] : sounds.started) {
      // The new order itself sounds at level 0, so in the waiting and urgent cases only repeats
      // are compared.
      if (level == c.level) starts.push_back(at);
    }
    ASSERT_GE(starts.size(), 8u) << c.level;
    for (std::size_t i = 1; i < starts.size(); ++i) {
      const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(starts[i] - starts[i - 1]);
      // A repeat starts at the first step past its deadline, less than 70 ms late, so a gap can be
      // off by about that much either way. Timing repeats from the late start instead would let
      // the delays pile up.
      EXPECT_LE(std::chrono::abs(gap - c.interval), 100ms) << "level " << c.level << ", repeat " << i;
    }
  }
}

}  // namespace
}  // namespace qb::incoming_orders
