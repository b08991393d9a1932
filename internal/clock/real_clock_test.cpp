/*
 * Checks the timer thread and the sleeps against real time. Callbacks signal the test through
 * promises and latches, so a passing run waits only as long as the timers take, and kPatience
 * bounds the waits on promises.
 */
#include "internal/clock/real_clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace qb::clock {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Generous: these wait for real timers of a few milliseconds on a busy machine.
constexpr auto kPatience = 10s;

TEST(RealClockTest, TimersFireInDeadlineOrderNotBeforeTheirDeadline) {
  RealClock clock;
  std::mutex mu;
  std::vector<int> order;
  std::promise<void> both;
  const SteadyTime start = clock.SteadyNow();
  auto record = [&](int id, SteadyTime deadline) {
    // id and deadline are captured by value because record's parameters are gone by the time the
    // timer fires.
    return [&, id, deadline] {
      EXPECT_GE(clock.SteadyNow(), deadline);
      std::lock_guard lock(mu);
      order.push_back(id);
      if (order.size() == 2) both.set_value();
    };
  };
  // The later deadline is added first, so the expected order 1, 2 can come only from the
  // deadlines, not from the order of adding.
  clock.AtFunc(start + 30ms, record(2, start + 30ms));
  clock.AtFunc(start + 10ms, record(1, start + 10ms));
  ASSERT_EQ(both.get_future().wait_for(kPatience), std::future_status::ready);
  // The second callback sets the promise while it still holds mu, so this also waits for it to
  // leave its locked section.
  std::lock_guard lock(mu);
  EXPECT_THAT(order, ElementsAre(1, 2));
}

TEST(RealClockTest, AnEarlierTimerWakesTheThreadWaitingForALaterOne) {
  RealClock clock;
  // Gives the thread an hour to sleep; the 10 ms timer fires within kPatience only if adding it
  // cuts that sleep short.
  clock.AfterFunc(std::chrono::hours(1), [] {});
  std::promise<void> fired;
  clock.AfterFunc(10ms, [&] { fired.set_value(); });
  EXPECT_EQ(fired.get_future().wait_for(kPatience), std::future_status::ready);
}

TEST(RealClockTest, StoppedTimerNeverFires) {
  RealClock clock;
  std::atomic<bool> stopped_fired{false};
  std::promise<void> later_fired;
  Timer stopped = clock.AfterFunc(20ms, [&] { stopped_fired = true; });
  clock.AfterFunc(40ms, [&] { later_fired.set_value(); });
  EXPECT_TRUE(stopped.Stop());
  // Timers run in deadline order, so once the later one ran the stopped one would have.
  ASSERT_EQ(later_fired.get_future().wait_for(kPatience), std::future_status::ready);
  EXPECT_FALSE(stopped_fired);
}

TEST(RealClockTest, DestructionDropsPendingTimersAndWaitsForARunningOne) {
  auto token = std::make_shared<int>(0);
  std::atomic<bool> finished{false};
  std::latch entered(1);
  // Declared outside the block so that the handle outlives its clock and can still be asked to
  // stop.
  Timer pending;
  {
    RealClock clock;
    // The callback's copy raises the token's count to 2; a count of 1 afterwards shows that the
    // copy was destroyed, and a value of 0 that the callback never ran.
    pending = clock.AfterFunc(std::chrono::hours(1), [token] { ++*token; });
    clock.AfterFunc(0s, [&] {
      entered.count_down();
      std::this_thread::sleep_for(20ms);
      finished = true;
    });
    // Without this the clock could go before the callback began, and the timer would be dropped
    // instead of waited for.
    entered.wait();
  }
  EXPECT_TRUE(finished) << "the running callback completed before the clock went";
  EXPECT_EQ(token.use_count(), 1) << "the pending callback was destroyed";
  EXPECT_EQ(*token, 0);
  EXPECT_FALSE(pending.Stop());
}

TEST(RealClockTest, SleepWaitsOrEndsWithTheContext) {
  RealClock clock;
  const SteadyTime start = clock.SteadyNow();
  EXPECT_TRUE(clock.Sleep(Context::Background(), 10ms));
  EXPECT_GE(clock.SteadyNow() - start, 10ms);

  auto [short_ctx, cancel_short] = WithTimeout(Context::Background(), 10ms);
  auto status = clock.Sleep(short_ctx, std::chrono::hours(1));
  ASSERT_FALSE(status);
  EXPECT_TRUE(Is(status.error(), ErrDeadlineExceeded));

  auto [ended, cancel] = WithCancel(Context::Background());
  cancel();
  // Even a sleep of no length reports the ended context rather than success.
  status = clock.Sleep(ended, 0s);
  ASSERT_FALSE(status);
  EXPECT_TRUE(Is(status.error(), ErrCanceled));
}

}  // namespace
}  // namespace qb::clock
